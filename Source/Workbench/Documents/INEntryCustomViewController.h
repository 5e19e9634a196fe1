// The "Custom" detail view of a document ("EntryCustomView.ui"): the custom fields of its type (the
// visible fields of its attribute context, in their order), each typed in a line; an edit is one undo
// step and refused while the document is finalised. Owned by the documents pane. Main thread only.
#pragma once

#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

class MOAttribute;
class MOEntry;
namespace Ui {
class EntryCustomView;
}

class INEntryCustomViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INEntryCustomViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INEntryCustomViewController() override;

    void setRepresentedObject(const QVariant &object) override;
    UndoManager *undoManager() const override;
    MOEntry *entry() const;

    // The fields shown for the document, in their order.
    QList<MOAttribute *> fields() const;
    // Sets a field of the document as one undo step; false (and why) while the document is locked.
    bool setFieldValue(const QString &name, const QVariant &value, Error *error = nullptr);

protected:
    QWidget *loadView() override;

private:
    // Makes a line per field of the document shown.
    void showFields();

    std::unique_ptr<Ui::EntryCustomView> m_ui;
};
