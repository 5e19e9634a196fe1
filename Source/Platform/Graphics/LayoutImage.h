// A picture in a layout: PNG, JPEG, TIFF, PDF or EPS data kept in the form it came in, with its size in
// points and drawing at any size (PDF pages are rasterised through QtPdf at the target resolution).
// PostScript has no renderer here: an EPS image keeps its bytes and size and draws as a framed
// placeholder with its title, so layouts that hold one still open, show where it stands and save it
// back unchanged.
// A value; copies share the data. Main thread only (drawing caches a rendering).
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <memory>

class QPainter;
class QRectF;

class LayoutImage
{
public:
    enum class Kind { None, Bitmap, Pdf, Eps };

    static constexpr int kErrorCodeUnreadable = 4201;
    // Pixels per point when a PDF image is drawn into PDF or print output.
    static constexpr double kPdfRasterScale = 300.0 / 72.0;
    static constexpr int kMaxRasterSide = 8192;

    LayoutImage() = default;
    // Reads PDF (first page), EPS (its bounding box) or any bitmap format Qt reads; a null image and an
    // error otherwise.
    static LayoutImage fromData(const QByteArray &data, Error *error);
    // A bitmap image kept as PNG.
    static LayoutImage fromImage(const QImage &image);

    bool isNull() const { return !d; }
    Kind kind() const { return d ? d->kind : Kind::None; }
    // The size in points: bitmaps at their stated resolution (72 dpi when they state none), PDF at
    // its page's size, EPS at its bounding box.
    QSizeF size() const { return d ? d->size : QSizeF(); }
    // The data as it came in.
    const QByteArray &data() const;

    // The best stored form: for PDF the smaller of the data and the same document rewritten compactly
    // ("pdfImage"), for EPS its own data ("epsImage"), for bitmaps their own PNG/JPEG/TIFF data
    // ("tiffImage": the bitmap kind keeps the name stored layouts use). Any result reads back through
    // fromData.
    QByteArray dataWithBestRepresentation(QString *type = nullptr) const;

    // The name an EPS image gives itself (its "%%Title"), else "EPS image"; empty for other kinds.
    QString title() const { return d ? d->title : QString(); }

    // The picture at `pixelSize`; transparent where a bitmap is, white behind a PDF page; an EPS
    // image's placeholder.
    QImage toImage(const QSize &pixelSize) const;
    // Draws the whole image into `target` (painter units), smoothly scaled.
    void draw(QPainter &painter, const QRectF &target) const;

    bool operator==(const LayoutImage &other) const { return d == other.d; }

private:
    struct Data {
        Kind kind = Kind::None;
        QByteArray data;
        QImage bitmap;
        QSizeF size;
        QString title; // of an EPS image
        mutable QImage rendered; // the last PDF rendering, reused for the same pixel size
    };
    std::shared_ptr<const Data> d;
};
