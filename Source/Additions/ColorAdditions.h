// Colour utilities of the user-interface kit that gradients, backgrounds and the token field use. Pure;
// any thread.
#pragma once

#include <QColor>
#include <QString>

namespace ColorAdditions {

// The colour with its brightness (HSV value), hue and saturation multiplied by the factors (results
// kept within range), alpha unchanged.
QColor colorByMultiplying(const QColor &color, double brightness, double hue, double saturation);
// The colour with its red, green, blue and alpha components multiplied (results kept within 0 to 1).
QColor colorByMultiplyingRGBA(const QColor &color, double red, double green, double blue, double alpha);

// An opaque colour from hexadecimal RGB ("FF8000", "#ff8000", "0xFF8000"): red from bits 16–23, green
// from 8–15, blue from 0–7. Text that is no hexadecimal number gives black, as forms expect a colour.
QColor colorFromHexRGB(const QString &hex);

} // namespace ColorAdditions
