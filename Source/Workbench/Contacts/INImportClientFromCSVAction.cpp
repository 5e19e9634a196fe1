/*
 * Runs the client CSV import. The flow shows the open panel and the mapping window built by
 * makeImportWindow, and importRecords turns that window's records into clients and selects the
 * last one. The workbench is held weakly and the action strongly across these asynchronous steps.
 * A workbench closed in between ends the run quietly, while the action lives until the window is
 * done.
 */
#include "Workbench/Contacts/INImportClientFromCSVAction.h"

#include "Interchange/CSV/CSVFieldInfo.h"
#include "Model/Entities/MOClient.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Contacts/INClientCSVImporter.h"
#include "Workbench/Import/VQCSVImportWindowController.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QMainWindow>

INImportClientFromCSVAction::INImportClientFromCSVAction()
    : m_flow(&INImportClientFromCSVAction::makeImportWindow, localizedAppString(QStringLiteral("Import Clients from CSV")))
{
    setTitle(localizedAppString(QStringLiteral("Import from CSV...")));
    setImageNamed(QStringLiteral("client-csvimport-32"));
}

INImportClientFromCSVAction::~INImportClientFromCSVAction() = default;

std::unique_ptr<VQCSVImportWindowController> INImportClientFromCSVAction::makeImportWindow(ManagedObjectContext &context,
                                                                                           const QString &path)
{
    auto window = std::make_unique<VQCSVImportWindowController>();
    // The client field list comes first, then the custom fields of the "Client" entity are added,
    // then the file at `path` is read into the mapping.
    window->mapping().loadFieldInfosFromFile(CSVFieldInfo::kClientFields);
    CSVRecordImport::addCustomFields(window->mapping(), context, QStringLiteral("Client"));
    window->mapping().loadCSVFromURL(path);
    return window;
}

void INImportClientFromCSVAction::performWithWorkbench(INWorkbench &workbench)
{
    // With no interface services there is no panel or sheet to show, so the command does nothing.
    if (!workbench.services().interface)
        return;
    QPointer<INWorkbench> bench(&workbench);
    // The action keeps itself alive until its panel and sheet have ended.
    std::shared_ptr<INWorkbenchAction> self = shared_from_this();
    m_flow.run(
        workbench.window(), *workbench.services().interface,
        [bench] { return bench ? bench->managedObjectContext() : nullptr; },
        [self, bench](const std::shared_ptr<VQCSVImportWindowController> &window) {
            // Checked again because the workbench or its database may have closed while the
            // mapping window showed.
            if (bench && bench->managedObjectContext())
                static_cast<INImportClientFromCSVAction *>(self.get())->importRecords(*bench, *window);
        });
}

void INImportClientFromCSVAction::importRecords(INWorkbench &workbench, VQCSVImportWindowController &window)
{
    const std::optional<QList<QVariantMap>> records
        = window.takeRecords(*workbench.services().interface->alerts, workbench.window());
    // An empty optional or an empty record list ends the run without a progress sheet or any new
    // client.
    if (!records || records->isEmpty())
        return;
    QList<MOClient *> clients;
    {
        // The block limits the progress sheet's lifetime to the import itself, so it is gone
        // before the selection changes.
        CSVRecordImport::ProgressSheet progress(workbench.window(), localizedAppString(QStringLiteral("Importing clients...")),
                                                int(records->size()));
        clients = INClientCSVImporter::importRecords(*workbench.managedObjectContext(), *records, progress.progress());
    }
    // The selection changes only if at least one client was made, and the last client made is the
    // one shown.
    if (!clients.isEmpty())
        workbench.selectObject(KeyValue::fromObject(clients.last()), QString::fromLatin1(INWorkbench::kClientControllerKey),
                               INSidebarRootItem::kClientsIdentifier);
}
