/*
 * Sorts incoming bytes by their leading signature into PDF, EPS or a bitmap that Qt decodes. It
 * stores them in a shared Data along with a point size and either the decoded bitmap or the EPS
 * title. Drawing branches on that kind: bitmaps are scaled directly, EPS draws a placeholder
 * frame, and PDF pages are rasterised through PdfRenderer at a resolution worked out from the
 * painter, with the last rendering cached in Data. dataWithBestRepresentation returns stored bytes
 * with a type name for saving.
 */
#include "Platform/Graphics/LayoutImage.h"

#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Pdf/PdfRenderer.h"
#include "Platform/Text/PointDevice.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Qt gives images that state no resolution this many dots per metre (96 dpi); such images are taken
// at one pixel per point.
constexpr int kQtDefaultDotsPerMeter = 3780;

QSizeF pointSize(const QImage &image)
{
    // Example: an image stating twice PointDevice::kDotsPerMeter comes out at half its pixel width
    // in points. A non-positive density, or Qt's default on both axes, falls back to one point per
    // pixel.
    const int dpmX = image.dotsPerMeterX();
    const int dpmY = image.dotsPerMeterY();
    if (dpmX <= 0 || dpmY <= 0 || (dpmX == kQtDefaultDotsPerMeter && dpmY == kQtDefaultDotsPerMeter))
        return QSizeF(image.size());
    return {image.width() * PointDevice::kDotsPerMeter / double(dpmX),
            image.height() * PointDevice::kDotsPerMeter / double(dpmY)};
}

// The PostScript of an EPS file: the data itself, or the section a DOS EPS binary header points to.
QByteArray postScriptOfEps(const QByteArray &data)
{
    if (data.startsWith("%!PS-Adobe"))
        return data;
    // The binary header holds the PostScript section's offset and length as little-endian 32-bit
    // fields at bytes 4 and 8.
    if (data.size() >= 12 && data.startsWith("\xC5\xD0\xD3\xC6")) {
        const auto field = [&data](int at) {
            return quint32(quint8(data[at])) | quint32(quint8(data[at + 1])) << 8 | quint32(quint8(data[at + 2])) << 16
                   | quint32(quint8(data[at + 3])) << 24;
        };
        const quint32 offset = field(4);
        const quint32 length = field(8);
        // Comparing the length with the room left after the offset avoids overflowing offset +
        // length. With 100 bytes and offset 30, a length of 70 is accepted and 71 is refused.
        if (offset < quint32(data.size()) && length <= quint32(data.size()) - offset)
            return data.mid(offset, length);
    }
    return {};
}

// A DSC comment's value in the header ("%%Title: Logo" → "Logo"); null when absent.
QString dscComment(const QByteArray &postScript, const QByteArray &name)
{
    // Searches only the first 64 KiB, and stops at the end of the header comments.
    const QByteArray header = postScript.left(64 * 1024);
    for (QByteArray line : header.split('\n')) {
        line = line.trimmed();
        if (line.startsWith("%%" + name + ":"))
            return QString::fromLatin1(line.mid(name.size() + 3).trimmed());
        if (line.startsWith("%%EndComments"))
            break;
    }
    return {};
}

// The bounding box of an EPS file in points ("%%HiResBoundingBox" preferred); empty when it has none.
QSizeF epsSize(const QByteArray &postScript)
{
    for (const QByteArray &name : {QByteArray("HiResBoundingBox"), QByteArray("BoundingBox")}) {
        const QStringList numbers = dscComment(postScript, name).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (numbers.size() != 4)
            continue;
        bool ok[4];
        // The four numbers are the lower-left and upper-right corners, so "0 0 612 792" gives 612
        // by 792 points.
        const double box[4] = {numbers[0].toDouble(&ok[0]), numbers[1].toDouble(&ok[1]), numbers[2].toDouble(&ok[2]),
                               numbers[3].toDouble(&ok[3])};
        const QSizeF size(box[2] - box[0], box[3] - box[1]);
        // A bad number, an empty or inverted box, or an infinite size sends the loop on to the
        // plain BoundingBox.
        if (ok[0] && ok[1] && ok[2] && ok[3] && size.width() > 0 && size.height() > 0 && std::isfinite(size.width())
            && std::isfinite(size.height()))
            return size;
    }
    return {};
}

