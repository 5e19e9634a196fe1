// The real application under a virtual X server, driven as a user would with the keyboard: the start
// window, the new-database wizard, quitting, starting again and finding the database reopened, a
// second launch handed to the running one, and a backup restored over the database. Its own X server,
// session bus and home folder.
#include "Workbench/WorkbenchTestSupport.h"

#include "Model/AmbrelModel.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Workbench/EndToEnd/TopLevelWindowEvents.h"

#include <algorithm>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <functional>
#include <iostream>
#include <memory>

namespace {

// The application under the sanitizers takes its time to start and to make a database.
constexpr int kWindowTimeoutMilliseconds = 90000;
constexpr int kExitTimeoutMilliseconds = 90000;

class AmbrelEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *tool : { "Xvfb", "xdotool", "dbus-daemon" })
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty())
                << tool << " is in tools/debian-packages.txt";
        // Without -noreset the server resets each time its last client leaves (the application quitting,
        // each xdotool run while none is connected), and drops a client that connected before it noticed:
        // on a loaded machine, an application started again could not open the display.
        m_xvfb.start("Xvfb", { "-displayfd", "1", "-noreset", "-screen", "0", "1280x800x24", "-nolisten", "tcp" });
        ASSERT_TRUE(m_xvfb.waitForStarted(10000) && m_xvfb.waitForReadyRead(20000));
        m_display = ":" + QString::fromUtf8(m_xvfb.readLine()).trimmed();
        m_bus.start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
        ASSERT_TRUE(m_bus.waitForStarted(10000) && m_bus.waitForReadyRead(10000));
        const QString busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();

        m_environment = QProcessEnvironment::systemEnvironment();
        for (const char *variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
            const QString folder = m_home.filePath(QString::fromLatin1(variable));
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            m_environment.insert(QString::fromLatin1(variable), folder);
        }
        // The application's temporary files (a restore unpacks the backup there) stay in the test's
        // folder: a run that fails and kills the application leaves nothing behind in the shared one.
        const QString temporary = m_home.filePath(QStringLiteral("TMPDIR"));
        QDir().mkpath(temporary);
        m_environment.insert("TMPDIR", temporary);
        m_environment.insert("DISPLAY", m_display);
        m_environment.insert("QT_QPA_PLATFORM", "xcb");
        m_environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        m_environment.insert("ASAN_OPTIONS", "detect_leaks=0");
        m_environment.remove("XDG_DATA_DIRS");
    }

    void TearDown() override
    {
        if (m_application.state() != QProcess::NotRunning) {
            m_application.kill();
            m_application.waitForFinished(10000);
        }
        for (QProcess *process : { &m_bus, &m_xvfb }) {
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
        }
    }

    void startApplication(QProcess &process, const QStringList &arguments = {})
    {
        process.setProcessEnvironment(m_environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(AMBREL_BINARY), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    QString xdotool(const QStringList &arguments, int timeout = 20000)
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", m_display);
        tool.setProcessEnvironment(environment);
        tool.start("xdotool", arguments);
        if (!tool.waitForFinished(timeout)) {
            tool.kill();
            tool.waitForFinished();
            return {};
        }
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    // The id of the visible window whose title is exactly `title` (other than `other`), once it shows;
    // empty on time-out.
    QString waitForWindow(const QString &title, const QString &other = {})
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kWindowTimeoutMilliseconds) {
            QStringList found
                = xdotool({ "search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(title) + "$" })
                      .split('\n', Qt::SkipEmptyParts);
            found.removeAll(other);
            if (!found.isEmpty())
                return found.last();
            if (m_application.state() == QProcess::NotRunning)
                return {};
            QThread::msleep(200);
        }
        // What showed instead tells a slow machine's miss from a wrong turn.
        QStringList titles;
        for (const QString &id : xdotool({ "search", "--onlyvisible", "--name", "" }).split('\n', Qt::SkipEmptyParts))
            titles << '"' + xdotool({ "getwindowname", id }) + '"';
        std::cerr << "No window titled \"" << title.toStdString() << "\" showed; visible: "
                  << titles.join(", ").toStdString() << '\n';
        return {};
    }

    void keys(const QString &window, const QStringList &keys)
    {
        xdotool({ "windowfocus", "--sync", window });
        xdotool(QStringList { "key", "--delay", "150", "--clearmodifiers" } + keys);
    }

    // Opens a menu with `opener` and, once its pop-up shows, walks it with `walk`: keys sent before the
    // pop-up is mapped go to the window instead, which a loaded machine makes likely.
    void chooseFromMenu(const QString &window, const QString &opener, const QStringList &walk)
    {
        const QString pid = QString::number(m_application.processId());
        const auto shown = [&] {
            return xdotool({ "search", "--onlyvisible", "--pid", pid, "" }).split('\n', Qt::SkipEmptyParts);
        };
        const QStringList before = shown();
        keys(window, { opener });
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kWindowTimeoutMilliseconds) {
            const QStringList now = shown();
            if (std::any_of(now.begin(), now.end(), [&](const QString &id) { return !before.contains(id); }))
                break;
            QThread::msleep(100);
        }
        xdotool(QStringList { "key", "--delay", "150" } + walk);
    }

    void type(const QString &window, const QString &text)
    {
        xdotool({ "windowfocus", "--sync", window });
        xdotool({ "type", "--delay", "30", text });
    }

    QString settingsText() const
    {
        QFile settings(m_home.filePath("XDG_CONFIG_HOME/morvanta/Ambrel.conf"));
        return settings.open(QIODevice::ReadOnly) ? QString::fromUtf8(settings.readAll()) : QString();
    }

    // Starts the application and makes a new database in the wizard at `package`; the id of the
    // database's window, empty when something on the way did not show.
    QString startWithNewDatabase(const QString &package)
    {
        startApplication(m_application);
        const QString start = waitForWindow("Welcome to Ambrel");
        EXPECT_FALSE(start.isEmpty()) << "the start window did not show";
        if (start.isEmpty())
            return {};
        keys(start, { "ctrl+n" });
        const QString wizard = waitForWindow("New Database");
        EXPECT_FALSE(wizard.isEmpty()) << "the wizard did not show";
        if (wizard.isEmpty())
            return {};
        type(wizard, "Endtoend Shop");
        // Next through the pages to the currencies, then Finish.
        keys(wizard, { "Return", "Return", "Return", "Return", "Return" });
        const QString savePanel = waitForWindow("Save New Database");
        EXPECT_FALSE(savePanel.isEmpty()) << "the save panel did not show";
        if (savePanel.isEmpty())
            return {};
        keys(savePanel, { "ctrl+a" });
        type(savePanel, package);
        keys(savePanel, { "Return" });
        const QString database = waitForWindow("Ambrel - Endtoend Shop");
        EXPECT_FALSE(database.isEmpty()) << "the new database's window did not show";
        return database;
    }

    // Waits until `done` holds or the time is up; whether it held.
    static bool waitUntil(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < kWindowTimeoutMilliseconds)
            QThread::msleep(200);
        return done();
    }

    // The paths of the files under the home folder whose names match `pattern`.
    QStringList filesNamed(const QString &pattern) const
    {
        QStringList found;
        QDirIterator files(m_home.path(), { pattern }, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            found << files.next();
        return found;
    }

    QTemporaryDir m_home;
    QProcess m_xvfb;
    QProcess m_bus;
    QProcess m_application;
    QString m_display;
    QProcessEnvironment m_environment;
};

} // namespace

