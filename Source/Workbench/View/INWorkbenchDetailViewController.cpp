/*
 * Detail-page base that takes its workbench's context at construction. When the workbench
 * announces it will close, it drops the workbench, the context and the represented object.
 */
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include "Platform/Core/Assert.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Workbench/INWorkbench.h"

INWorkbenchDetailViewController::INWorkbenchDetailViewController(INWorkbench *workbench, QObject *parent)
    : INViewController(parent)
    , m_workbench(workbench)
{
    AMBREL_ASSERT(workbench, "Workbench expected");
    m_context = workbench->managedObjectContext();
    m_willClose = workbench->notificationCenter().observe(INWorkbench::kWillCloseNotification, workbench,
                                                          [this](const Notification &notification) {
                                                              workbenchWillClose(notification);
                                                              m_workbench = nullptr;
                                                              m_context = nullptr;
                                                              setRepresentedObject({});
                                                          });
}

INWorkbenchDetailViewController::~INWorkbenchDetailViewController() = default;