// The frame drawn for an EPS image: a light box crossed corner to corner, with the title in the middle.
void drawEpsPlaceholder(QPainter &painter, const QRectF &target, const QString &title)
{
    // A zero-width pen is cosmetic: one device pixel wide at any scale.
    painter.setPen(QPen(QColor(150, 150, 150), 0));
    painter.setBrush(QColor(240, 240, 240));
    painter.drawRect(target);
    painter.drawLine(target.topLeft(), target.bottomRight());
    painter.drawLine(target.bottomLeft(), target.topRight());
    QFont font = painter.font();
    // The label scales with the frame but stays between 4 and 12 points; a frame 64 units high
    // gets 8-point text.
    font.setPointSizeF(std::clamp(target.height() / 8, 4.0, 12.0));
    painter.setFont(font);
    painter.setPen(QColor(90, 90, 90));
    const QRectF box = target.adjusted(2, 2, -2, -2);
    const QString shown = QFontMetricsF(font).elidedText(title, Qt::ElideMiddle, box.width());
    const QRectF label = QFontMetricsF(font).boundingRect(box, Qt::AlignCenter, shown).adjusted(-2, 0, 2, 0);
    // Filling behind the label, clipped to the frame, keeps the diagonals from crossing the text.
    painter.fillRect(label & target, QColor(240, 240, 240));
    painter.drawText(box, Qt::AlignCenter, shown);
}

} // namespace

LayoutImage LayoutImage::fromData(const QByteArray &data, Error *error)
{
    auto result = std::make_shared<Data>();
    result->data = data;
    // Signatures are checked in order: PDF first, then EPS, then anything Qt's image readers
    // accept.
    if (data.startsWith("%PDF")) {
        Error pdfError;
        // Only the size of page 0 is taken. An empty size means the PDF could not be read, and the
        // renderer's error is attached as the underlying error.
        const QSizeF size = PdfRenderer::pageSize(data, 0, &pdfError);
        if (size.isEmpty()) {
            Error::set(error, Error::kAppDomain, kErrorCodeUnreadable, QStringLiteral("The image could not be read."),
                       {{Error::kUnderlyingErrorKey, QVariant::fromValue(pdfError)}});
            return {};
        }
        result->kind = Kind::Pdf;
        result->size = size;
    } else if (const QByteArray postScript = postScriptOfEps(data); !postScript.isEmpty()) {
        const QSizeF size = epsSize(postScript);
        if (size.isEmpty()) {
            Error::set(error, Error::kAppDomain, kErrorCodeUnreadable,
                       QStringLiteral("The EPS image states no bounding box."));
            return {};
        }
        result->kind = Kind::Eps;
        result->size = size;
        const QString title = dscComment(postScript, "Title");
        result->title = title.isEmpty() ? QStringLiteral("EPS image") : title;
    } else {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize pixels = reader.size();
        // The size comes from the reader before decoding, so images over 32768 pixels on a side
        // are refused without reading their pixels.
        if (pixels.width() > kMaxRasterSide * 4 || pixels.height() > kMaxRasterSide * 4) {
            Error::set(error, Error::kAppDomain, kErrorCodeUnreadable, QStringLiteral("The image is too large."));
            return {};
        }
        QImage image = reader.read();
        if (image.isNull()) {
            Error::set(error, Error::kAppDomain, kErrorCodeUnreadable,
                       QStringLiteral("The image could not be read: %1").arg(reader.errorString()));
            return {};
        }
        result->kind = Kind::Bitmap;
        result->size = pointSize(image);
        result->bitmap = std::move(image);
    }
    LayoutImage image;
    image.d = std::move(result);
    return image;
}

