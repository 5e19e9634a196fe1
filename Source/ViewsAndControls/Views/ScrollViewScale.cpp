/*
 * Keeps each view's zoom in a dynamic property and applies changes relative to it. Going from 1.5
 * to 0.75 scales the view by 0.5 on both axes, so successive settings compound to the stored
 * factor.
 */
#include "ViewsAndControls/Views/ScrollViewScale.h"

#include "Platform/Core/Assert.h"

#include <QComboBox>
#include <QGraphicsView>
#include <QSlider>

namespace ScrollViewScale {

namespace {

constexpr const char *kProperty = "scaleFactor";

} // namespace

double scaleFactor(const QGraphicsView &view)
{
    const QVariant stored = view.property(kProperty);
    return stored.isValid() ? stored.toDouble() : 1.0;
}

void setScaleFactor(QGraphicsView &view, double factor)
{
    AMBREL_ASSERT(factor != 0, "Illegal scale factor. Set the tag!");
    const double current = scaleFactor(view);
    // Returning early leaves the transform untouched when the factor does not change.
    if (factor == current)
        return;
    view.setProperty(kProperty, factor);
    view.scale(factor / current, factor / current);
}

void takeScaleFactorFromPopupButton(QGraphicsView &view, const QComboBox &popup)
{
    // Item data of 200 gives a factor of 2.0.
    setScaleFactor(view, popup.currentData().toDouble() / 100.0);
}

void takeScaleFactorFromSlider(QGraphicsView &view, const QSlider &slider)
{
    setScaleFactor(view, slider.value() / 100.0);
}

} // namespace ScrollViewScale
