// The new-document window ("NewEntryWindow", a sheet): the client and the project of the new document,
// where its lines come from (the source documents, none, or a template), which source documents it is
// linked with and which of their lines it takes, each group ticked or unticked at once. The choices and
// the making are INMakeDocumentController's; this window shows them and passes the user's changes on.
// Made for one run of the action and dropped when the sheet has ended. Main thread only.
#pragma once

#include "Workbench/Documents/INMakeDocumentController.h"

#include <QObject>

#include <functional>
#include <memory>

class ArrayController;
class INWindowController;
class QDialog;
class QTreeWidgetItem;
class QWidget;
class SheetRunner;
namespace Ui {
class NewEntryWindow;
}

class INMakeDocumentWindowController : public QObject
{
    Q_OBJECT

public:
    // Tags of the fixed entries of the lines chooser.
    enum TemplateTag { SourceLinesTag = 1, NoLinesTag = 2 };

    INMakeDocumentWindowController(ManagedObjectContext &context, const INMakeDocumentController::Preset &preset,
                                   ManagedObject *selected, ManagedObject *shown, QObject *parent = nullptr);
    ~INMakeDocumentWindowController() override;

    INMakeDocumentController &controller() { return m_controller; }
    QDialog *window() const;

    // Shows the sheet on `parent`; `didEnd` gets the new document after the confirming button, null
    // after any other.
    void beginSheet(QWidget *parent, SheetRunner &runner, std::function<void(MOEntry *)> didEnd);

    bool showsLineItems() const;
    // Lets go of the stored objects the choosers list; called when the sheet has ended or the window of
    // the database closes, as the lists must not outlive the database's context.
    void releaseLists();

private:
    void projectChosen(MOProject *project);
    void templateChosen(int row);
    // Fills the outline of line groups from the controller.
    void reloadLineItems();
    void lineItemChanged(QTreeWidgetItem *item, int column);
    // Shows or hides the outline, the sheet growing or shrinking by its height.
    void setShowsLineItems(bool shows);

    INMakeDocumentController m_controller;
    std::unique_ptr<Ui::NewEntryWindow> m_ui;
    std::unique_ptr<INWindowController> m_sheet;
    ArrayController *m_templates = nullptr;
    bool m_reloading = false;
};
