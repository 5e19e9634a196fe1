/*
 * A palette tile that paints a preview of a graphic and starts a copy drag of it. m_destGraphic is
 * what a drag carries: its writeToPasteboard output goes into the MIME data together with the hot
 * spot. m_srcGraphic is the preview, copied from m_destGraphic on first paint if unset and fitted
 * to the tile on every paint. A press records its point, and moving with the left button past the
 * platform's drag distance starts the drag; Return, Enter or Space emit activated instead.
 */
#include "LayoutDesigner/Tiles/ILGraphicDragView.h"

#include "Layout/Graphics/ILResolvableGraphic.h"
#include "Platform/Text/PointDevice.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

const QString ILGraphicDragView::kHotSpotMimeType = QStringLiteral("application/x-ambrel-graphic-hotspot");

ILGraphicDragView::ILGraphicDragView(QWidget *parent)
    : QWidget(parent)
    , m_destGraphic(defaultGraphic())
{
    // Reached by Tab, so that a keyboard alone can add graphics; never squeezed below its picture.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(kTileSize);
    setCursor(Qt::OpenHandCursor);
}

ILGraphic::Ptr ILGraphicDragView::defaultGraphic()
{
    ILGraphic::Ptr graphic = ILResolvableGraphic::make();
    graphic->setBounds(QRectF(0, 0, 100, 40));
    graphic->setFillType(ILGraphic::SolidFill);
    graphic->setSolidColor(QColor(255, 255, 0));
    return graphic;
}

ILGraphic::Ptr ILGraphicDragView::textTileGraphic()
{
    ILGraphic::Ptr graphic = ILResolvableGraphic::make();
    graphic->setBounds(QRectF(0, 0, 150, 20));
    graphic->setPlainText(tr("Text"));
    // The 150 by 20 bounds are a starting size; the graphic is set to follow its text's size.
    graphic->setShouldAdjustSizeToText(true);
    return graphic;
}

ILGraphic::Ptr ILGraphicDragView::lineTileGraphic()
{
    ILGraphic::Ptr graphic = ILResolvableGraphic::make();
    graphic->setStrokeType(ILGraphic::HorizontalLine);
    graphic->setLineColor(Qt::black);
    graphic->setLineWidth(1);
    // The line is 1 point high, matching its 1-point stroke.
    graphic->setBounds(QRectF(0, 0, 100, 1));
    return graphic;
}

void ILGraphicDragView::setDestGraphic(const ILGraphic::Ptr &graphic)
{
    // A null graphic falls back to the default box. The origin is zeroed, so the carried graphic
    // has no position of its own. m_srcGraphic is left as it is, so this must be called before the
    // first paint unless setSrcGraphic follows.
    m_destGraphic = graphic ? graphic : defaultGraphic();
    m_destGraphic->setOrigin(QPointF(0, 0));
    update();
}

void ILGraphicDragView::setSrcGraphic(const ILGraphic::Ptr &graphic)
{
    m_srcGraphic = graphic;
    update();
}

QMimeData *ILGraphicDragView::mimeDataForDrag(const QPoint &hotSpot) const
{
    auto *mime = new QMimeData;
    // If the graphic cannot be serialized, no data is returned and mouseMoveEvent starts no drag.
    if (!m_destGraphic->writeToPasteboard(*mime)) {
        delete mime;
        return nullptr;
    }
    // The hot spot is stored as ASCII "x,y", so (12, 30) becomes "12,30".
    mime->setData(kHotSpotMimeType, QByteArray::number(hotSpot.x()) + ',' + QByteArray::number(hotSpot.y()));
    return mime;
}

QPoint ILGraphicDragView::hotSpotOfDrag(const QMimeData &mime)
{
    const QList<QByteArray> parts = mime.data(kHotSpotMimeType).split(',');
    // Missing or malformed data gives (0, 0); toInt also yields 0 for a part that is not a number.
    return parts.size() == 2 ? QPoint(parts[0].toInt(), parts[1].toInt()) : QPoint();
}

void ILGraphicDragView::paintEvent(QPaintEvent *)
{
    if (!m_srcGraphic)
        m_srcGraphic = m_destGraphic->copy();
    // The graphic as large as the tile allows (it may keep its own height, a text its text's), centred.
    m_srcGraphic->setBounds(QRectF(rect()).adjusted(kTileInset, kTileInset, -kTileInset, -kTileInset));
    // In a 120 by 56 tile with an inset of 2, the bounds asked for are 116 by 52. A line that
    // keeps its height of 1 is then placed at ((120 - 116) / 2, (56 - 1) / 2) = (2, 27.5).
    const QSizeF graphicSize = m_srcGraphic->size();
    m_srcGraphic->setOrigin(QPointF((width() - graphicSize.width()) * 0.5, (height() - graphicSize.height()) * 0.5));

    // The image is sized in device pixels, 240 by 112 for a 120 by 56 tile at ratio 2. Setting the
    // ratio keeps the drawing in logical coordinates.
    QImage bitmap = PointDevice::makeImage(size() * devicePixelRatioF());
    bitmap.setDevicePixelRatio(devicePixelRatioF());
    bitmap.fill(Qt::transparent);
    {
        // The painter is scoped so it finishes with the image before the image is drawn onto the
        // widget.
        QPainter graphics(&bitmap);
        graphics.setRenderHint(QPainter::Antialiasing);
        ILDrawingContext context { graphics, true, nullptr, {} };
        m_srcGraphic->drawGraphic(context);
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), bitmap);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void ILGraphicDragView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit activated();
        break;
    default:
        // Other keys go to the base class, so keys the tile does not use, such as Tab, keep
        // working.
        QWidget::keyPressEvent(event);
    }
}

void ILGraphicDragView::mousePressEvent(QMouseEvent *event)
{
    m_pressPoint = event->position().toPoint();
}

void ILGraphicDragView::mouseMoveEvent(QMouseEvent *event)
{
    // Movement under the platform's drag distance, or without the left button, is treated as a
    // click and ignored.
    if (!(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // The drag shows the real graphic at its real size, held where the tile was taken.
    const QImage picture = m_destGraphic->bitmapRepresentation();
    // The press point is clamped into the real-size picture, which can be smaller than the tile: a
    // press at (130, 10) over a 100-wide picture gives (100, 10).
    const QPoint hotSpot = picture.isNull()
        ? QPoint()
        : QPoint(std::min(m_pressPoint.x(), picture.width()), std::min(m_pressPoint.y(), picture.height()));
    QMimeData *mime = mimeDataForDrag(hotSpot);
    if (!mime)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    if (!picture.isNull()) {
        drag->setPixmap(QPixmap::fromImage(picture));
        drag->setHotSpot(hotSpot);
    }
    // The drag is offered only as a copy, so the tile keeps its own graphic.
    drag->exec(Qt::CopyAction);
}
