#include "ViewsAndControls/ColorWells/INColorCodedRowDelegate.h"

#include "ViewsAndControls/ColorWells/ColorLabelDrawing.h"

#include <QAbstractItemView>
#include <QPainter>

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
    painter->save();
    painter->setClipRect(option.rect);
    painter->fillRect(option.rect, option.palette.color(QPalette::Base));
    ColorLabelDrawing::drawColorCodedRow(*painter, colorLabel(index), row, selected);
    painter->restore();

    // The text on the light band reads in the normal text colour, selected or not.
    QStyleOptionViewItem text = option;
    text.state &= ~QStyle::State_Selected;
    text.palette.setColor(QPalette::Text, option.palette.color(QPalette::Text));
    text.backgroundBrush = Qt::NoBrush;
    QStyledItemDelegate::paint(painter, text, index);
}
