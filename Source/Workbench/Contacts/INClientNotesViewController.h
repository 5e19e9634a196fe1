// The "Notes" detail view of a client: its notes as free text, bound to the client (each edit an undo
// step of the database). Main thread only.
#pragma once

#include "Workbench/View/INWorkbenchDetailViewController.h"

class QPlainTextEdit;

class INClientNotesViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INClientNotesViewController(INWorkbench *workbench, QObject *parent = nullptr);

    void setRepresentedObject(const QVariant &object) override;
    UndoManager *undoManager() const override;
    QPlainTextEdit *notesField() const { return m_notes; }

protected:
    QWidget *loadView() override;

private:
    void bind();

    QPlainTextEdit *m_notes = nullptr;
};
