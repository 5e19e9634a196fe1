/*
 * Isolates the test process and supplies helpers and a base fixture for workbench tests. Before
 * main runs, a static initializer points HOME and the XDG folders at a private temporary folder
 * and drops the session bus address. TrashFileSystem, RecordingDesktop and the alert helper record
 * what the code under test asks for instead of acting on the desktop. settle and waitForPane pump
 * the Qt event loop until windows reach a steady state. WorkbenchFixture owns a per-test folder
 * holding settings, Trash and Backups, and services() hands out pointers to its members, so they
 * are valid only while the fixture lives.
 */
#include "Workbench/WorkbenchTestSupport.h"

#include "Model/Controllers/INClientController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Document/INDBCreator.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/NewDatabase/INDBDefaultContent.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/View/INWorkbenchViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace {

// Before main(): nothing a test runs may read or write the settings, data or Trash of the user who
// runs the tests.
const bool s_privateHome = [] {
    // mkdtemp replaces the X's in place, and the array is static so that the capture-less atexit
    // lambda can reach it; without a folder the process aborts rather than touch the real home.
    static char folder[] = "/tmp/ambrel-workbench-tests-XXXXXX";
    if (!::mkdtemp(folder))
        std::abort();
    // Removed when the process ends, as every process of the suite makes its own.
    std::atexit([] {
        // The error_code overload does not throw, so a failed cleanup at exit is silently skipped.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    const QByteArray home(folder);
    for (const char *variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
        // Each variable gets a subfolder named after it, for example <folder>/HOME.
        const QByteArray path = home + '/' + variable;
        QDir().mkpath(QString::fromUtf8(path));
        qputenv(variable, path);
    }
    // The runtime folder must be the user's alone, or Qt warns at each use.
    ::chmod(home + "/XDG_RUNTIME_DIR", 0700);
    // No session bus: the tests that need one start their own.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The value is never read; it only makes the lambda run during static initialization.
    return true;
}();

// Fixed number of passes settle() makes; events posted while one pass is handled are run by a
// later pass.
constexpr int kSettleTurns = 10;

} // namespace

namespace WorkbenchTest {

TrashFileSystem::TrashFileSystem(QString trashFolder)
    : m_trashFolder(std::move(trashFolder))
{
    QDir().mkpath(m_trashFolder);
}

bool TrashFileSystem::moveToTrash(const QString &path, QString *trashedPath, Error *error)
{
    // Prefixing the count of earlier moves keeps same-named files apart: trashing "a.txt" twice
    // gives "0-a.txt", then "1-a.txt".
    const QString destination
        = m_trashFolder + QLatin1Char('/') + QString::number(trashed.size()) + QLatin1Char('-') + QFileInfo(path).fileName();
    if (!QDir().rename(path, destination))
        return Error::set(error, Error::kAppDomain, Error::kAppCode, QStringLiteral("cannot trash %1").arg(path));
    // Only successful moves are recorded, so the count and the list stay in step.
    trashed.append(destination);
    if (trashedPath)
        *trashedPath = destination;
    return true;
}

bool RecordingDesktop::openUrl(const QUrl &url)
{
    // Only records the request and reports success.
    opened.append(url);
    return true;
}

bool RecordingDesktop::revealPath(const QString &path)
{
    revealed.append(path);
    return true;
}

QStringList alertTexts(const RecordingAlertPresenter &alerts)
{
    QStringList texts;
    // One line per alert, in the order they were recorded, as "message | informative".
    for (const Alert &alert : alerts.alerts)
        texts.append(alert.messageText + QStringLiteral(" | ") + alert.informativeText);
    return texts;
}

void settle()
{
    for (int turn = 0; turn < kSettleTurns; ++turn)
        QCoreApplication::processEvents();
}

INWorkbenchContentController *waitForPane(INWorkbench *workbench)
{
    const INWorkbenchSidebarViewController *sidebar = workbench ? workbench->sidebarViewController() : nullptr;
    if (!sidebar)
        return nullptr;
    // Lets queued work start before the waits; each wait gives up after 10 seconds, fails the test
    // and goes on.
    QCoreApplication::processEvents();
    if (!QTest::qWaitFor([sidebar] { return !sidebar->isRestoringPane(); }, 10000))
        ADD_FAILURE() << "the window never showed its node's pane";
    const INWorkbenchViewController *view = workbench->workbenchViewController();
    if (view && !QTest::qWaitFor([view] { return !view->isDetailsViewPending(); }, 10000))
        ADD_FAILURE() << "the pane never showed its selection's details";
    // May be null if the waits timed out or no pane was chosen.
    return workbench->currentContentController();
}

QString screenshotFolder()
{
    const QString folder = qEnvironmentVariable("AMBREL_SCREENSHOT_DIR");
    // An empty result means the variable is unset, and then no folder is made.
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

MOClient *companyClient(ManagedObjectContext &context, const QString &name)
{
    // The client comes from INClientController and is then marked as a company under `name`.
    MOClient *client = INClientController(context).createDefaultClient(NumberTearing::TearNext);
    client->setCompany(name);
    client->setIsCompany(true);
    return client;
}

WorkbenchFixture::WorkbenchFixture()
    : m_defaults(std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat))
    , m_fileSystem(m_dir.filePath(QStringLiteral("Trash")))
    , m_backupManager(m_defaults, m_fileSystem)
    , m_controller(m_center, &m_defaults)
{
    m_defaults.setValue(QStringLiteral("DEVICE-A"), QString::fromLatin1(SPUniqueIDGenerator::kDeviceIDKey));
    QDir().mkpath(backups());
    m_backupManager.setDefaultBackupPath(backups());
    // Alerts, sheets and file dialogs reach the recording doubles owned by the fixture.
    m_interface.sheets = &m_sheets;
    m_interface.alerts = &m_alerts;
    m_interface.fileDialogs = &m_fileDialogs;
}

WorkbenchFixture::~WorkbenchFixture()
{
    settle();
}

INApplicationServices WorkbenchFixture::services()
{
    INApplicationServices services;
    services.defaults = &m_defaults;
    services.center = &m_center;
    services.documentController = &m_controller;
    services.backupManager = &m_backupManager;
    services.fileSystem = &m_fileSystem;
    services.interface = &m_interface;
    services.desktop = &m_desktop;
    // Captures `this`: each call starts from the standard document services and swaps in the
    // fixture's backup manager, settings and file system.
    services.documentServices = [this] {
        INDocumentServices document = AmbrelDocumentServices::standard();
        document.backupManager = &m_backupManager;
        document.defaults = &m_defaults;
        document.fileSystem = &m_fileSystem;
        return document;
    };
    return services;
}

QString WorkbenchFixture::packagePath(const QString &name) const
{
    return m_dir.filePath(name + QStringLiteral(".ambreldb3"));
}

QString WorkbenchFixture::path(const QString &name) const
{
    return m_dir.filePath(name);
}

QString WorkbenchFixture::backups() const
{
    return m_dir.filePath(QStringLiteral("Backups"));
}

QStringList WorkbenchFixture::backupFiles() const
{
    // File names only, sorted by name.
    return QDir(backups()).entryList(QDir::Files, QDir::Name);
}

void WorkbenchFixture::makeDatabase(const QString &packagePath, const QString &company)
{
    QVariantMap preferences { { INDBDefaultContent::kLocalesKey, QVariantList { QStringLiteral("de_DE") } } };
    // Every database gets the de_DE locale; a store owner is added only when a company is given.
    if (!company.isEmpty())
        preferences.insert(INDBDefaultContent::kStoreOwnerKey, QVariantMap { { QStringLiteral("company"), company } });
    INDBDefaultContent content { INDBDefaultContent::LayoutImporter() };
    Error error;
    // ASSERT_TRUE returns from this function on failure; the calling test carries on, already
    // marked as failed.
    ASSERT_TRUE(INDBCreator::createDatabaseAtPath(packagePath, preferences, services().documentServices(), &content,
                                                  m_controller, m_center, &error))
        << error.toString().toStdString();
}

QStringList WorkbenchFixture::storedValues(const QString &packagePath, const QString &entity, const QString &key)
{
    INPersistentDocument document(services().documentServices());
    Error error;
    if (!document.open(packagePath, &error)) {
        ADD_FAILURE() << error.toString().toStdString();
        return {};
    }
    QStringList values;
    for (ManagedObject *object : document.managedObjectContext()->executeFetchRequest(FetchRequest(entity)))
        values.append(object->valueForKey(key).toString());
    // Sorted so the result does not depend on the fetch order.
    std::sort(values.begin(), values.end());
    document.close();
    return values;
}

} // namespace WorkbenchTest
