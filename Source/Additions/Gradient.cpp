/*
 * Builds gradients as lists of colour stops and derives variants by recolouring each stop through
 * ColorAdditions while keeping every stop location. The named presets are two-stop gradients made
 * by withColors.
 */
#include "Additions/Gradient.h"

#include "Additions/ColorAdditions.h"

Gradient Gradient::withColors(const QColor &starting, const QColor &ending)
{
    Gradient gradient;
    gradient.m_stops = {{0.0, starting}, {1.0, ending}};
    return gradient;
}

QColor Gradient::firstColor() const
{
    // An empty gradient, such as a default-constructed one, answers an invalid QColor instead of
    // failing.
    return m_stops.isEmpty() ? QColor() : m_stops.first().second;
}

QColor Gradient::secondColor() const
{
    return m_stops.size() < 2 ? QColor() : m_stops.at(1).second;
}

Gradient Gradient::multiplied(double brightness, double hue, double saturation) const
{
    Gradient result;
    // The stops go into a new gradient, so this one is unchanged; their order and locations stay
    // as they were.
    for (const QGradientStop &stop : m_stops)
        result.m_stops.append({stop.first, ColorAdditions::colorByMultiplying(stop.second, brightness, hue, saturation)});
    return result;
}

Gradient Gradient::pressed() const
{
    return multiplied(0.85, 1.0, 1.0);
}

Gradient Gradient::light() const
{
    return multiplied(1.0, 1.0, 0.5);
}

Gradient Gradient::spotlight()
{
    return withColors(QColor::fromRgbF(0.106f, 0.267f, 0.953f), QColor::fromRgbF(0.318f, 0.439f, 0.965f));
}

Gradient Gradient::blackline()
{
    return withColors(QColor::fromRgbF(0.3f, 0.3f, 0.3f), QColor::fromRgbF(0.0f, 0.0f, 0.0f));
}
