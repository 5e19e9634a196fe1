#include "BenchWorkbench.h"

#include "LargeDatabase.h"

#include "Storage/Document/INPersistentDocument.h"
#include "Storage/Package/FolderCopy.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>

BenchWorkbench::BenchWorkbench(const LargeDatabase &database)
    : BenchWorkbench(*database.services().defaults, [&database] { return database.services(); })
{
    m_database = &database;
}

BenchWorkbench::BenchWorkbench(UserDefaults &defaults, std::function<INDocumentServices()> documentServices)
    : m_backups(defaults, m_fileSystem)
    , m_controller(m_center, &defaults)
{
    // One folder for the process, as a user's backup folder stays what it was: a new one for each window
    // would have every open write the settings file, which no user's open does.
    static QTemporaryDir backups;
    m_backups.setDefaultBackupPath(backups.path());
    INApplicationServices services;
    services.defaults = &defaults;
    services.center = &m_center;
    services.documentController = &m_controller;
    services.backupManager = &m_backups;
    services.fileSystem = &m_fileSystem;
    services.interface = &InterfaceServices::standard();
    services.documentServices = [this, documentServices = std::move(documentServices)] {
        INDocumentServices document = documentServices();
        document.backupManager = &m_backups;
        document.fileSystem = &m_fileSystem;
        return document;
    };
    m_documents = std::make_unique<INApplicationDocuments>(services);
}

BenchWorkbench::~BenchWorkbench()
{
    m_documents.reset();
    QCoreApplication::processEvents();
}

INWorkbench *BenchWorkbench::open()
{
    if (!m_database)
        qFatal("BenchWorkbench: no large database to open");
    return open(packageCopy(*m_database));
}

INWorkbench *BenchWorkbench::open(const QString &packagePath)
{
    Error error;
    INWorkbench *workbench = m_documents->openDocument(packagePath, nullptr, &error);
    if (!workbench)
        qFatal("%s", qPrintable(error.toString()));
    return workbench;
}

void BenchWorkbench::openOnce(const LargeDatabase &database)
{
    {
        BenchWorkbench application(database);
        INPersistentDocument *document = application.open()->document();
        while (document->isKeepingMissingFigures())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // Once more, writing nothing: the full check reads the file as every later open finds it, and the
    // clean close names it, as a user's session that wrote nothing after the check leaves the file.
    BenchWorkbench application(database);
    INPersistentDocument *document = application.open()->document();
    while (document->isCheckingStoreWhole())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
}

const QString &BenchWorkbench::packageCopy(const LargeDatabase &database)
{
    static QTemporaryDir folder;
    static QHash<const LargeDatabase *, QString> copies;
    auto found = copies.find(&database);
    if (found == copies.end()) {
        const QString path = folder.filePath(QStringLiteral("Large%1.ambreldb3").arg(copies.size()));
        Error error;
        if (!FolderCopy::copyFolder(database.packagePath(), path, &error))
            qFatal("%s", qPrintable(error.toString()));
        found = copies.insert(&database, path);
    }
    return *found;
}

QString BenchWorkbench::copiedStorePath(const LargeDatabase &database)
{
    const QString relative = QDir(database.packagePath()).relativeFilePath(database.storePath());
    return QDir(packageCopy(database)).filePath(relative);
}

INWorkbenchContentController *BenchWorkbench::waitForPane(INWorkbench *workbench)
{
    const INWorkbenchSidebarViewController *sidebar = workbench->sidebarViewController();
    // A node selected in code has shown its pane already: what the pane left for later passes of the
    // event loop (its selection's details) is not waited for.
    while (sidebar && sidebar->isRestoringPane())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return workbench->currentContentController();
}
