/*
 * Paints the view each time from its stored colours, angle, image and modes. The setters defined
 * here store a value and schedule a repaint, and the form attribute setters also switch the
 * background mode, except for the line colour. The painted shape is the whole rectangle, or a
 * rounded one inset by half a pixel when an outline colour is set. Fills and images are confined
 * to that shape, and the outline is stroked last, on top.
 */
#include "ViewsAndControls/Views/VQBackgroundView.h"

#include "Additions/ColorAdditions.h"
#include "ViewsAndControls/Controls/Icons.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr double kCornerRadius = 3;
// The size a theme icon is drawn at when it has no size of its own.
constexpr int kIconSize = 128;

} // namespace

VQBackgroundView::VQBackgroundView(QWidget *parent)
    : QWidget(parent)
{ }

void VQBackgroundView::setBeginColor(const QColor &color)
{
    m_beginColor = color;
    update();
}

void VQBackgroundView::setEndColor(const QColor &color)
{
    m_endColor = color;
    update();
}

void VQBackgroundView::setSolidColor(const QColor &color)
{
    m_solidColor = color;
    update();
}

void VQBackgroundView::setGradientAngle(double degrees)
{
    m_gradientAngle = degrees;
    update();
}

void VQBackgroundView::setImage(const QPixmap &image)
{
    m_image = image;
    update();
}

void VQBackgroundView::setImageName(const QString &name)
{
    m_imageName = name;
    const QIcon icon = Icons::icon(name);
    // A name with no icon stores a null image, which image mode then paints as nothing.
    setImage(icon.isNull() ? QPixmap() : icon.pixmap(QSize(kIconSize, kIconSize)));
}

void VQBackgroundView::setBackgroundMode(BackgroundMode mode)
{
    m_backgroundMode = mode;
    update();
}

void VQBackgroundView::setScaleMode(ScaleMode mode)
{
    m_scaleMode = mode;
    update();
}

void VQBackgroundView::setImageInMode(const QString &name, ScaleMode mode)
{
    setImageName(name);
    setBackgroundMode(BackgroundMode::Image);
    setScaleMode(mode);
}

void VQBackgroundView::setIBSolidHexColor(const QString &hex)
{
    setSolidColor(ColorAdditions::colorFromHexRGB(hex));
    setBackgroundMode(BackgroundMode::Solid);
}

void VQBackgroundView::setIBGradientBeginHexColor(const QString &hex)
{
    setBeginColor(ColorAdditions::colorFromHexRGB(hex));
    setBackgroundMode(BackgroundMode::Gradient);
}

void VQBackgroundView::setIBGradientEndHexColor(const QString &hex)
{
    setEndColor(ColorAdditions::colorFromHexRGB(hex));
    setBackgroundMode(BackgroundMode::Gradient);
}

void VQBackgroundView::setIBLineHexColor(const QString &hex)
{
    setLineColor(ColorAdditions::colorFromHexRGB(hex));
}

void VQBackgroundView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath shape;
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it stays sharp and inside
    // the view.
    if (m_lineColor.isValid())
        shape.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    else
        shape.addRect(bounds);

    switch (m_backgroundMode) {
    case BackgroundMode::Solid:
        painter.fillPath(shape, m_solidColor);
        break;
    case BackgroundMode::Gradient: {
        // The gradient line runs through the centre along the angle (y grows downwards here).
        const double radians = qDegreesToRadians(m_gradientAngle);
        const QPointF direction(std::cos(radians), -std::sin(radians));
        // Half the rectangle's extent along the direction, so the gradient's ends land on the
        // projections of the outermost corners. At 270° the direction is (0, 1) and half is
        // height/2, so it runs from the top centre (begin) to the bottom centre. At 45° on 100×50,
        // half is (70.7 + 35.4)/2 ≈ 53.
        const double half = (std::abs(direction.x()) * bounds.width() + std::abs(direction.y()) * bounds.height()) / 2;
        QLinearGradient gradient(bounds.center() - direction * half, bounds.center() + direction * half);
        gradient.setColorAt(0, m_beginColor);
        gradient.setColorAt(1, m_endColor);
        painter.fillPath(shape, gradient);
        break;
    }
    case BackgroundMode::Image:
        // A null or zero-sized image leaves the view unpainted, apart from any outline.
        if (m_image.isNull() || m_image.width() == 0 || m_image.height() == 0)
            break;
        // Clipping keeps the image inside the rounded corners; it is switched off afterwards so
        // that the outline stroke is not cut.
        painter.setClipPath(shape);
        switch (m_scaleMode) {
        case ScaleMode::None:
            // Drawn at its own size from the top-left corner; any part beyond the view is clipped.
            painter.drawPixmap(QPointF(0, 0), m_image);
            break;
        case ScaleMode::Stretch:
            painter.drawPixmap(bounds, m_image, QRectF(m_image.rect()));
            break;
        case ScaleMode::Tile:
            // Whole tiles from the top-left corner; a partial row falls at the bottom.
            painter.drawTiledPixmap(bounds, m_image);
            break;
        }
        painter.setClipping(false);
        break;
    }
    if (m_lineColor.isValid()) {
        painter.setPen(QPen(m_lineColor, 1));
        painter.drawPath(shape);
    }
}
