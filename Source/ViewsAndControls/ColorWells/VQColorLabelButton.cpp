/*
 * A checkable button that paints its tag's label swatch. The swatch is shown selected while the
 * button is checked or pressed, and a highlight-coloured rectangle is drawn while it has focus.
 */
#include "ViewsAndControls/ColorWells/VQColorLabelButton.h"

#include "Additions/ColorLabel.h"
#include "ViewsAndControls/ColorWells/ColorLabelDrawing.h"

#include <QPainter>

VQColorLabelButton::VQColorLabelButton(int tag, QWidget *parent)
    : QAbstractButton(parent)
    , m_tag(tag)
{
    setCheckable(true);
    // The tooltip names the label for its tag.
    setToolTip(ColorLabel::nameForIndex(tag));
    // TabFocus means a mouse click does not move the keyboard focus onto the button.
    setFocusPolicy(Qt::TabFocus);
}

void VQColorLabelButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ColorLabelDrawing::drawColorLabel(painter, m_tag, QRectF(rect()), isChecked() || isDown());
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
