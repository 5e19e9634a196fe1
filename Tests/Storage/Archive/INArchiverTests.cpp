/*
 * Tests INArchiver, which writes files and folders into a gzip-compressed tar that readArchive or
 * INUnarchiver reads back. The tests cover entry naming and order, and a round trip of bytes
 * around kReadChunkSize. They also cover link handling, and failures from a full disk, an
 * unreadable file or a missing close. A FullDiskOutput wrapping FileArchiveOutput limits how many
 * bytes can be written, and after every failure the destination must hold no new file.
 */
#include "Storage/Archive/ArchiveException.h"
#include "Storage/Archive/INArchiver.h"
#include "Storage/Archive/INUnarchiver.h"
#include "Storage/StorageTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <archive.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace StorageTest;

namespace {

// Collects the entries' paths in archive order.
QStringList entryPaths(const std::vector<ArchivedEntry> &entries)
{
    QStringList paths;
    for (const ArchivedEntry &entry : entries)
        paths.append(entry.path);
    return paths;
}

} // namespace

TEST(INArchiver, FolderWithoutFolderName_EntriesStartWithItsNameFoldersFirst)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Layouts/Office.alayout/Data.plist"), "data");
    writeFile(dir.filePath("Layouts/Office.alayout/QuickLook/Preview.pdf"), "pdf");
    QDir().mkpath(dir.filePath("Layouts/Empty"));
    writeFile(dir.filePath("single.txt"), "one");

    const QString archivePath = dir.filePath("out.ambrel3backup");
    INArchiver archiver(archivePath);
    ASSERT_TRUE(archiver.addItemAtPath(dir.filePath("Layouts")));
    ASSERT_TRUE(archiver.addItemAtPath(dir.filePath("single.txt")));
    // A path with nothing there adds nothing and still succeeds.
    ASSERT_TRUE(archiver.addItemAtPath(dir.filePath("missing"))); // nothing there: nothing added
    ASSERT_TRUE(archiver.close());

    int filter = 0;
    int format = 0;
    const std::vector<ArchivedEntry> entries = readArchive(archivePath, &filter, &format);
    EXPECT_EQ(filter, ARCHIVE_FILTER_GZIP);
    EXPECT_EQ(format & ARCHIVE_FORMAT_BASE_MASK, ARCHIVE_FORMAT_TAR);
    const QStringList paths = entryPaths(entries);
    // Trace: Layouts, Office.alayout, Data.plist, QuickLook, Preview.pdf, Empty and single.txt
    // make 7 entries.
    ASSERT_EQ(paths.size(), 7) << paths.join(", ").toStdString();
    EXPECT_EQ(paths.first(), "Layouts");
    EXPECT_EQ(paths.last(), "single.txt");
    // Every folder comes before what it holds; every path is relative.
    for (int index = 0; index < paths.size(); ++index) {
        EXPECT_FALSE(paths[index].startsWith('/'));
        // Drops the last path component, so a top-level entry has no parent and is not checked.
        const QString parent = paths[index].section('/', 0, -2);
        if (!parent.isEmpty()) {
            EXPECT_LT(paths.indexOf(parent), index) << paths[index].toStdString();
        }
    }
    EXPECT_TRUE(paths.contains("Layouts/Empty"));
    EXPECT_TRUE(paths.contains("Layouts/Office.alayout/QuickLook/Preview.pdf"));
}

TEST(INArchiver, FolderName_PrefixesEveryEntry)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Client/x@Client/scan.pdf"), "scan");
    const QString archivePath = dir.filePath("out.tgz");
    INArchiver archiver(archivePath);
    // The folder name goes in front of the item's own name, so entries begin "Assets/Client".
    ASSERT_TRUE(archiver.addItemAtPath(dir.filePath("Client"), "Assets"));
    ASSERT_TRUE(archiver.close());
    EXPECT_EQ(entryPaths(readArchive(archivePath)),
              (QStringList { "Assets/Client", "Assets/Client/x@Client", "Assets/Client/x@Client/scan.pdf" }));
}

TEST(INArchiver, RoundTrip_KeepsBytesAndNamesAroundTheReadChunk)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("Assets");
    // Sizes around the 8192-byte read chunk, an empty file, a hidden file and a name beyond ASCII.
    const std::vector<std::pair<QString, qint64>> files { { "empty", 0 },
                                                          { "one", 1 },
                                                          { "chunk-less-one", INArchiver::kReadChunkSize - 1 },
                                                          { "chunk", INArchiver::kReadChunkSize },
                                                          { "chunk-plus-one", INArchiver::kReadChunkSize + 1 },
                                                          { ".hidden", 100 },
                                                          { "Rechnung-Ä€ü.pdf", 70000 } };
    // Each file is seeded with its own size, so no two files share content and a mix-up would
    // show.
    for (const auto &[name, size] : files)
        writeFile(source + "/Item/abc@Item/" + name, incompressibleBytes(size, quint32(size)));

    const QString archivePath = dir.filePath("out.ambrel3backup");
    INArchiver archiver(archivePath);
    ASSERT_TRUE(archiver.addItemAtPath(source));
    ASSERT_TRUE(archiver.close());

    const QString restored = dir.filePath("restored");
    Error error;
    ASSERT_TRUE(INUnarchiver::unarchiveContentsOfPath(archivePath, restored, &error)) << error.toString().toStdString();
    // The restored tree must match the source tree, including the empty file, the hidden file and
    // the non-ASCII name.
    EXPECT_EQ(treeOf(restored + "/Assets"), treeOf(source));
    for (const auto &[name, size] : files)
        EXPECT_EQ(readFile(restored + "/Assets/Item/abc@Item/" + name), incompressibleBytes(size, quint32(size)))
            << name.toStdString();
}

