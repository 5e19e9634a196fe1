/*
 * Holds the shared 72-dpi measuring image, built on first use after font substitutions are
 * installed, and makes transparent bitmaps stamped with that resolution.
 */
#include "Platform/Text/PointDevice.h"

#include "Platform/Text/FontSubstitution.h"

QPaintDevice *PointDevice::device()
{
    static QImage image = [] {
        FontSubstitution::install();
        return makeImage(QSize(1, 1));
    }();
    return &image;
}

QImage PointDevice::makeImage(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // An empty size gives a null image, returned unfilled.
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    return image;
}
