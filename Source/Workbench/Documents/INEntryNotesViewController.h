// The "Notes" detail view of a document ("EntryNotesView.ui"): the document's notes ("comments") typed as
// plain text, bound to the document; read-only while the document is finalised. Owned by the documents
// pane. Main thread only.
#pragma once

#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

class MOEntry;
namespace Ui {
class EntryNotesView;
}

class INEntryNotesViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INEntryNotesViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INEntryNotesViewController() override;

    void setRepresentedObject(const QVariant &object) override;
    UndoManager *undoManager() const override;
    MOEntry *entry() const;

protected:
    QWidget *loadView() override;
    void workbenchWillClose(const Notification &notification) override;

private:
    // Binds the field to the document shown and enables it as the lock allows.
    void refresh();

    std::unique_ptr<Ui::EntryNotesView> m_ui;
    QMetaObject::Connection m_changes;
};
