#include "Platform/Graphics/LayoutImage.h"

#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Pdf/PdfRenderer.h"
#include "Platform/Text/PointDevice.h"

#include <QBuffer>
#include <QImageReader>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace {

// Qt gives images that state no resolution this many dots per metre (96 dpi); such images are taken
// at one pixel per point.
constexpr int kQtDefaultDotsPerMeter = 3780;

QSizeF pointSize(const QImage &image)
{
    const int dpmX = image.dotsPerMeterX();
    const int dpmY = image.dotsPerMeterY();
    if (dpmX <= 0 || dpmY <= 0 || (dpmX == kQtDefaultDotsPerMeter && dpmY == kQtDefaultDotsPerMeter))
        return QSizeF(image.size());
    return {image.width() * PointDevice::kDotsPerMeter / double(dpmX),
            image.height() * PointDevice::kDotsPerMeter / double(dpmY)};
}

} // namespace

LayoutImage LayoutImage::fromData(const QByteArray &data, Error *error)
{
    auto result = std::make_shared<Data>();
    result->data = data;
    if (data.startsWith("%PDF")) {
        Error pdfError;
        const QSizeF size = PdfRenderer::pageSize(data, 0, &pdfError);
        if (size.isEmpty()) {
            Error::set(error, Error::kAppDomain, kErrorCodeUnreadable, QStringLiteral("The image could not be read."),
                       {{Error::kUnderlyingErrorKey, QVariant::fromValue(pdfError)}});
            return {};
        }
        result->kind = Kind::Pdf;
        result->size = size;
    } else {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize pixels = reader.size();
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
        const QByteArray rewritten = PdfEditing::extractPage(d->data, 0, nullptr);
        return !rewritten.isEmpty() && rewritten.size() < d->data.size() ? rewritten : d->data;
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
    if (d->rendered.size() != pixelSize)
        d->rendered = PdfRenderer::renderPage(d->data, 0, pixelSize, nullptr);
    return d->rendered;
}

void LayoutImage::draw(QPainter &painter, const QRectF &target) const
{
    if (!d || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (d->kind == Kind::Bitmap) {
        painter.drawImage(target, d->bitmap);
    } else {
        // Rasterise at the device's own scale, or at print resolution for vector output.
        const QTransform transform = painter.deviceTransform();
        double scale = std::sqrt(std::abs(transform.determinant()));
        const QPaintEngine *engine = painter.paintEngine();
        if (engine && (engine->type() == QPaintEngine::Pdf || engine->type() == QPaintEngine::Picture))
            scale = std::max(scale, kPdfRasterScale);
        const QSize pixels(std::clamp(int(std::ceil(target.width() * scale)), 1, kMaxRasterSide),
                           std::clamp(int(std::ceil(target.height() * scale)), 1, kMaxRasterSide));
        const QImage image = toImage(pixels);
        if (!image.isNull())
            painter.drawImage(target, image);
    }
    painter.restore();
}
