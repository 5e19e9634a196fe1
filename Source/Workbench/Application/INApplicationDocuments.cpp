#include "Workbench/Application/INApplicationDocuments.h"

#include "Interchange/XML/INXMLImportRecord.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Workbench/Windows/INProgressWindowController.h"
#include "Workbench/Workbench/INWorkbench.h"
#include "Workbench/WorkbenchLog.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

namespace {

QString normalizedPath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// An import the last session never ended (the process was killed) is taken back before anyone sees the
// database.
bool takeBackUnfinishedImport(INPersistentDocument &document, INProgressWindowController &progress, Error *error)
{
    ManagedObjectContext &context = *document.managedObjectContext();
    bool tookBack = false;
    Error failure;
    const bool whole = INXMLImportRecord::takeBackUnfinished(context, &tookBack, &failure,
                                                             [&progress] { progress.window()->repaint(); });
    if (tookBack)
        WorkbenchLog::info(QStringLiteral("An import into %1 that never ended was taken back%2")
                               .arg(document.filePath(), whole ? QString() : QStringLiteral(" in part")));
    if (whole)
        return true;
    // Nothing of the half done take-back is saved on close; the next open takes it up again.
    context.rollback();
    return Error::set(error, Error::kAppDomain, Error::kAppCode,
                      localizedAppString(QStringLiteral("An import that never ended could not be taken back: %1"))
                          .arg(failure.localizedDescription()),
                      { { Error::kUnderlyingErrorKey, QVariant::fromValue(failure) } });
}

} // namespace

INApplicationDocuments::INApplicationDocuments(const INApplicationServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{ }

INApplicationDocuments::~INApplicationDocuments()
{
    // Windows still open when the application ends close their databases without asking.
    m_workbenches.clear();
}

INWorkbench *INApplicationDocuments::openDocument(const QString &packagePath, QWidget *progressParent, Error *error)
{
    const QString path = normalizedPath(packagePath);
    if (INWorkbench *open = workbenchForPath(path)) {
        open->showWindow();
        return open;
    }
    bool opened = false;
    std::unique_ptr<INPersistentDocument> document;
    {
        // Opening may copy another device's store, migrate an old one or store an older file's client
        // defaults once: the user sees what is going on, and how far a migration or that repair got.
        INProgressWindowController progress(progressParent);
        progress.setTitle(localizedAppString(QStringLiteral("Opening “%1”…")).arg(QFileInfo(path).completeBaseName()));
        if (progressParent)
            progress.showModalFor(progressParent);
        INDocumentServices services = m_services.documentServices();
        // The document keeps its services: the window is reached only while it exists.
        services.migrationProgress = [window = QPointer<INProgressWindowController>(&progress)](double value) {
            if (!window)
                return;
            window->setMaxValue(100);
            window->setCurrentValue(value * 100);
            // The work runs on this thread: the window is painted now, without running other events.
            window->window()->repaint();
        };
        document = std::make_unique<INPersistentDocument>(services);
        opened = document->open(path, error) && takeBackUnfinishedImport(*document, progress, error);
        progress.close();
    }
    if (!opened)
        return nullptr;
    // Recorded first: the start window's list follows the controller's notification.
    m_services.documentController->addRecentPath(path);
    m_services.documentController->addDocument(document.get());
    auto workbench = std::make_unique<INWorkbench>(std::move(document), m_services);
    INWorkbench *shown = workbench.get();
    connect(shown, &INWorkbench::didClose, this, &INApplicationDocuments::workbenchDidClose);
    m_workbenches.push_back(std::move(workbench));
    shown->showWindow();
    emit workbenchOpened(shown);
    return shown;
}

QList<INWorkbench *> INApplicationDocuments::workbenches() const
{
    QList<INWorkbench *> open;
    for (const std::unique_ptr<INWorkbench> &workbench : m_workbenches) {
        if (!workbench->isClosed())
            open.append(workbench.get());
    }
    return open;
}

INWorkbench *INApplicationDocuments::workbenchForPath(const QString &packagePath) const
{
    const QString path = normalizedPath(packagePath);
    for (INWorkbench *workbench : workbenches()) {
        if (workbench->filePath() == path)
            return workbench;
    }
    return nullptr;
}

INWorkbench *INApplicationDocuments::workbenchForWindow(const QWidget *window) const
{
    for (INWorkbench *workbench : workbenches()) {
        if (workbench->window() == window)
            return workbench;
    }
    return nullptr;
}

INWorkbench *INApplicationDocuments::workbenchForContext(const ManagedObjectContext *context) const
{
    for (INWorkbench *workbench : workbenches()) {
        if (context && workbench->managedObjectContext() == context)
            return workbench;
    }
    return nullptr;
}

bool INApplicationDocuments::closeDocumentAtPath(const QString &packagePath)
{
    INWorkbench *workbench = workbenchForPath(packagePath);
    return !workbench || workbench->closeWindow();
}

bool INApplicationDocuments::closeAllForQuitting(QStringList *openPaths)
{
    const QList<INWorkbench *> open = workbenches();
    for (INWorkbench *workbench : open) {
        if (!workbench->commitEditing()) {
            workbench->showWindow();
            return false;
        }
    }
    for (INWorkbench *workbench : open) {
        if (!workbench->saveOrAskToDiscard(localizedAppString(QStringLiteral("Cancel Quit")),
                                           localizedAppString(QStringLiteral("Quit Anyway"))))
            return false;
    }
    // One automatic backup per database: the windows closing below make none of their own.
    for (INWorkbench *workbench : open)
        workbench->makeAutomaticBackup();
    if (openPaths) {
        openPaths->clear();
        for (INWorkbench *workbench : open)
            openPaths->append(workbench->filePath());
    }
    for (INWorkbench *workbench : open) {
        if (!workbench->closeWindow(INWorkbench::AutomaticBackup::AlreadyMade))
            return false;
    }
    return true;
}

void INApplicationDocuments::workbenchDidClose(INWorkbench *workbench)
{
    emit workbenchClosed(workbench);
    // Deleted once the close event that led here has been handled.
    QTimer::singleShot(0, this, [this, workbench] {
        std::erase_if(m_workbenches, [workbench](const std::unique_ptr<INWorkbench> &held) {
            return held.get() == workbench;
        });
    });
}
