// The details of one line in a popover beside its row: the line's action date and its custom fields, one
// row of 30 points each under a fixed part of 136 points. Edits go through the lines editor (one undo
// step each); a locked document shows them read-only. Its represented object is the line. Main thread only.
#pragma once

#include "Workbench/View/INViewController.h"

#include <memory>

class INEntryLineItemsEditor;
class MOAttribute;
class MOLineItem;
namespace Ui {
class LineItemPopover;
}

class INLineItemPopoverViewController : public INViewController
{
    Q_OBJECT

public:
    static constexpr int kFixedHeight = 136;
    static constexpr int kFieldRowHeight = 30;

    explicit INLineItemPopoverViewController(INEntryLineItemsEditor &editor, QObject *parent = nullptr);
    ~INLineItemPopoverViewController() override;

    MOLineItem *lineItem() const;
    void setRepresentedObject(const QVariant &object) override;

    // The custom fields offered for the line (visible fields of its kind, in their order; never the
    // application's own "@" fields).
    QList<MOAttribute *> fields() const;
    // The popover's height for that many custom fields.
    static int contentHeight(qsizetype fieldCount) { return kFixedHeight + int(fieldCount) * kFieldRowHeight; }

protected:
    QWidget *loadView() override;

private:
    void showLineItem();

    INEntryLineItemsEditor &m_editor;
    std::unique_ptr<Ui::LineItemPopover> m_ui;
    bool m_showing = false; // the fields are being filled, not edited
};
