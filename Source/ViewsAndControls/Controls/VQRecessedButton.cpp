/*
 * Replaces QPushButton's painting with a rounded rectangle filled by backgroundColor for the
 * pressed and hovered states. It adds an inner shadow and a grey rim, then draws the style's
 * ordinary label inside the insets. Enter and leave only schedule a repaint, so the hover fill
 * follows the mouse.
 */
#include "ViewsAndControls/Controls/VQRecessedButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

constexpr qreal kButtonCornerRadius = 7;
constexpr int kShadowBlur = 5;
constexpr int kTitleInsetX = 15;
constexpr int kTitleInsetY = 5;

} // namespace

VQRecessedButton::VQRecessedButton(QWidget *parent)
    : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover);
}

VQRecessedButton::VQRecessedButton(const QString &text, QWidget *parent)
    : VQRecessedButton(parent)
{
    setText(text);
}

QColor VQRecessedButton::backgroundColor(bool highlighted, bool mouseInside)
{
    if (highlighted)
        return QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.5f);
    return QColor::fromRgbF(1, 1, 1, mouseInside ? 0.55f : 0.5f);
}

QSize VQRecessedButton::sizeHint() const
{
    // An icon adds its width plus a 4-pixel gap. The height takes the taller of the text and the
    // icon size, and both axes add the insets on each side. For example, text of 60x16 with no
    // icon and a 16-pixel icon size gives 90x26.
    const QSize content = fontMetrics().size(Qt::TextShowMnemonic, text())
                          + QSize(icon().isNull() ? 0 : iconSize().width() + 4, 0);
    return QSize(content.width() + 2 * kTitleInsetX, std::max(content.height(), iconSize().height()) + 2 * kTitleInsetY);
}

void VQRecessedButton::enterEvent(QEnterEvent *event)
{
    QPushButton::enterEvent(event);
    update();
}

void VQRecessedButton::leaveEvent(QEvent *event)
{
    QPushButton::leaveEvent(event);
    update();
}

void VQRecessedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insetting two pixels on each side leaves room for the rim, and the half-pixel shift centres
    // the 1-pixel lines on pixels.
    const QRectF shapeRect = QRectF(rect()).adjusted(2, 2, -2, -2).translated(0.5, 0.5);
    QPainterPath shape;
    shape.addRoundedRect(shapeRect, kButtonCornerRadius, kButtonCornerRadius);
    painter.fillPath(shape, backgroundColor(isDown(), underMouse()));

    // The inner shadow: rims of grey, fainter towards the middle, clipped to the shape.
    painter.save();
    painter.setClipPath(shape);
    for (int step = 0; step < kShadowBlur; ++step) {
        // Alpha falls from 60 by 12 per ring, down to 12 on the fifth ring, and each ring sits one
        // pixel further in.
        painter.setPen(QPen(QColor(128, 128, 128, 60 - step * 12), 1));
        painter.drawRoundedRect(shapeRect.adjusted(step, step, -step, -step), kButtonCornerRadius, kButtonCornerRadius);
    }
    painter.restore();
    painter.setPen(QPen(QColor::fromRgbF(0.6f, 0.6f, 0.6f), 1));
    painter.drawPath(shape);

    QStylePainter content(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = rect().adjusted(kTitleInsetX, kTitleInsetY, -kTitleInsetX, -kTitleInsetY);
    option.features |= QStyleOptionButton::Flat;
    content.drawControl(QStyle::CE_PushButtonLabel, option);
}
