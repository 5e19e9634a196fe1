// The command that makes every new document in the workbench: "New Document" in the toolbar and the
// documents pane, "Add <type>" for a document type, "Process as..." from selected documents, duplicating
// and adding with reference. It opens the new-document window as a sheet on the workbench's window
// with its preset (type, client, project, source documents taken or excluded); on confirmation the
// document is made and shown among the drafts. The preset is kept between runs: whoever reuses the
// action sets it before each run. Main thread only.
#pragma once

#include "Workbench/Actions/INWorkbenchAction.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <QList>

class INMakeDocumentWindowController;
class MOClient;
class MOEntry;
class MOEntryType;
class MOProject;

class INMakeDocumentAction : public INWorkbenchAction
{
public:
    INMakeDocumentAction();
    ~INMakeDocumentAction() override;

    // Registers the action under its class name, so the workbench's "New Document" command makes it.
    static void registerAction();

    MOEntryType *entryType() const;
    void setEntryType(MOEntryType *type);
    MOClient *client() const;
    void setClient(MOClient *client);
    MOProject *project() const;
    void setProject(MOProject *project);
    QList<MOEntry *> sourceEntries() const;
    void setSourceEntries(const QList<MOEntry *> &entries);
    bool excludeSourceEntries() const { return m_excludeSourceEntries; }
    void setExcludeSourceEntries(bool exclude) { m_excludeSourceEntries = exclude; }
    // Forgets the preset; whoever keeps the action calls it before the database's context goes.
    void clearPreset();

    // A window controller with the preset and what the workbench selects and shows.
    std::unique_ptr<INMakeDocumentWindowController> newControllerUsingWorkbench(INWorkbench &workbench) const;
    // Runs the sheet on the workbench's window; nothing while a run of this action is open.
    void performWithWorkbench(INWorkbench &workbench) override;

private:
    ManagedObjectHold m_entryType;
    ManagedObjectHold m_client;
    ManagedObjectHold m_project;
    QList<ManagedObjectHold> m_sourceEntries;
    bool m_excludeSourceEntries = false;
    // The window of the run in progress; the sheet's end lets go of it.
    std::unique_ptr<INMakeDocumentWindowController> m_running;
    // The workbench of the run in progress closing: the preset and the sheet's lists let go first.
    NotificationCenter::Observation m_willClose;
};
