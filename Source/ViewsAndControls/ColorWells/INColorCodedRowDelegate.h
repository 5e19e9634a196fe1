// Rows of a table painted in their object's colour label: a rounded band across the whole row behind
// the cells' text (the lists of documents, projects and clients). The label comes from the model's
// kColorLabelRole; rows whose model gives none are drawn with label 0. Main thread only.
#pragma once

#include "ViewsAndControls/Controllers/ItemRoles.h"

#include <QStyledItemDelegate>

class INColorCodedRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The role under which list models answer an object's "labelColorIndex".
    static constexpr int kColorLabelRole = ItemRoles::ColorLabelRole;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The label of a row; 0 when the model gives none.
    static int colorLabel(const QModelIndex &index);
    // Whether the model gives the row a label at all.
    static bool isColorCodeBound(const QModelIndex &index);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
