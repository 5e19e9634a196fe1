/*
 * Derives colours: it scales a colour in HSV or RGBA space, clamping every result into range, and
 * parses hexadecimal RGB text into an opaque colour.
 */
#include "Additions/ColorAdditions.h"

#include <algorithm>
#include <cmath>

namespace ColorAdditions {

QColor colorByMultiplying(const QColor &color, double brightness, double hue, double saturation)
{
    const QColor hsv = color.toHsv();
    float h = 0, s = 0, v = 0, a = 0;
    hsv.getHsvF(&h, &s, &v, &a);
    // Qt reports hue −1 for greys. Reading it as 0 keeps the multiplication and fmod below
    // meaningful.
    if (h < 0) // achromatic: no hue to scale
        h = 0;
    // A negative product becomes 0, and the hue wraps into [0, 1): h 0.8 × hue 1.5 = 1.2 gives
    // 0.2.
    const double newHue = std::fmod(std::max(0.0, h * hue), 1.0);
    const QColor result = QColor::fromHsvF(static_cast<float>(newHue), static_cast<float>(std::clamp(s * saturation, 0.0, 1.0)),
                                           static_cast<float>(std::clamp(v * brightness, 0.0, 1.0)), a);
    return result.toRgb();
}

QColor colorByMultiplyingRGBA(const QColor &color, double red, double green, double blue, double alpha)
{
    const QColor rgb = color.toRgb();
    const auto scaled = [](float component, double factor) { return static_cast<float>(std::clamp(component * factor, 0.0, 1.0)); };
    return QColor::fromRgbF(scaled(rgb.redF(), red), scaled(rgb.greenF(), green), scaled(rgb.blueF(), blue),
                            scaled(rgb.alphaF(), alpha));
}

QColor colorFromHexRGB(const QString &hex)
{
    QString digits = hex.trimmed();
    if (digits.startsWith(QLatin1Char('#')))
        digits.remove(0, 1);
    else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    // The digits parse as one unsigned number, and the masks below ignore any bits above 24:
    // "FF8000" gives red 255, green 128, blue 0.
    if (!ok || digits.isEmpty())
        return QColor(Qt::black);
    return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

} // namespace ColorAdditions
