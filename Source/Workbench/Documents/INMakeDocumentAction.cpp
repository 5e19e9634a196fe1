/*
 * Opens the sheet that makes a new document over the workbench's window. The preset of entry type,
 * client, project, source documents and an exclusion flag is kept as holds and read back only
 * while the held objects are alive. newControllerUsingWorkbench builds the window controller from
 * the preset, the workbench's last selected object and the current pane's represented object.
 * performWithWorkbench runs at most one sheet at a time, keeping its controller in m_running until
 * the sheet ends; when the workbench is about to close, it clears the preset and releases the
 * controller's lists.
 */
#include "Workbench/Documents/INMakeDocumentAction.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOProject.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/Documents/INMakeDocumentWindowController.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QMainWindow>

namespace {

// The held object, unless it was deleted since the preset was set.
template<class T> T *liveObject(const ManagedObjectHold &hold)
{
    // An empty hold, an object of another type, or one deleted but still held all read as null.
    auto *object = dynamic_cast<T *>(hold.get());
    return object && !object->isDeleted() ? object : nullptr;
}

} // namespace

INMakeDocumentAction::INMakeDocumentAction()
{
    setImageNamed(QStringLiteral("add_document"));
}

INMakeDocumentAction::~INMakeDocumentAction() = default;

void INMakeDocumentAction::registerAction()
{
    // Registered under its class name; the factory ignores the given parameters.
    INWorkbenchActionRegistry::shared().registerClass(QStringLiteral("INMakeDocumentAction"), [](const QVariantMap &) {
        return std::make_shared<INMakeDocumentAction>();
    });
}

MOEntryType *INMakeDocumentAction::entryType() const
{
    return liveObject<MOEntryType>(m_entryType);
}

void INMakeDocumentAction::setEntryType(MOEntryType *type)
{
    m_entryType = ManagedObjectHold(type);
}

MOClient *INMakeDocumentAction::client() const
{
    return liveObject<MOClient>(m_client);
}

void INMakeDocumentAction::setClient(MOClient *client)
{
    m_client = ManagedObjectHold(client);
}

MOProject *INMakeDocumentAction::project() const
{
    return liveObject<MOProject>(m_project);
}

void INMakeDocumentAction::setProject(MOProject *project)
{
    m_project = ManagedObjectHold(project);
}

QList<MOEntry *> INMakeDocumentAction::sourceEntries() const
{
    QList<MOEntry *> entries;
    for (const ManagedObjectHold &hold : m_sourceEntries)
        if (MOEntry *entry = liveObject<MOEntry>(hold))
            entries.append(entry);
    return entries;
}

void INMakeDocumentAction::setSourceEntries(const QList<MOEntry *> &entries)
{
    // Replaces the whole list rather than adding to it.
    m_sourceEntries.clear();
    for (MOEntry *entry : entries)
        m_sourceEntries.append(ManagedObjectHold(entry));
}

void INMakeDocumentAction::clearPreset()
{
    m_entryType = {};
    m_client = {};
    m_project = {};
    m_sourceEntries.clear();
    m_excludeSourceEntries = false;
}

std::unique_ptr<INMakeDocumentWindowController>
INMakeDocumentAction::newControllerUsingWorkbench(INWorkbench &workbench) const
{
    ManagedObjectContext *context = workbench.managedObjectContext();
    if (!context)
        return nullptr;
    const QVariantList selection = workbench.selectedObjects();
    // Of several selected objects, only the last one is passed on.
    ManagedObject *selected = selection.isEmpty() ? nullptr : ManagedObject::fromVariant(selection.last());
    INWorkbenchContentController *pane = workbench.currentContentController();
    ManagedObject *shown = pane ? ManagedObject::fromVariant(pane->representedObject()) : nullptr;
    INMakeDocumentController::Preset preset;
    preset.entryType = entryType();
    preset.client = client();
    preset.project = project();
    preset.sourceEntries = sourceEntries();
    preset.excludeSourceEntries = m_excludeSourceEntries;
    return std::make_unique<INMakeDocumentWindowController>(*context, preset, selected, shown);
}

void INMakeDocumentAction::performWithWorkbench(INWorkbench &workbench)
{
    const InterfaceServices *interface = workbench.services().interface;
    // A second press while a sheet is open does nothing, and without a sheet service no sheet can
    // open.
    if (m_running || !interface || !interface->sheets)
        return;
    m_running = newControllerUsingWorkbench(workbench);
    if (!m_running)
        return;
    QPointer<INWorkbench> owner(&workbench);
    m_willClose = workbench.notificationCenter().observe(INWorkbench::kWillCloseNotification, &workbench,
                                                         [this](const Notification &) {
                                                             clearPreset();
                                                             if (m_running)
                                                                 m_running->releaseLists();
                                                         });
    // The action outlives its sheet: the workbench or a pane keeps it.
    std::weak_ptr<INWorkbenchAction> self = weak_from_this();
    m_running->beginSheet(workbench.window(), *interface->sheets, [this, self, owner](MOEntry *entry) {
        // Locking tells whether the action still exists before its members are touched.
        const std::shared_ptr<INWorkbenchAction> alive = self.lock();
        if (entry && owner) {
            // Pending changes are processed before the new document is selected among the drafts.
            owner->managedObjectContext()->processPendingChanges();
            owner->selectObject(KeyValue::fromObject(entry), QString::fromLatin1(INWorkbench::kEntryControllerKey),
                                INSidebarRootItem::kDraftsIdentifier);
        }
        if (alive) {
            m_willClose = {};
            // The controller is released and deleted from the event loop, not inside its own
            // sheet's callback.
            m_running.release()->deleteLater();
        }
    });
}
