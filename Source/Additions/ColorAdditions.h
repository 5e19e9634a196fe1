// Colour utilities of the user-interface kit that gradients and the token field use. Pure; any thread.
#pragma once

#include <QColor>

namespace ColorAdditions {

// The colour with its brightness (HSV value), hue and saturation multiplied by the factors (results
// kept within range), alpha unchanged.
QColor colorByMultiplying(const QColor &color, double brightness, double hue, double saturation);

} // namespace ColorAdditions
