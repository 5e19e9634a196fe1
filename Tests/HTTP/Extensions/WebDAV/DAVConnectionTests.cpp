/*
 * Serves a temporary share over loopback with DAVConnection and drives it with curl, checking
 * status codes and the files on disk after each WebDAV method. The fixture writes a.txt, b.txt and
 * sub/inner.txt inside the share and outside.txt beside it, so tests can also check that nothing
 * outside the share is read, written or deleted. SetUp builds a fresh tree and server for each
 * test, and TearDown stops the server before the temporary directory is removed with the fixture.
 */
#include "HTTP/Core/HTTPServer.h"
#include "HTTP/Extensions/WebDAV/DAVConnection.h"

#include "HTTP/HTTPTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace HTTPTest;

namespace {

class DAVConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(outer.isValid());
        // The share is a subfolder of the temporary directory, so its parent can hold files the
        // server must never reach.
        root = outer.filePath(QStringLiteral("share"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/sub")));
        write(QStringLiteral("a.txt"), "alpha");
        write(QStringLiteral("b.txt"), "beta!");
        write(QStringLiteral("sub/inner.txt"), "inner");
        // Relative to the share this lands in outer, beyond the document root.
        write(QStringLiteral("../outside.txt"), "keep me");
        server = HTTPServer::create();
        // Every accepted socket becomes a DAVConnection, so every request goes through its WebDAV
        // handling.
        server->setConnectionFactory([](std::shared_ptr<EventSocket> socket, HTTPConfig config) -> std::shared_ptr<HTTPConnection> {
            return std::make_shared<DAVConnection>(std::move(socket), std::move(config));
        });
        server->setDocumentRoot(root);
        server->setInterface(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(server->start());
        // The port is read only after start, so the base URL is built last.
        base = QStringLiteral("http://127.0.0.1:%1").arg(server->listeningPort());
    }

    void TearDown() override { server->stop(); }

    // An ASSERT inside this void helper ends only the helper on failure; the calling test goes on.
    void write(const QString &name, const QByteArray &data)
    {
        QFile file(QDir(root).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QByteArray read(const QString &name) const
    {
        QFile file(QDir(root).filePath(name));
        // A missing or unreadable file reads as empty, which tests then compare like any content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // curl with the method and extra arguments; the whole answer, head included.
    QByteArray curl(const QString &method, const QString &path, const QStringList &extra = {})
    {
        // -s hides progress output and -i puts the response head before the body, which statusOf
        // and headerOf rely on.
        QStringList arguments {QStringLiteral("-s"), QStringLiteral("-i"), QStringLiteral("-X"), method};
        arguments += extra;
        arguments.append(base + path);
        return run(QStringLiteral("curl"), arguments).output;
    }

    QTemporaryDir outer;
    QString root;
    QString base;
    std::shared_ptr<HTTPServer> server;
};

} // namespace

TEST_F(DAVConnectionTest, Options_AdvertisesClassesByClient)
{
    // Class 2 is announced only when the user agent is WebDAVFS; any other client sees class 1.
    EXPECT_EQ(headerOf(curl(QStringLiteral("OPTIONS"), QStringLiteral("/"), {QStringLiteral("-A"), QStringLiteral("WebDAVFS/3.0")}), "DAV"),
              QByteArray("1, 2"));
    EXPECT_EQ(headerOf(curl(QStringLiteral("OPTIONS"), QStringLiteral("/")), "DAV"), QByteArray("1"));
}

TEST_F(DAVConnectionTest, Propfind_DepthOneListsTheFolderAndItsEntries)
{
    const QByteArray listing = curl(QStringLiteral("PROPFIND"), QStringLiteral("/"), {QStringLiteral("-H"), QStringLiteral("Depth: 1")});
    EXPECT_EQ(statusOf(listing), 207);
    // Four responses: the root itself plus a.txt, b.txt and sub; outside.txt lies beyond the
    // share.
    EXPECT_EQ(listing.count("<D:response>"), 4);
    EXPECT_TRUE(listing.contains("<D:href>/sub</D:href><D:propstat><D:prop><D:resourcetype><D:collection/>"));
    // Both files hold five bytes.
    EXPECT_TRUE(listing.contains("<D:getcontentlength>5</D:getcontentlength>"));
    // Depth 1 stops at direct children, so sub's contents are not listed.
    EXPECT_FALSE(listing.contains("inner.txt"));
    // Infinite depth is answered with 404.
    EXPECT_EQ(statusOf(curl(QStringLiteral("PROPFIND"), QStringLiteral("/"), {QStringLiteral("-H"), QStringLiteral("Depth: infinity")})), 404);
    const QByteArray lengths = curl(QStringLiteral("PROPFIND"), QStringLiteral("/"),
                                    {QStringLiteral("-H"), QStringLiteral("Depth: 1"), QStringLiteral("--data"),
                                     QStringLiteral("<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><getcontentlength/></prop></propfind>")});
    // A body asking only for getcontentlength gets it for the two files alone, and unrequested
    // properties are left out.
    EXPECT_EQ(lengths.count("<D:getcontentlength>"), 2);
    EXPECT_FALSE(lengths.contains("resourcetype"));
}

TEST_F(DAVConnectionTest, Put_ReplacesAtomicallyAndRefusesRanges)
{
    // 201 when the file is created, 200 when the same path is then replaced.
    EXPECT_EQ(statusOf(curl(QStringLiteral("PUT"), QStringLiteral("/new.txt"), {QStringLiteral("--data-binary"), QStringLiteral("fresh")})), 201);
    EXPECT_EQ(read(QStringLiteral("new.txt")), QByteArray("fresh"));
    EXPECT_EQ(statusOf(curl(QStringLiteral("PUT"), QStringLiteral("/new.txt"), {QStringLiteral("--data-binary"), QStringLiteral("again")})), 200);
    EXPECT_EQ(read(QStringLiteral("new.txt")), QByteArray("again"));
    // A partial PUT with Content-Range is refused with 400 and leaves the file as it was.
    EXPECT_EQ(statusOf(curl(QStringLiteral("PUT"), QStringLiteral("/a.txt"),
                            {QStringLiteral("-H"), QStringLiteral("Content-Range: bytes 0-1/5"), QStringLiteral("--data-binary"), QStringLiteral("xx")})),
              400);
    EXPECT_EQ(read(QStringLiteral("a.txt")), QByteArray("alpha"));
    // A body past the in-memory size goes through a temporary file.
    QTemporaryDir upload;
    const QString bigPath = upload.filePath(QStringLiteral("big.bin"));
    // 3 MiB of one byte with a single 'q' at 12345, so a chunk written in the wrong place changes
    // the content, not only its length.
    QByteArray big(3 * 1024 * 1024, 'z');
    big[12345] = 'q';
    QFile bigFile(bigPath);
    ASSERT_TRUE(bigFile.open(QIODevice::WriteOnly));
    bigFile.write(big);
    bigFile.close();
    EXPECT_EQ(statusOf(curl(QStringLiteral("PUT"), QStringLiteral("/big.bin"), {QStringLiteral("--data-binary"), QLatin1Char('@') + bigPath})), 201);
    // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure does not print both 3 MiB buffers.
    EXPECT_TRUE(read(QStringLiteral("big.bin")) == big);
    // Nothing lands outside the share.
    EXPECT_EQ(statusOf(curl(QStringLiteral("PUT"), QStringLiteral("/%2e%2e/outside.txt"), {QStringLiteral("--data-binary"), QStringLiteral("evil")})), 404);
    EXPECT_EQ(read(QStringLiteral("../outside.txt")), QByteArray("keep me"));
}

TEST_F(DAVConnectionTest, Delete_NeverTheRoot)
{
    // The root cannot be deleted, and its files survive the attempt.
    EXPECT_EQ(statusOf(curl(QStringLiteral("DELETE"), QStringLiteral("/"))), 403);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/a.txt")));
    // A path that resolves to the root is refused the same way.
    EXPECT_EQ(statusOf(curl(QStringLiteral("DELETE"), QStringLiteral("/sub/.."))), 403);
    EXPECT_EQ(statusOf(curl(QStringLiteral("DELETE"), QStringLiteral("/a.txt"))), 200);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a.txt")));
    // Deleting what is already gone answers 204 rather than an error.
    EXPECT_EQ(statusOf(curl(QStringLiteral("DELETE"), QStringLiteral("/a.txt"))), 204);
    // A folder is deleted together with its contents.
    EXPECT_EQ(statusOf(curl(QStringLiteral("DELETE"), QStringLiteral("/sub"))), 200);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/sub")));
    EXPECT_TRUE(QFileInfo::exists(outer.filePath(QStringLiteral("outside.txt"))));
}

TEST_F(DAVConnectionTest, MkcolMoveAndCopy)
{
    // MKCOL needs an existing parent: 409 while /missing is absent.
    EXPECT_EQ(statusOf(curl(QStringLiteral("MKCOL"), QStringLiteral("/missing/child"))), 409);
    EXPECT_EQ(statusOf(curl(QStringLiteral("MKCOL"), QStringLiteral("/made"))), 200);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/made")).isDir());
    const QString host = base.mid(7);
    auto destination = [&](const QString &path) {
        return QStringList{QStringLiteral("-H"), QStringLiteral("Destination: http://%1%2").arg(host, path)};
    };
    EXPECT_EQ(statusOf(curl(QStringLiteral("MOVE"), QStringLiteral("/a.txt"), destination(QStringLiteral("/made/a2.txt")))), 201);
    EXPECT_EQ(read(QStringLiteral("made/a2.txt")), QByteArray("alpha"));
    // COPY with Depth: 1 is answered with 404.
    EXPECT_EQ(statusOf(curl(QStringLiteral("COPY"), QStringLiteral("/b.txt"), destination(QStringLiteral("/b2.txt")) + QStringList{QStringLiteral("-H"), QStringLiteral("Depth: 1")})), 404);
    // Depth: infinity copies the folder with its contents.
    EXPECT_EQ(statusOf(curl(QStringLiteral("COPY"), QStringLiteral("/sub"), destination(QStringLiteral("/sub2")) + QStringList{QStringLiteral("-H"), QStringLiteral("Depth: infinity")})), 201);
    EXPECT_EQ(read(QStringLiteral("sub2/inner.txt")), QByteArray("inner"));
    // Nothing is overwritten unasked, and no destination leaves the share.
    EXPECT_EQ(statusOf(curl(QStringLiteral("MOVE"), QStringLiteral("/b.txt"), destination(QStringLiteral("/sub2/inner.txt")))), 412);
    EXPECT_EQ(read(QStringLiteral("sub2/inner.txt")), QByteArray("inner"));
    // A destination climbing above the share gets 404 and nothing appears in outer.
    EXPECT_EQ(statusOf(curl(QStringLiteral("MOVE"), QStringLiteral("/b.txt"), destination(QStringLiteral("/../stolen.txt")))), 404);
    EXPECT_FALSE(QFileInfo::exists(outer.filePath(QStringLiteral("stolen.txt"))));
    // b.txt stays in place after both refused moves.
    EXPECT_EQ(read(QStringLiteral("b.txt")), QByteArray("beta!"));
}

TEST_F(DAVConnectionTest, LockAndUnlock)
{
    const QString shared = QStringLiteral("<?xml version=\"1.0\"?><lockinfo xmlns=\"DAV:\"><lockscope><shared/></lockscope>"
                                          "<locktype><write/></locktype></lockinfo>");
    // Only exclusive write locks are granted; a shared one gets 403.
    EXPECT_EQ(statusOf(curl(QStringLiteral("LOCK"), QStringLiteral("/a.txt"), {QStringLiteral("-H"), QStringLiteral("Depth: 0"), QStringLiteral("--data"), shared})), 403);
    const QString exclusive = QStringLiteral("<?xml version=\"1.0\"?><lockinfo xmlns=\"DAV:\"><lockscope><exclusive/></lockscope>"
                                             "<locktype><write/></locktype><owner><href>me</href></owner></lockinfo>");
    // Locking a path that does not exist creates the file, and the answer carries a urn:uuid lock
    // token and echoes the owner back.
    const QByteArray granted = curl(QStringLiteral("LOCK"), QStringLiteral("/locked.txt"),
                                    {QStringLiteral("-H"), QStringLiteral("Depth: 0"), QStringLiteral("--data"), exclusive});
    EXPECT_EQ(statusOf(granted), 200);
    EXPECT_TRUE(granted.contains("<D:locktoken><D:href>urn:uuid:"));
    EXPECT_TRUE(granted.contains("<D:owner><D:href>me</D:href></D:owner>"));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/locked.txt")));
    // UNLOCK without a Lock-Token header gets 400; with one it gets 204.
    EXPECT_EQ(statusOf(curl(QStringLiteral("UNLOCK"), QStringLiteral("/locked.txt"))), 400);
    EXPECT_EQ(statusOf(curl(QStringLiteral("UNLOCK"), QStringLiteral("/locked.txt"), {QStringLiteral("-H"), QStringLiteral("Lock-Token: <urn:uuid:x>")})), 204);
}
