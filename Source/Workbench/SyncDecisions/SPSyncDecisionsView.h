// A small view of a database's "sync decisions" list (SPSyncDecisionsController): the table, and a
// button that restores the dropped value of the selected row. Meant for the sync settings pane or a
// window of its own; the owner places it and calls reload() after each sync. Main thread only.
#pragma once

#include <QWidget>

#include <memory>

class SPSyncDecisionsController;
namespace Ui {
class SyncDecisionsView;
}

class SPSyncDecisionsView : public QWidget
{
    Q_OBJECT

public:
    // The controller must outlive the view.
    explicit SPSyncDecisionsView(SPSyncDecisionsController &controller, QWidget *parent = nullptr);
    ~SPSyncDecisionsView() override;

    // Restores the selected row's dropped value; a refusal is shown beside the button.
    void restoreSelected();

private:
    int selectedRow() const;
    void updateButton();

    SPSyncDecisionsController &m_controller;
    std::unique_ptr<Ui::SyncDecisionsView> m_ui;
};
