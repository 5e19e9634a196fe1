/*
 * Draws an integer column as a colour-label swatch. The style first paints the item's selection
 * and focus background, with its text removed so no number shows. ColorLabelDrawing then paints
 * the swatch for the cell's value on top.
 */
#include "ViewsAndControls/ColorWells/INColorLabelCell.h"

#include "ViewsAndControls/ColorWells/ColorLabelDrawing.h"

#include <QApplication>
#include <QPainter>

void INColorLabelCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The selection highlight and focus frame as the style draws them, without text.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    // The value is read through EditRole. A missing or non-numeric value converts to 0 and is
    // drawn as label 0.
    ColorLabelDrawing::drawColorLabelCell(*painter, index.data(Qt::EditRole).toInt(), option.rect);
}

QSize INColorLabelCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index);
    // The width follows the current row height when the option has one, else 20; the height is
    // always 20.
    return QSize(option.rect.height() > 0 ? option.rect.height() : 20, 20);
}
