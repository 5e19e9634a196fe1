// The details of one line in a popover beside its row: the line's action date and its custom fields, one
// row of 30 points each under a fixed part of 136 points; for an item line also, between them, its
// quantities with their units (the second quantity and the unit of both multiplied), price, discount,
// tax and description, as the lines table shows them. Text that is no figure is refused with the reason
// in the popover, the line keeping its value. Edits go through the lines editor (one undo step each); a
// locked document shows them read-only. Its represented object is the line. Main thread only.
#pragma once

#include "Workbench/View/INViewController.h"

#include <memory>

class INEntryLineItemsEditor;
class MOAttribute;
class MOLineItem;
class QComboBox;
class QLineEdit;
namespace Ui {
class LineItemPopover;
}

class INLineItemPopoverViewController : public INViewController
{
    Q_OBJECT

public:
    static constexpr int kFixedHeight = 136;
    static constexpr int kFieldRowHeight = 30;
    // The item line's fields: seven rows, the description and the line for a refusal.
    static constexpr int kDescriptionHeight = 60;
    static constexpr int kItemFieldsHeight = 8 * kFieldRowHeight + kDescriptionHeight;

    explicit INLineItemPopoverViewController(INEntryLineItemsEditor &editor, QObject *parent = nullptr);
    ~INLineItemPopoverViewController() override;

    MOLineItem *lineItem() const;
    void setRepresentedObject(const QVariant &object) override;

    // The custom fields offered for the line (visible fields of its kind, in their order; never the
    // application's own "@" fields).
    QList<MOAttribute *> fields() const;
    // The popover's height for the shown line: the fixed part and its custom fields, or what an item
    // line's own fields need above its custom fields where that is more, so no band stays empty.
    int contentHeight();

protected:
    QWidget *loadView() override;
    // Ctrl+Z and its redo in a field with no typing of its own to take back undo the document's changes.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showLineItem();
    void showItemFields(MOLineItem *line, bool editable);
    void connectItemFields();
    // Reads the field's text as the figure and sets it; refused, says why and shows the line's value again.
    void typeFigure(QLineEdit *field, const QString &key);
    void setLineItemValue(const QVariant &value, const QString &key);

    INEntryLineItemsEditor &m_editor;
    std::unique_ptr<Ui::LineItemPopover> m_ui;
    bool m_showing = false; // the fields are being filled, not edited
};
