// The base of every detail view and settings page of the workbench: knows its workbench and the
// database's context, and lets go of both when the workbench's window is about to close (after its
// workbenchWillClose hook ran). Owned by the content controller that offers it. Main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Workbench/View/INViewController.h"

class INWorkbench;
class ManagedObjectContext;
class UndoManager;

class INWorkbenchDetailViewController : public INViewController
{
    Q_OBJECT

public:
    // `workbench` must not be null ("Workbench expected").
    explicit INWorkbenchDetailViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchDetailViewController() override;

    INWorkbench *workbench() const { return m_workbench; }
    ManagedObjectContext *managedObjectContext() const { return m_context; }
    void setManagedObjectContext(ManagedObjectContext *context) { m_context = context; }
    // The undo manager of what this page edits; the base has none.
    virtual UndoManager *undoManager() const { return nullptr; }

protected:
    // The workbench's window is about to close; the workbench and context are still set.
    virtual void workbenchWillClose(const Notification &notification) { Q_UNUSED(notification); }

private:
    QPointer<INWorkbench> m_workbench;
    QPointer<ManagedObjectContext> m_context;
    NotificationCenter::Observation m_willClose;
};
