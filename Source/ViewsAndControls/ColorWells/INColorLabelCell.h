// Table cells that show an integer column (an object's "labelColorIndex") as a colour-label swatch.
// Main thread only.
#pragma once

#include <QStyledItemDelegate>

class INColorLabelCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
