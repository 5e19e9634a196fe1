// The "Notes" page of a pane: the represented object's free text ("comments"), edited in place with one
// undo step per edit. Used by the catalogue and projects panes. Main thread only.
#pragma once

#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

namespace Ui {
class NotesView;
}

class INNotesViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INNotesViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INNotesViewController() override;

    void setRepresentedObject(const QVariant &object) override;
    UndoManager *undoManager() const override;

protected:
    QWidget *loadView() override;

private:
    void bindNotes();

    std::unique_ptr<Ui::NotesView> m_ui;
};
