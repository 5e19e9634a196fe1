// Renders pages of PDF data to images through QtPdf (page backgrounds, previews, PDF images in
// layouts). Stateless; main thread only (QtPdf's document is not shared between threads here).
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>

namespace PdfRenderer {

constexpr int kErrorCodeRender = 4102;

// The page drawn into an image of `pixelSize`, white behind the page's content; a null image with an
// error for damaged data or a page that does not exist.
QImage renderPage(const QByteArray &pdf, int page, const QSize &pixelSize, Error *error);
// The page's size in points.
QSizeF pageSize(const QByteArray &pdf, int page, Error *error);
int pageCount(const QByteArray &pdf, Error *error);

} // namespace PdfRenderer
