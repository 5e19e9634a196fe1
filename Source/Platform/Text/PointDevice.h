// The one drawing resolution of the system: 72 units per inch, so one unit is one point on screen,
// in bitmaps and in PDF. Text is laid out for this device and drawn on devices of the same resolution.
// Needs a QGuiApplication for fonts; main thread only (the shared device is not locked).
#pragma once

#include <QImage>
#include <QSize>

class QPaintDevice;

class PointDevice
{
public:
    static constexpr int kDotsPerInch = 72;
    // 72 dpi expressed in dots per metre, as images store it.
    static constexpr int kDotsPerMeter = 2835;

    // A small paint device of 72 dpi for measuring text.
    static QPaintDevice *device();
    // A transparent ARGB32 premultiplied bitmap of `size` pixels at 72 dpi (one pixel per point).
    static QImage makeImage(const QSize &size);
};
