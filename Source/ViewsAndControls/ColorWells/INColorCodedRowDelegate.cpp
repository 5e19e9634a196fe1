#include "ViewsAndControls/ColorWells/INColorCodedRowDelegate.h"

#include "ViewsAndControls/ColorWells/ColorLabelDrawing.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

int INColorCodedRowDelegate::colorLabel(const QModelIndex &index)
{
    return index.data(kColorLabelRole).toInt();
}

bool INColorCodedRowDelegate::isColorCodeBound(const QModelIndex &index)
{
    return index.data(kColorLabelRole).isValid();
}

void INColorCodedRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The band spans the row, so each cell draws its part of one shape.
    QRectF row = option.rect;
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget); view && index.model()) {
        const QModelIndex first = index.siblingAtColumn(0);
        const QModelIndex last = index.siblingAtColumn(index.model()->columnCount(index.parent()) - 1);
        row = QRectF(view->visualRect(first).united(view->visualRect(last)));
        row.setTop(option.rect.top());
        row.setHeight(option.rect.height());
    }
    const bool selected = option.state & QStyle::State_Selected;
    // The band is drawn once for each label, state, size and background into a pixmap, and each cell
    // copies its part: its antialiased paths, drawn whole for every cell of every row, were about half of
    // a list's paint.
    const int label = colorLabel(index);
    const QColor base = option.palette.color(QPalette::Base);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize size = row.size().toSize();
    const QString key = QStringLiteral("ambrel-row-band:%1:%2:%3x%4:%5:%6")
                            .arg(label)
                            .arg(int(selected))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(base.rgba())
                            .arg(ratio);
    QPixmap band;
    if (!size.isEmpty() && !QPixmapCache::find(key, &band)) {
        band = QPixmap(size * ratio);
        band.setDevicePixelRatio(ratio);
        band.fill(base);
        QPainter drawing(&band);
        ColorLabelDrawing::drawColorCodedRow(drawing, label, QRectF(QPointF(0, 0), row.size()), selected);
        drawing.end();
        QPixmapCache::insert(key, band);
    }
    if (!band.isNull())
        painter->drawPixmap(QPointF(option.rect.topLeft()), band, QRectF(QPointF(option.rect.topLeft()) - row.topLeft(), option.rect.size()));

    // The text on the light band reads in the normal text colour, selected or not.
    QStyleOptionViewItem text = option;
    text.state &= ~QStyle::State_Selected;
    text.palette.setColor(QPalette::Text, option.palette.color(QPalette::Text));
    text.backgroundBrush = Qt::NoBrush;
    QStyledItemDelegate::paint(painter, text, index);
}