TEST(INArchiver, FolderLinkingBackIntoItself_IsLeftOutAndTheArchiveEnds)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Assets/a/file"), "x");
    // A link from inside the folder back to the folder itself.
    ASSERT_TRUE(QFile::link(dir.filePath("Assets"), dir.filePath("Assets/a/loop")));
    ASSERT_TRUE(QFile::link(dir.filePath("Assets/a/file"), dir.filePath("Assets/a/alias")));
    const QString archivePath = dir.filePath("out.tgz");
    INArchiver archiver(archivePath);
    ASSERT_TRUE(archiver.addItemAtPath(dir.filePath("Assets")));
    ASSERT_TRUE(archiver.close());
    const std::vector<ArchivedEntry> entries = readArchive(archivePath);
    const QStringList paths = entryPaths(entries);
    EXPECT_FALSE(paths.contains("Assets/a/loop"));
    // A link to a file is followed: the archive holds the file's bytes under the link's name.
    ASSERT_TRUE(paths.contains("Assets/a/alias"));
    // The alias entry holds the linked file's bytes under the alias's own name.
    EXPECT_EQ(entries[size_t(paths.indexOf("Assets/a/alias"))].data, "x");
}

TEST(INArchiver, FileThatCannotBeOpened_RaisesArchiveException)
{
    QTemporaryDir dir;
    // The destination folder does not exist, so construction throws instead of returning an
    // archiver.
    EXPECT_THROW(INArchiver(dir.filePath("no/such/folder/out.tgz")), ArchiveException);
}

// The disk fills up at different moments: at once, and after a good part of the archive.
class INArchiverFullDisk : public ::testing::TestWithParam<qint64>
{
};

TEST_P(INArchiverFullDisk, FailedWrite_FailsTheArchiveAndLeavesNoFile)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Assets/big.bin"), incompressibleBytes(300000));
    const QString archivePath = dir.filePath("Backups/out.ambrel3backup");
    QDir().mkpath(dir.filePath("Backups"));
    Error openError;
    // The parameter sets how many bytes can be written: 0 fails on the first write, and 150000
    // fails about halfway through 300000 incompressible bytes.
    auto output = std::make_unique<FullDiskOutput>(FileArchiveOutput::open(archivePath, &openError), GetParam());

    Error error;
    {
        INArchiver archiver(std::move(output));
        const bool added = archiver.addItemAtPath(dir.filePath("Assets"), {}, &error);
        // Close gets the error only when adding succeeded, so the first failure is the one
        // reported.
        const bool closed = archiver.close(added ? &error : nullptr);
        EXPECT_FALSE(added && closed);
    }
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(error.localizedDescription().contains("No space left on device"))
        << error.localizedDescription().toStdString();
    // The failed archive leaves no file behind in its folder.
    EXPECT_TRUE(treeOf(dir.filePath("Backups")).isEmpty()) << treeOf(dir.filePath("Backups")).join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Capacities, INArchiverFullDisk, ::testing::Values(0, 150000));

TEST(INArchiver, UnreadableFile_FailsTheArchiveAndLeavesNoFile)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Assets/readable"), "ok");
    writeFile(dir.filePath("Assets/secret"), "no");
    openUpPermissions(dir.path());
    ::chmod(QFile::encodeName(dir.filePath("Assets/secret")).constData(), 0);
    QDir().mkpath(dir.filePath("Backups"));
    ::chmod(QFile::encodeName(dir.filePath("Backups")).constData(), 0777);

    const QString archivePath = dir.filePath("Backups/out.ambrel3backup");
    Error error;
    bool done = true;
    {
        UnprivilegedFileAccess unprivileged;
        INArchiver archiver(archivePath);
        // Close runs only if adding succeeded; the error must name the file that could not be
        // read.
        done = archiver.addItemAtPath(dir.filePath("Assets"), {}, &error) && archiver.close(&error);
    }
    EXPECT_FALSE(done);
    EXPECT_TRUE(error.localizedDescription().contains("secret")) << error.localizedDescription().toStdString();
    EXPECT_TRUE(treeOf(dir.filePath("Backups")).isEmpty());
}

TEST(INArchiver, DestroyedWithoutClose_LeavesNoFile)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("file"), "x");
    {
        INArchiver archiver(dir.filePath("out.tgz"));
        ASSERT_TRUE(archiver.addItemAtPath(dir.filePath("file")));
    }
    // Without close, destruction removes the partial archive and leaves only the source file.
    EXPECT_EQ(treeOf(dir.path()), QStringList { "file" });
}

TEST(INArchiver, ExistingFileOfTheName_StaysWhenTheArchiveFails)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("out.tgz"), "an older backup");
    writeFile(dir.filePath("big"), incompressibleBytes(50000));
    {
        // Only 100 bytes fit, so 50000 incompressible bytes fail while a file of the same name
        // already exists.
        INArchiver archiver(std::make_unique<FullDiskOutput>(FileArchiveOutput::open(dir.filePath("out.tgz")), 100));
        EXPECT_FALSE(archiver.addItemAtPath(dir.filePath("big")) && archiver.close());
    }
    // The failed archive does not replace the older file of the same name.
    EXPECT_EQ(readFile(dir.filePath("out.tgz")), "an older backup");
}