TEST_F(AmbrelEndToEnd, ANewDatabaseMadeInTheWizard_IsOpenAgainAfterQuittingAndStartingAndIsBackedUpAndRestored)
{
    const QString package = m_home.filePath("Endtoend.ambreldb3");
    const QString database = startWithNewDatabase(package);
    ASSERT_FALSE(database.isEmpty());
    EXPECT_TRUE(QFileInfo(package + "/Info.plist").isFile());

    keys(database, { "ctrl+q" });
    ASSERT_TRUE(m_application.waitForFinished(kExitTimeoutMilliseconds)) << "the application did not quit";
    EXPECT_EQ(m_application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_application.exitCode(), 0);
    EXPECT_TRUE(settingsText().contains(package)) << settingsText().toStdString();
    EXPECT_EQ(filesNamed("Autobackup-Endtoend-*.ambrel3backup").size(), 1);

    // Started again, the database is open and the start window is not needed.
    startApplication(m_application);
    const QString reopened = waitForWindow("Ambrel - Endtoend Shop");
    ASSERT_FALSE(reopened.isEmpty()) << "the database was not reopened";
    EXPECT_TRUE(xdotool({ "search", "--onlyvisible", "--name", "^Welcome to Ambrel$" }).isEmpty());

    // A second launch hands over to the running application, which shows its start window, and ends.
    QProcess second;
    startApplication(second);
    ASSERT_TRUE(second.waitForFinished(kExitTimeoutMilliseconds));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(m_application.state(), QProcess::Running);
    EXPECT_FALSE(waitForWindow("Welcome to Ambrel").isEmpty()) << "the start window did not show";

    // A backup made from the database's window, then restored over the database itself.
    keys(reopened, { "ctrl+shift+b" });
    const QString backupPanel = waitForWindow("Backup");
    ASSERT_FALSE(backupPanel.isEmpty()) << "the backup panel did not show";
    keys(backupPanel, { "Return" });
    QElapsedTimer timer;
    timer.start();
    while (filesNamed("Backup-Endtoend-*.ambrel3backup").isEmpty() && timer.elapsed() < kWindowTimeoutMilliseconds)
        QThread::msleep(200);
    const QStringList backups = filesNamed("Backup-Endtoend-*.ambrel3backup");
    ASSERT_EQ(backups.size(), 1) << "no backup was written";

    chooseFromMenu(reopened, "alt+f", { "Down", "Down", "Down", "Down", "Down", "Return" }); // File (past Save and Save As), Restore from Backup…
    const QString openPanel = waitForWindow("Open");
    ASSERT_FALSE(openPanel.isEmpty()) << "the restore's open panel did not show";
    type(openPanel, backups.first());
    keys(openPanel, { "Return" });
    const QString targetPanel = waitForWindow("Backup will be restored as a new database");
    ASSERT_FALSE(targetPanel.isEmpty()) << "the restore's save panel did not show";
    type(targetPanel, package);
    keys(targetPanel, { "Return" });
    const QString replace = waitForWindow("Backup will be restored as a new database", targetPanel);
    ASSERT_FALSE(replace.isEmpty()) << "replacing the database was not asked";
    keys(replace, { "alt+y" });
    // The alert that the restore succeeded, titled with the application's name, takes the focus as it
    // shows (a search does not find it without a window manager). The progress windows before it bear
    // the same title: the alert comes once the former database is in the Trash and the copy is done.
    // The copy writes the store, then the layouts (the package's information is written only when it
    // opens, after the alert): it is done once the package holds each layout the former one held.
    const QString trashed = m_home.filePath("XDG_DATA_HOME/Trash/files/Endtoend.ambreldb3");
    const auto layouts = [](const QString &folder) {
        return QDir(folder + "/Layouts").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    };
    timer.restart();
    while (!(QFileInfo(trashed).isDir() && !layouts(trashed).isEmpty() && layouts(package) == layouts(trashed))
           && timer.elapsed() < kWindowTimeoutMilliseconds)
        QThread::msleep(200);
    QThread::msleep(1000);
    QString alert;
    timer.restart();
    while (timer.elapsed() < kWindowTimeoutMilliseconds) {
        const QString focused = xdotool({ "getwindowfocus" });
        if (!focused.isEmpty() && xdotool({ "getwindowname", focused }) == "Ambrel") {
            alert = focused;
            break;
        }
        QThread::msleep(200);
    }
    ASSERT_FALSE(alert.isEmpty()) << "the restore's alert did not show";
    // A key that comes before the alert is ready for it is lost: it is pressed until the alert goes.
    for (int attempt = 0; attempt < 20 && xdotool({ "getwindowfocus" }) == alert; ++attempt) {
        QThread::msleep(300);
        xdotool({ "key", "--clearmodifiers", "Return" });
        QThread::msleep(700);
    }
    const QString reopenedAgain = waitForWindow("Ambrel - Endtoend Shop (Restored Copy)");
    ASSERT_FALSE(reopenedAgain.isEmpty()) << "the restored database did not open";
    EXPECT_TRUE(QFileInfo(trashed).isDir());
    // The user's backup and the one of the database it replaced.
    EXPECT_EQ(filesNamed("Backup-Endtoend-*.ambrel3backup").size(), 2);

    keys(reopenedAgain, { "ctrl+q" });
    ASSERT_TRUE(m_application.waitForFinished(kExitTimeoutMilliseconds));
    EXPECT_EQ(m_application.exitCode(), 0);
    // At the first quit, when the restore closed the database's window, and at this quit.
    EXPECT_EQ(filesNamed("Autobackup-Endtoend-*.ambrel3backup").size(), 3);
    // The backup unpacked for the restore went with it.
    EXPECT_EQ(QDir(m_home.filePath(QStringLiteral("TMPDIR"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

namespace {

// An XML file with a client and `count` invoices of one line each, numbered from R-00001.
QByteArray documentsFile(int count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<objects xmlns=\"urn:test\">\n"
                     "<client isCompany=\"true\" id=\"Client1\"><nr>K-1</nr><company>M\xC3\xBCller GmbH</company></client>\n";
    for (int number = 1; number <= count; ++number) {
        xml += QStringLiteral("<entry type=\"Invoice\" id=\"Entry%1\"><nr>R-%2</nr><client ref=\"Client1\"/><lines>"
                              "<lineItem><title>Work</title><quantity1>2</quantity1><price>10.50</price></lineItem>"
                              "</lines></entry>\n")
                   .arg(number + 1)
                   .arg(number, 5, 10, QLatin1Char('0'))
                   .toUtf8();
    }
    return xml + "</objects>\n";
}

// `count` invoices of one line each, numbered from R-00001, for the one client of the store at
// `storePath`, put in as objects with one save: the documents a file of them imports, made in a fraction
// of the import's time.
void addInvoices(const QString &storePath, int count)
{
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    Error error;
    ASSERT_TRUE(coordinator->addPersistentStore(storePath, &error)) << error.toString().toStdString();
    ManagedObjectContext context;
    context.setUndoManager(nullptr);
    context.setPersistentStoreCoordinator(coordinator);
    const QList<ManagedObject *> clients
        = context.executeFetchRequest(FetchRequest(QString::fromLatin1(MOClient::kEntityName)));
    ASSERT_EQ(clients.size(), 1);
    auto *client = static_cast<MOClient *>(clients.front());
    MOEntryType *invoice = MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), context);
    ASSERT_TRUE(invoice);
    MOCurrency *currency = MOCurrency::defaultLocale(context);
    for (int number = 1; number <= count; ++number) {
        auto *entry = context.insertNewObject<MOEntry>(QString::fromLatin1(MOEntry::kEntityName));
        entry->setEntryType(invoice);
        entry->setClient(client);
        entry->setCurrency(currency);
        entry->setNr(QStringLiteral("R-%1").arg(number, 5, 10, QLatin1Char('0')));
        auto *line = context.insertNewObject<MOLineItem>(QString::fromLatin1(MOLineItem::kEntityName));
        line->setType(MOLineItem::kItem);
        line->setTitle(QStringLiteral("Work"));
        line->setQuantity1(Decimal(2));
        line->setPrice(Decimal::fromString(QStringLiteral("10.50")));
        line->setEntry(entry);
    }
    ASSERT_TRUE(context.save(&error)) << error.toString().toStdString();
}

} // namespace

// The Database menu's XML commands in the real application: a long import stopped with Escape, a file
// of documents imported under the progress window, the database exported to a file that holds them
// alone; then, with many documents, Escape in the export's progress window stops it and no file is
// written.
TEST_F(AmbrelEndToEnd, XMLImportAndExport_FromTheDatabaseMenu_AndEscapeStopsEither)
{
    const QString package = m_home.filePath("Endtoend.ambreldb3");
    QString database = startWithNewDatabase(package);
    ASSERT_FALSE(database.isEmpty());
    constexpr int kDocuments = 120;
    const QString imported = m_home.filePath("Imported.xml");
    {
        QFile file(imported);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(documentsFile(kDocuments));
    }

    const auto shown = [this](const char *title) {
        return !xdotool({ "search", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(QLatin1String(title)) }).isEmpty();
    };
    // Database, then up from the first entry: Export to XML… is the last, Import from XML… above it.
    // `beforeAccepting` runs once the file's path is in the panel.
    const auto importFrom = [&](const QString &path, const std::function<void()> &beforeAccepting = [] {}) {
        chooseFromMenu(database, "alt+d", { "Up", "Up", "Return" });
        const QString openPanel = waitForWindow("Open");
        ASSERT_FALSE(openPanel.isEmpty()) << "the import's open panel did not show";
        type(openPanel, path);
        beforeAccepting();
        keys(openPanel, { "Return" });
    };
    // A long import stopped with Escape in its progress window (which took the focus as it showed)
    // leaves nothing behind.
    const QString cancelled = m_home.filePath("Cancelled.xml");
    {
        QFile file(cancelled);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(documentsFile(3000));
    }
    importFrom(cancelled);
    const QString importProgress = waitForWindow("Ambrel");
    ASSERT_FALSE(importProgress.isEmpty()) << "the import's progress window did not show";
    QThread::msleep(300);
    xdotool({ "key", "--clearmodifiers", "Escape" });
    ASSERT_TRUE(waitUntil([&] { return !shown("Ambrel"); })) << "the import did not stop";

    // The panel goes, the progress window shows while the import runs and goes once it has ended. The
    // import starts only after the panel has gone, and may be quick: the progress window is followed
    // from the server's notices, or a look between the two would take the import for ended.
    std::unique_ptr<TopLevelWindowEvents> windows;
    importFrom(imported, [&] { windows = std::make_unique<TopLevelWindowEvents>(m_display); });
    ASSERT_TRUE(windows && windows->isConnected());
    ASSERT_TRUE(waitUntil([&] { return windows->aWindowShowedAndWent() && !shown("Open") && !shown("Ambrel"); }))
        << "the import did not end";

    const auto exportTo = [&](const QString &path) {
        chooseFromMenu(database, "alt+d", { "Up", "Return" });
        const QString savePanel = waitForWindow("Save As");
        ASSERT_FALSE(savePanel.isEmpty()) << "the export's save panel did not show";
        keys(savePanel, { "ctrl+a" });
        type(savePanel, path);
        keys(savePanel, { "Return" });
    };
    const QString exported = m_home.filePath("Exported.xml");
    exportTo(exported);
    // Written through a temporary file: there once complete.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(exported).size() > 0 && !shown("Ambrel"); })) << "nothing was exported";
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_EQ(written.count("<entry "), kDocuments);
    EXPECT_TRUE(written.contains("<nr>R-00120</nr>"));
    EXPECT_EQ(written.count("<company>M\xC3\xBCller GmbH</company>"), 1);
    keys(database, { "ctrl+q" });
    ASSERT_TRUE(m_application.waitForFinished(kExitTimeoutMilliseconds)) << "the application did not quit";
    EXPECT_EQ(m_application.exitCode(), 0);

    // Enough documents that the export takes seconds, put straight into the closed database's store.
    QDirIterator stores(package, { "Ambrel.db" }, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(stores.hasNext());
    ASSERT_NO_FATAL_FAILURE(addInvoices(stores.next(), 20000));
    // Opened again at the start, as it was open at the last quit.
    startApplication(m_application);
    database = waitForWindow("Ambrel - Endtoend Shop");
    ASSERT_FALSE(database.isEmpty()) << "the database was not reopened";
    const QString stopped = m_home.filePath("Stopped.xml");
    exportTo(stopped);
    const QString progress = waitForWindow("Ambrel");
    ASSERT_FALSE(progress.isEmpty()) << "the export's progress window did not show";
    // The progress window took the focus as it showed. The key comes alone, as a user's would: with
    // no other event of the window system to wake the application up for it.
    QThread::msleep(300);
    xdotool({ "key", "--clearmodifiers", "Escape" });
    ASSERT_TRUE(waitUntil([&] { return !shown("Ambrel"); })) << "the export did not stop";
    EXPECT_FALSE(QFile::exists(stopped)) << "a stopped export leaves no file";
    EXPECT_TRUE(filesNamed("Stopped.xml*").isEmpty());
    EXPECT_EQ(m_application.state(), QProcess::Running);

    keys(database, { "ctrl+q" });
    ASSERT_TRUE(m_application.waitForFinished(kExitTimeoutMilliseconds)) << "the application did not quit";
    EXPECT_EQ(m_application.exitCode(), 0);
}