LayoutImage LayoutImage::fromImage(const QImage &image)
{
    if (image.isNull())
        return {};
    // Encoding to PNG gives the image bytes that data() and dataWithBestRepresentation can return
    // and that fromData can read back.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto result = std::make_shared<Data>();
    result->kind = Kind::Bitmap;
    result->data = png;
    result->bitmap = image;
    result->size = pointSize(image);
    LayoutImage layoutImage;
    layoutImage.d = std::move(result);
    return layoutImage;
}

const QByteArray &LayoutImage::data() const
{
    // A static empty array gives a null image something to return by reference.
    static const QByteArray kNone;
    return d ? d->data : kNone;
}

QByteArray LayoutImage::dataWithBestRepresentation(QString *type) const
{
    if (!d)
        return {};
    if (d->kind == Kind::Pdf) {
        if (type)
            *type = QStringLiteral("pdfImage");
        // The compact rewrite of the first page is used only if it is non-empty and smaller than
        // the original.
        const QByteArray rewritten = PdfEditing::extractPage(d->data, 0, nullptr);
        return !rewritten.isEmpty() && rewritten.size() < d->data.size() ? rewritten : d->data;
    }
    if (d->kind == Kind::Eps) {
        if (type)
            *type = QStringLiteral("epsImage");
        return d->data;
    }
    if (type)
        *type = QStringLiteral("tiffImage");
    return d->data;
}

QImage LayoutImage::toImage(const QSize &pixelSize) const
{
    if (!d || pixelSize.isEmpty())
        return {};
    if (d->kind == Kind::Bitmap)
        return d->bitmap.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (d->kind == Kind::Eps) {
        QImage placeholder(pixelSize, QImage::Format_ARGB32_Premultiplied);
        placeholder.fill(Qt::transparent);
        QPainter painter(&placeholder);
        // Insetting by half a pixel puts the one-pixel cosmetic edges inside the image instead of
        // half outside it.
        drawEpsPlaceholder(painter, QRectF(QPointF(0, 0), QSizeF(pixelSize)).adjusted(0.5, 0.5, -0.5, -0.5), d->title);
        return placeholder;
    }
    // The cache lives in the shared Data, so copies share it, and a new size replaces the previous
    // rendering.
    if (d->rendered.size() != pixelSize)
        d->rendered = PdfRenderer::renderPage(d->data, 0, pixelSize, nullptr);
    return d->rendered;
}

void LayoutImage::draw(QPainter &painter, const QRectF &target) const
{
    if (!d || target.isEmpty())
        return;
    // save and restore keep the render hint, and the pen, brush and font changes made for EPS,
    // from reaching the caller.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (d->kind == Kind::Bitmap) {
        painter.drawImage(target, d->bitmap);
    } else if (d->kind == Kind::Eps) {
        drawEpsPlaceholder(painter, target, d->title);
    } else {
        // Rasterise at the device's own scale, or at print resolution for vector output.
        const QTransform transform = painter.deviceTransform();
        // The square root of the determinant is the geometric mean of the axis scales. A 2× device
        // transform has determinant 4, so scale is 2 and a 100 by 50 target renders at 200 by 100
        // pixels.
        double scale = std::sqrt(std::abs(transform.determinant()));
        const QPaintEngine *engine = painter.paintEngine();
        if (engine && (engine->type() == QPaintEngine::Pdf || engine->type() == QPaintEngine::Picture))
            scale = std::max(scale, kPdfRasterScale);
        // Each side is kept between 1 and kMaxRasterSide pixels, so a very large target is drawn
        // from a capped rendering.
        const QSize pixels(std::clamp(int(std::ceil(target.width() * scale)), 1, kMaxRasterSide),
                           std::clamp(int(std::ceil(target.height() * scale)), 1, kMaxRasterSide));
        const QImage image = toImage(pixels);
        if (!image.isNull())
            painter.drawImage(target, image);
    }
    painter.restore();
}
