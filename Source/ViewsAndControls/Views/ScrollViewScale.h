// The zoom factor of a graphics view (a canvas): kept with the view, 1 until set, and applied as a
// scaling of its transform by new ÷ old. Pop-up buttons whose items carry a percentage and sliders set
// it. Main thread only.
#pragma once

class QComboBox;
class QGraphicsView;
class QSlider;

namespace ScrollViewScale {

double scaleFactor(const QGraphicsView &view);
// A factor of 0 is a programming error; the current factor changes nothing.
void setScaleFactor(QGraphicsView &view, double factor);
// The current item's data is a percentage (100 for actual size).
void takeScaleFactorFromPopupButton(QGraphicsView &view, const QComboBox &popup);
// The slider's value is a percentage.
void takeScaleFactorFromSlider(QGraphicsView &view, const QSlider &slider);

} // namespace ScrollViewScale
