#include "Additions/ColorAdditions.h"

#include <algorithm>
#include <cmath>

namespace ColorAdditions {

QColor colorByMultiplying(const QColor &color, double brightness, double hue, double saturation)
{
    const QColor hsv = color.toHsv();
    float h = 0, s = 0, v = 0, a = 0;
    hsv.getHsvF(&h, &s, &v, &a);
    if (h < 0) // achromatic: no hue to scale
        h = 0;
    const double newHue = std::fmod(std::max(0.0, h * hue), 1.0);
    const QColor result = QColor::fromHsvF(static_cast<float>(newHue), static_cast<float>(std::clamp(s * saturation, 0.0, 1.0)),
                                           static_cast<float>(std::clamp(v * brightness, 0.0, 1.0)), a);
    return result.toRgb();
}

} // namespace ColorAdditions
