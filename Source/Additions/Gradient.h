// A two-colour gradient as labels and badges draw it: stops at 0 and 1 (more are allowed), the colours
// applied along whatever line the painter chooses. A plain value, safe on any thread.
#pragma once

#include <QColor>
#include <QGradientStops>

class Gradient
{
public:
    Gradient() = default;
    static Gradient withColors(const QColor &starting, const QColor &ending);

    const QGradientStops &stops() const { return m_stops; }
    QColor firstColor() const;  // stop 0
    QColor secondColor() const; // stop 1

    // Every stop's colour with brightness, hue and saturation multiplied; stop locations kept.
    Gradient multiplied(double brightness, double hue, double saturation) const;
    Gradient pressed() const; // brightness × 0.85
    Gradient light() const;   // saturation × 0.5

    static Gradient spotlight();
    static Gradient blackline();

    bool operator==(const Gradient &other) const = default;

private:
    QGradientStops m_stops;
};
