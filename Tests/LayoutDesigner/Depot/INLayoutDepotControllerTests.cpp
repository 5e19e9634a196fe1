/*
 * Drives INLayoutDepotController against a loopback HTTP server built here: DepotServer answers
 * each request from a table of paths, RecordingDelegate keeps what the controller hands back, and
 * the Depot fixture wires both to a controller whose depot page is kPage. Each test loads the page
 * or follows a link, waits on the controller's pageLoaded or downloadFinished signal, then checks
 * the marks for owned layouts, the package the delegate received, or the errors presented. The
 * last test runs the installing sheet with an INLayoutDepotInstaller made of lambdas and follows
 * its installs, its reloaded page and its failures.
 */
#include "LayoutDesigner/Depot/INLayoutDepotController.h"

#include "Additions/DataZLib.h"
#include "Layout/Document/ILLayout.h"
#include "Platform/Archive/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A small HTTP/1.0 server on loopback: each path answers with its type and body; others with 404.
class DepotServer
{
public:
    // The Content-Type header value and the body sent back for one path.
    struct Answer
    {
        QByteArray type;
        QByteArray body;
    };

    DepotServer()
    {
        // With no port given the server takes any free loopback port, and url() reads it back, so
        // no test depends on a fixed port.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The socket is the context of both connections, so they end with it, and
                // deleteLater frees it once the peer disconnects.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(*socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // A second call for the same path replaces the earlier answer.
    void serve(const QByteArray &path, const QByteArray &type, const QByteArray &body) { m_answers[path] = { type, body }; }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    // Every path asked for, in order, including those answered with 404; a test reads it to prove
    // a link was never fetched.
    QList<QByteArray> requested;

private:
    void answer(QTcpSocket &socket)
    {
        const QByteArray head = socket.readAll();
        // A read that does not yet hold the blank line ending the head gets no answer.
        if (!head.contains("\r\n\r\n"))
            return;
        // The second space-separated word of the request line: "GET /files/Classic.zlayouts
        // HTTP/1.1" gives "/files/Classic.zlayouts".
        const QByteArray path = head.split(' ').value(1);
        requested.append(path);
        const auto found = m_answers.find(path);
        QByteArray reply;
        if (found == m_answers.end()) {
            reply = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        } else {
            reply = "HTTP/1.0 200 OK\r\nContent-Type: " + found->type + "\r\nContent-Length: "
                + QByteArray::number(found->body.size()) + "\r\n\r\n" + found->body;
        }
        socket.write(reply);
        // One reply per connection; the closing connection together with Content-Length marks
        // where the body ends.
        socket.disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
};

class RecordingDelegate : public INLayoutDepotDownloadDelegate
{
public:
    // Returned as the set of layout sources the controller treats as already owned and marks on
    // the page.
    QSet<QString> existingLayoutSources() override { return owned; }
    void layoutDepotDidDownloadPackage(const std::optional<VQPackage> &package, const QUrl &url) override
    {
        // An empty optional is recorded too, so a download that yielded no package still counts as
        // one call.
        packages.append(package);
        urls.append(url);
    }
    void layoutDepotDidFail(const Error &error) override { errors.append(error); }

    QSet<QString> owned;
    QList<std::optional<VQPackage>> packages;
    QList<QUrl> urls;
    QList<Error> errors;
};

// Two links carry class layout_link and one does not; the marking test relies on that third link
// to show that only layout links get a mark.
const QByteArray kPage = "<html><body><h1>Layouts</h1>"
                         "<p><a class=\"layout_link\" href=\"/files/Classic.zlayouts\">Classic</a></p>"
                         "<p><a class=\"layout_link\" href=\"/files/Modern.zlayouts\">Modern</a></p>"
                         "<p><a href=\"/about.html\">About</a></p></body></html>";

// Builds the bytes of a package: a binary property list of file name to contents, zlib-deflated;
// the dereference assumes the deflate succeeds.
QByteArray packageWith(const QVariantMap &files)
{
    return *DataZLib::zlibDeflate(PropertyList::toData(files, PropertyList::Format::Binary));
}

// Members are destroyed in reverse order, so the controller goes before the delegate and the
// server it points at.
struct Depot
{
    Depot()
    {
        server.serve("/dl/ambrel/layouts2/", "text/html; charset=utf-8", kPage);
        controller.setDepotURL(server.url(QStringLiteral("/dl/ambrel/layouts2/")));
        controller.setDownloadDelegate(&delegate);
        controller.setErrorPresenter([this](const Error &error) { presented.append(error); });
    }
    bool loadPage()
    {
        // The spy must exist before the call; wait counts only emissions after it starts and
        // returns false after 10 s without one.
        QSignalSpy loaded(&controller, &INLayoutDepotController::pageLoaded);
        controller.loadPage();
        return loaded.wait(10000);
    }
    bool follow(const QString &link)
    {
        QSignalSpy finished(&controller, &INLayoutDepotController::downloadFinished);
        controller.followLink(QUrl(link));
        return finished.wait(10000);
    }

    DepotServer server;
    RecordingDelegate delegate;
    INLayoutDepotController controller;
    QList<Error> presented;
};

TEST(INLayoutDepotController, Page_ShowsWithTheOwnedLayoutsMarked)
{
    Depot depot;
    // The about page is owned as well, yet the count of marks below is 1, because its link lacks
    // the layout_link class.
    depot.delegate.owned = { QStringLiteral("/files/Modern.zlayouts"), QStringLiteral("/about.html") };
    ASSERT_TRUE(depot.loadPage());

    // The static marker is checked on kPage directly for its exact markup; the shown page is only
    // checked for holding a mark.
    const QString marked = INLayoutDepotController::markingExistingLayouts(QString::fromUtf8(kPage), depot.delegate.owned);
    EXPECT_EQ(marked.count(QStringLiteral("class=\"owned\"")), 1);
    EXPECT_TRUE(marked.contains(QStringLiteral("Modern<span class=\"owned\"> \u2713</span></a>")));
    EXPECT_TRUE(depot.controller.shownHtml().contains(QStringLiteral("\u2713")));
    EXPECT_TRUE(depot.presented.isEmpty());
}

TEST(INLayoutDepotController, LayoutLink_DownloadsAndOpensThePackage)
{
    Depot depot;
    depot.server.serve("/files/Classic.zlayouts", "application/octet-stream",
                       packageWith({ { QStringLiteral("Data.plist"), QByteArray("layout") } }));
    ASSERT_TRUE(depot.loadPage());

    // The relative link reaches the loopback server, so it is resolved against the depot's
    // address.
    ASSERT_TRUE(depot.follow(QStringLiteral("/files/Classic.zlayouts")));
    ASSERT_EQ(depot.delegate.packages.size(), 1);
    ASSERT_TRUE(depot.delegate.packages[0]);
    EXPECT_EQ(depot.delegate.packages[0]->files().value(QStringLiteral("Data.plist")), "layout");
    EXPECT_EQ(depot.delegate.urls[0].path(), QStringLiteral("/files/Classic.zlayouts"));
    // Saved in a private folder, not under a name in the shared temporary folder.
    const QFileInfo saved(depot.delegate.packages[0]->path());
    EXPECT_EQ(saved.fileName(), INLayoutDepotController::kDownloadFileName);
    EXPECT_NE(saved.dir().path(), QDir::tempPath());
    // The folder of the saved download grants no read, write or execute right to others.
    EXPECT_EQ(QFileInfo(saved.dir().path()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther), 0);
}

TEST(INLayoutDepotController, HostilePackage_ReachesTheDelegateAsNothing)
{
    Depot depot;
    depot.server.serve("/files/Evil.zlayouts", "application/octet-stream",
                       packageWith({ { QStringLiteral("../../.bashrc"), QByteArray("rm -rf ~") } }));
    // An empty body sent as plain text, which cannot open as a package.
    depot.server.serve("/files/Empty.zlayouts", "text/plain", QByteArray());

    ASSERT_TRUE(depot.follow(QStringLiteral("/files/Evil.zlayouts")));
    ASSERT_TRUE(depot.follow(QStringLiteral("/files/Empty.zlayouts")));
    ASSERT_EQ(depot.delegate.packages.size(), 2);
    // Both downloads still finish and reach the delegate, each as an empty optional.
    EXPECT_FALSE(depot.delegate.packages[0]);
    EXPECT_FALSE(depot.delegate.packages[1]);
}

TEST(INLayoutDepotController, LinkToAWebPage_IsNotDownloaded)
{
    Depot depot;
    depot.server.serve("/about.html", "text/html", "<html>About us</html>");
    ASSERT_TRUE(depot.follow(QStringLiteral("/about.html")));
    // A web page ends the download with neither a package nor an error reported.
    EXPECT_TRUE(depot.delegate.packages.isEmpty());
    EXPECT_TRUE(depot.delegate.errors.isEmpty());
}

TEST(INLayoutDepotController, SecondLinkWhileDownloading_IsIgnored)
{
    Depot depot;
    depot.server.serve("/files/Classic.zlayouts", "application/octet-stream",
                       packageWith({ { QStringLiteral("Data.plist"), QByteArray("layout") } }));
    depot.controller.followLink(QUrl(QStringLiteral("/files/Classic.zlayouts")));
    // The download is still under way right after the call, which is what makes the second link
    // arrive mid-download.
    EXPECT_TRUE(depot.controller.isDownloading());
    depot.controller.followLink(QUrl(QStringLiteral("/files/Modern.zlayouts")));
    // Created after both calls; this works only because the download completes later in the event
    // loop.
    QSignalSpy finished(&depot.controller, &INLayoutDepotController::downloadFinished);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(depot.server.requested.contains("/files/Modern.zlayouts"));
    EXPECT_EQ(depot.delegate.packages.size(), 1);
}

TEST(INLayoutDepotController, LinkToALocalFile_IsNotFollowed)
{
    Depot depot;
    depot.controller.followLink(QUrl(QStringLiteral("file:///etc/passwd")));
    // A file link starts no download at all.
    EXPECT_FALSE(depot.controller.isDownloading());
}

TEST(INLayoutDepotController, UnreachableDepot_PresentsTheError)
{
    Depot depot;
    // A loopback port where the test expects nothing to listen, so the page load fails.
    depot.controller.setDepotURL(QUrl(QStringLiteral("http://127.0.0.1:1/dl/ambrel/layouts2/")));
    QSignalSpy loaded(&depot.controller, &INLayoutDepotController::pageLoaded);
    depot.controller.loadPage();
    // Polls up to 100 times 50 ms, about 5 s, stopping at the first presented error.
    for (int i = 0; i < 100 && depot.presented.isEmpty(); ++i)
        QTest::qWait(50);
    EXPECT_EQ(depot.presented.size(), 1);
    // A failed load presents exactly one error and never emits pageLoaded.
    EXPECT_EQ(loaded.size(), 0);
}

// The files of a real layout package, as a download holds them.
QVariantMap defaultLayoutFiles()
{
    // Reads the shipped Default layout, writes it out as a folder and collects each top-level
    // file's name and bytes; any failure returns an empty map, which the test asserts against.
    QVariantMap files;
    // The temporary folder is removed on return, after its files have been read into the map.
    QTemporaryDir folder;
    Error error;
    const auto layout = ILLayout::readFromURL(QStringLiteral(":/Layouts/Default.alayout"), &error);
    const QString package = folder.filePath(QStringLiteral("Default.alayout"));
    if (!layout || !layout->writeToURL(package, &error))
        return files;
    for (const QString &name : QDir(package).entryList(QDir::Files)) {
        QFile file(QDir(package).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

// The sheet as the layouts pane runs it: each download unpacked into a folder of its own, named after
// the download, a layout the installer has (by the address it came from) marked on the page, a package
// that is none reported as a failure.
TEST(INLayoutDepotController, InstallingSheet_UnpacksEachDownloadForTheInstaller)
{
    DepotServer server;
    server.serve("/dl/ambrel/layouts2/", "text/html; charset=utf-8", kPage);
    const QVariantMap files = defaultLayoutFiles();
    ASSERT_FALSE(files.isEmpty());
    server.serve("/files/Classic.zlayouts", "application/octet-stream", packageWith(files));
    // A package whose only name climbs out of its folder, so it is refused and reaches the
    // installer's fail instead of install.
    server.serve("/files/Modern.zlayouts", "application/octet-stream",
                 packageWith({ { QStringLiteral("../Data.plist"), QByteArray("x") } }));

    QSet<QString> owned;
    QStringList installedNames;
    QList<QUrl> sources;
    QList<Error> failures;
    INLayoutDepotInstaller installer;
    installer.existingLayoutSources = [&owned] { return owned; };
    installer.install = [&](const QString &folder, const QUrl &source) {
        // The folder takes its name from the download: "Classic.zlayouts" yields
        // "Classic.alayout".
        installedNames.append(QFileInfo(folder).fileName());
        sources.append(source);
        Error error;
        EXPECT_NE(ILLayout::readFromURL(folder, &error), nullptr) << error.toString().toStdString();
        QStringList unpacked = QDir(folder).entryList(QDir::Files);
        unpacked.sort();
        EXPECT_EQ(unpacked, QStringList(files.keys()));
        // The full address is stored, so the next page load marks Classic from then on.
        owned.insert(source.toString());
    };
    installer.fail = [&failures](const Error &error) { failures.append(error); };

    QWidget window;
    const QUrl depot = server.url(QStringLiteral("/dl/ambrel/layouts2/"));
    // A QPointer, so the sheet's deletion after close shows as null.
    QPointer<INLayoutDepotController> sheet = INLayoutDepotController::runInstallingSheet(&window, installer, depot);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(sheet->isVisible());
    // Set up after the sheet is returned, so its page must load asynchronously for the wait to see
    // it.
    QSignalSpy loaded(sheet.data(), &INLayoutDepotController::pageLoaded);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_FALSE(sheet->shownHtml().contains(QStringLiteral("\u2713")));

    QSignalSpy finished(sheet.data(), &INLayoutDepotController::downloadFinished);
    sheet->followLink(QUrl(QStringLiteral("/files/Classic.zlayouts")));
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(installedNames, QStringList { QStringLiteral("Classic.alayout") });
    EXPECT_EQ(sources.first(), server.url(QStringLiteral("/files/Classic.zlayouts")));
    EXPECT_TRUE(failures.isEmpty());
    // The page comes again with the layout just installed marked, though it links it by its path alone.
    ASSERT_TRUE(loaded.wait(10000));
    const QString shown = sheet->shownHtml();
    EXPECT_EQ(shown.count(QStringLiteral("\u2713")), 1);
    // The single mark stands after Classic and before Modern, so it belongs to Classic.
    EXPECT_LT(shown.indexOf(QStringLiteral("Classic")), shown.indexOf(QStringLiteral("\u2713")));
    EXPECT_GT(shown.indexOf(QStringLiteral("Modern")), shown.indexOf(QStringLiteral("\u2713")));

    // Only with AMBREL_SCREENSHOT_DIR set is a picture of the sheet saved there.
    const QString folder = qEnvironmentVariable("AMBREL_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        sheet->resize(720, 540);
        sheet->show();
        QTest::qWait(300);
        EXPECT_TRUE(sheet->grab().save(QDir(folder).filePath(QStringLiteral("LayoutDepot.png"))));
    }

    sheet->followLink(QUrl(QStringLiteral("/files/Modern.zlayouts")));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(installedNames.size(), 1);
    ASSERT_EQ(failures.size(), 1);
    // The failure's description names the download it came from.
    EXPECT_TRUE(failures.first().localizedDescription().contains(QStringLiteral("Modern.zlayouts")));

    sheet->close();
    // The sheet deletes itself on close through a posted deferred delete, which this call runs at
    // once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
}

} // namespace
