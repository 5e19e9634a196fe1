#include "Workbench/Contacts/INImportClientFromCSVAction.h"

#include "Interchange/CSV/CSVFieldInfo.h"
#include "Model/Entities/MOClient.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Contacts/INClientCSVImporter.h"
#include "Workbench/Import/VQCSVImportWindowController.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QDialog>
#include <QMainWindow>
#include <QTimer>
#include <QUrl>

INImportClientFromCSVAction::INImportClientFromCSVAction()
{
    setTitle(localizedAppString(QStringLiteral("Import from CSV...")));
    setImageNamed(QStringLiteral("client-csvimport-32"));
}

INImportClientFromCSVAction::~INImportClientFromCSVAction() = default;

std::unique_ptr<VQCSVImportWindowController> INImportClientFromCSVAction::makeImportWindow(ManagedObjectContext &context,
                                                                                           const QString &path)
{
    auto window = std::make_unique<VQCSVImportWindowController>();
    window->mapping().loadFieldInfosFromFile(CSVFieldInfo::kClientFields);
    CSVRecordImport::addCustomFields(window->mapping(), context, QStringLiteral("Client"));
    window->mapping().loadCSVFromURL(path);
    return window;
}

void INImportClientFromCSVAction::performWithWorkbench(INWorkbench &workbench)
{
    InterfaceServices *interface = workbench.services().interface;
    if (!interface || !interface->fileDialogs)
        return;
    FilePanelOptions options;
    options.title = localizedAppString(QStringLiteral("Import Clients from CSV"));
    options.prompt = localizedAppString(QStringLiteral("Choose"));
    options.allowedTypes = { QStringLiteral("csv"), QStringLiteral("txt") };
    QPointer<INWorkbench> bench(&workbench);
    // The action keeps itself alive until its panels and sheets have ended.
    std::shared_ptr<INWorkbenchAction> self = shared_from_this();
    interface->fileDialogs->runOpenPanel(workbench.window(), options, [self, bench](int returnCode, const QList<QUrl> &urls) {
        if (!bench || returnCode != 1 || urls.isEmpty())
            return;
        const QString path = urls.first().toLocalFile();
        // Once the panel is gone.
        QTimer::singleShot(0, bench, [self, bench, path] {
            if (bench && bench->managedObjectContext())
                static_cast<INImportClientFromCSVAction *>(self.get())->showImportWindow(*bench, path);
        });
    });
}

void INImportClientFromCSVAction::showImportWindow(INWorkbench &workbench, const QString &path)
{
    m_window = makeImportWindow(*workbench.managedObjectContext(), path);
    QPointer<INWorkbench> bench(&workbench);
    std::shared_ptr<INWorkbenchAction> self = shared_from_this();
    m_window->beginSheet(workbench.window(), *workbench.services().interface->sheets, [self, bench](int returnCode) {
        auto *action = static_cast<INImportClientFromCSVAction *>(self.get());
        if (bench && returnCode == 1 && bench->managedObjectContext())
            action->importRecords(*bench);
        // The window goes once its sheet has fully ended.
        QTimer::singleShot(0, [self] { static_cast<INImportClientFromCSVAction *>(self.get())->m_window.reset(); });
    });
}

void INImportClientFromCSVAction::importRecords(INWorkbench &workbench)
{
    const std::optional<QList<QVariantMap>> records
        = m_window->takeRecords(*workbench.services().interface->alerts, workbench.window());
    if (!records || records->isEmpty())
        return;
    QList<MOClient *> clients;
    {
        CSVRecordImport::ProgressSheet progress(workbench.window(), localizedAppString(QStringLiteral("Importing clients...")),
                                                int(records->size()));
        clients = INClientCSVImporter::importRecords(*workbench.managedObjectContext(), *records, progress.progress());
    }
    if (!clients.isEmpty())
        workbench.selectObject(KeyValue::fromObject(clients.last()), QString::fromLatin1(INWorkbench::kClientControllerKey),
                               INSidebarRootItem::kClientsIdentifier);
}
