#include "Storage/Archive/ArchiveException.h"
#include "Storage/Archive/ArchiverErrors.h"
#include "Storage/Archive/INUnarchiver.h"
#include "Storage/StorageTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace StorageTest;

struct HostileArchive
{
    const char *name;
    std::vector<RawEntry> entries;
};

class INUnarchiverHostile : public ::testing::TestWithParam<HostileArchive>
{
};

TEST_P(INUnarchiverHostile, RefusesTheArchiveAndWritesNothingOutside)
{
    QTemporaryDir dir;
    const QString destination = dir.filePath("restore");
    QDir().mkpath(destination);
    const QString archivePath = dir.filePath("hostile.tgz");
    std::vector<RawEntry> entries = GetParam().entries;
    // Absolute paths aim at a place of the test's own.
    for (RawEntry &entry : entries)
        entry.path.replace("@ROOT@", QFile::encodeName(dir.path()));
    writeRawArchive(archivePath, entries);

    Error error;
    EXPECT_FALSE(INUnarchiver::unarchiveContentsOfPath(archivePath, destination, &error));
    EXPECT_EQ(error.domain(), ArchiverErrors::kDomain);
    EXPECT_TRUE(error.localizedDescription().contains("cannot be restored"))
        << error.localizedDescription().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil-through-link")));
    for (const QString &path : treeOf(destination))
        EXPECT_FALSE(QFileInfo(destination + '/' + path).isSymLink()) << path.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Entries, INUnarchiverHostile,
    ::testing::Values(HostileArchive { "AbsolutePath", { { 'f', "@ROOT@/evil", "x" } } },
                      HostileArchive { "DotDot", { { 'f', "../evil", "x" } } },
                      HostileArchive { "DotDotInside", { { 'd', "a", {} }, { 'f', "a/../../evil", "x" } } },
                      HostileArchive { "SymlinkOut",
                                       { { 'l', "link", "@ROOT@" }, { 'f', "link/evil-through-link", "x" } } },
                      HostileArchive { "SymlinkAlone", { { 'l', "Ambrel.db", "/etc/passwd" } } },
                      HostileArchive { "HardLink", { { 'f', "a", "x" }, { 'h', "b", "a" } } },
                      HostileArchive { "Fifo", { { 'p', "pipe", {} } } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(INUnarchiver, OtherFormatsAndPlainTar_AreReadTheSameWay)
{
    for (const bool zip : { false, true }) {
        QTemporaryDir dir;
        const QString archivePath = dir.filePath(zip ? "plain.zip" : "plain.tar");
        writeRawArchive(archivePath,
                        { { 'd', "./", {} },
                          { 'd', "Layouts", {} },
                          { 'f', "Layouts/a.txt", "hello" },
                          { 'f', "Ambrel.db", "db" } },
                        /*gzip=*/false, zip);
        Error error;
        ASSERT_TRUE(INUnarchiver::unarchiveContentsOfPath(archivePath, dir.filePath("out"), &error))
            << error.toString().toStdString();
        EXPECT_EQ(treeOf(dir.filePath("out")), (QStringList { "Ambrel.db", "Layouts", "Layouts/a.txt" }));
        EXPECT_EQ(readFile(dir.filePath("out/Layouts/a.txt")), "hello");
    }
}

TEST(INUnarchiver, DamagedArchive_GivesArchiveError)
{
    QTemporaryDir dir;
    const QString archivePath = dir.filePath("whole.tgz");
    writeRawArchive(archivePath,
                    { { 'f', "a", incompressibleBytes(40000) }, { 'f', "b", incompressibleBytes(40000) } });
    QByteArray bytes = readFile(archivePath);
    writeFile(dir.filePath("cut.tgz"), bytes.left(bytes.size() / 2));
    writeFile(dir.filePath("garbage.tgz"), incompressibleBytes(5000));

    for (const char *name : { "cut.tgz", "garbage.tgz" }) {
        Error error;
        EXPECT_FALSE(INUnarchiver::unarchiveContentsOfPath(dir.filePath(name), dir.filePath("out"), &error)) << name;
        EXPECT_EQ(error.domain(), ArchiverErrors::kDomain) << name;
        EXPECT_FALSE(error.localizedDescription().isEmpty()) << name;
    }
}

TEST(INUnarchiver, MissingArchive_RaisesOnOpenAndFailsTheExtraction)
{
    QTemporaryDir dir;
    EXPECT_THROW(INUnarchiver(dir.filePath("none.tgz")), ArchiveException);
    Error error;
    EXPECT_FALSE(INUnarchiver::unarchiveContentsOfPath(dir.filePath("none.tgz"), dir.filePath("out"), &error));
    EXPECT_EQ(error.domain(), ArchiverErrors::kDomain);
}
