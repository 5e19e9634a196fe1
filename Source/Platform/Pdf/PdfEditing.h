// Editing of finished PDF data through qpdf: documents without pages, link annotations, inserting the
// pages of one document into another, cutting out single pages, exact page boxes. Each call takes and
// returns whole PDF data; nothing is kept between calls. Safe on any thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QUrl>

namespace PdfEditing {

constexpr int kErrorCodeBadPdf = 4101;

// A link area on a page, in the page's top-left based coordinates (points, y downwards).
struct Link {
    int page = 0;
    QRectF rect;
    QUrl url;
};

// A valid PDF with no pages (which the drawing writer cannot produce).
QByteArray emptyDocument();

// The number of pages, or -1 with an error for data that is not a readable PDF.
int pageCount(const QByteArray &pdf, Error *error);
// The media box size of a page in points; an empty size with an error when there is no such page.
QSizeF pageSize(const QByteArray &pdf, int page, Error *error);

// Adds link annotations; an empty result and an error when the data is bad or a page does not exist.
QByteArray addLinks(const QByteArray &pdf, const QList<Link> &links, Error *error);
// Sets each page's media box to the given size, keeping its top-left corner where it was.
QByteArray setPageSizes(const QByteArray &pdf, const QList<QSizeF> &sizes, Error *error);
// The pages of `source` inserted into `target` before page `index` (appended when index is the count).
QByteArray insertPages(const QByteArray &target, const QByteArray &source, int index, Error *error);
// All documents' pages in order in one document; no documents give an empty document.
QByteArray join(const QList<QByteArray> &documents, Error *error);
// A document holding only page `index` of `pdf`.
QByteArray extractPage(const QByteArray &pdf, int index, Error *error);

} // namespace PdfEditing
