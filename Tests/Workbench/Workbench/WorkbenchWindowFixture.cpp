#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/Predicate.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Document/INDBCreator.h"
#include "Storage/NewDatabase/INDBDefaultContent.h"
#include "Storage/Package/FolderCopy.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace WorkbenchWindowTest {

namespace {

constexpr int kSettleTurns = 10;

// The new database every test copies, made once per run.
QString templateDatabase(WorkbenchWindowFixture &fixture, const std::function<INDocumentServices()> &services,
                         INDocumentController &controller, NotificationCenter &center)
{
    Q_UNUSED(fixture);
    static QTemporaryDir folder;
    static QString made;
    if (!made.isEmpty())
        return made;
    const QString path = folder.filePath(QStringLiteral("Template.ambreldb3"));
    const QVariantMap preferences{ { INDBDefaultContent::kLocalesKey, QVariantList{ QStringLiteral("de_DE") } } };
    INDBDefaultContent content{ INDBDefaultContent::LayoutImporter() };
    Error error;
    if (!INDBCreator::createDatabaseAtPath(path, preferences, services(), &content, controller, center, &error)) {
        ADD_FAILURE() << error.toString().toStdString();
        return {};
    }
    made = path;
    return made;
}

} // namespace

QList<ArrangedColumn> TestEntryController::columns() const
{
    return { { QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number") },
             { QStringLiteral("subject"), QStringLiteral("subject"), QStringLiteral("Subject") } };
}

INWorkbenchContentController::FilterGroups TestEntryController::filters()
{
    return { { { QStringLiteral("Drafts"), Predicate::parse(QStringLiteral("sentDate == nil")) },
               { QStringLiteral("Sent"), Predicate::parse(QStringLiteral("sentDate != nil")) } } };
}

void settle()
{
    for (int turn = 0; turn < kSettleTurns; ++turn)
        QCoreApplication::processEvents();
}

WorkbenchWindowFixture::WorkbenchWindowFixture()
    : m_defaults(std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat))
    , m_backupManager(m_defaults, m_fileSystem)
    , m_controller(m_center, &m_defaults)
{
    m_defaults.setValue(QStringLiteral("DEVICE-A"), QString::fromLatin1(SPUniqueIDGenerator::kDeviceIDKey));
    m_backupManager.setDefaultBackupPath(m_dir.filePath(QStringLiteral("Backups")));
    m_interface.sheets = &m_sheets;
    m_interface.alerts = &m_alerts;
    m_interface.fileDialogs = &m_fileDialogs;
    INContentControllerRegistry::registerController<TestEntryController>(
        QString::fromLatin1(INWorkbench::kEntryControllerKey));
    m_documents = std::make_unique<INApplicationDocuments>(services());
}

WorkbenchWindowFixture::~WorkbenchWindowFixture()
{
    settle();
    m_documents.reset();
    INContentControllerRegistry::shared().unregisterClass(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    settle();
}

INApplicationServices WorkbenchWindowFixture::services()
{
    INApplicationServices services;
    services.defaults = &m_defaults;
    services.center = &m_center;
    services.documentController = &m_controller;
    services.backupManager = &m_backupManager;
    services.fileSystem = &m_fileSystem;
    services.interface = &m_interface;
    services.documentServices = [this] {
        INDocumentServices document = AmbrelDocumentServices::standard();
        document.backupManager = &m_backupManager;
        document.defaults = &m_defaults;
        document.fileSystem = &m_fileSystem;
        return document;
    };
    return services;
}

QString WorkbenchWindowFixture::makeDatabase(const QString &name)
{
    const QString source = templateDatabase(*this, services().documentServices, m_controller, m_center);
    const QString path = m_dir.filePath(name + QStringLiteral(".ambreldb3"));
    Error error;
    if (!FolderCopy::copyFolder(source, path, &error))
        ADD_FAILURE() << error.toString().toStdString();
    return path;
}

INWorkbench *WorkbenchWindowFixture::open(const QString &packagePath)
{
    Error error;
    INWorkbench *workbench = m_documents->openDocument(packagePath, nullptr, &error);
    if (!workbench)
        ADD_FAILURE() << error.toString().toStdString();
    settle();
    return workbench;
}

INWorkbench *WorkbenchWindowFixture::openNew(const QString &name)
{
    return open(makeDatabase(name));
}

MOEntry *WorkbenchWindowFixture::makeEntry(INWorkbench *workbench, const QString &nr, const QDateTime &entryDate,
                                           const QDateTime &sentDate)
{
    ManagedObjectContext *context = workbench->managedObjectContext();
    const QList<ManagedObject *> types = context->executeFetchRequest(FetchRequest(QStringLiteral("EntryType")));
    auto *entry = context->insertNewObject<MOEntry>(QStringLiteral("Entry"));
    entry->setEntryType(types.isEmpty() ? nullptr : dynamic_cast<MOEntryType *>(types.first()));
    entry->setNr(nr);
    entry->setEntryDate(entryDate);
    if (sentDate.isValid())
        entry->setSentDate(sentDate);
    return entry;
}

bool WorkbenchWindowFixture::save(INWorkbench *workbench)
{
    Error error;
    const bool saved = workbench->managedObjectContext()->save(&error);
    EXPECT_TRUE(saved) << error.toString().toStdString();
    settle();
    return saved;
}

} // namespace WorkbenchWindowTest
