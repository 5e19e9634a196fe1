/*
 * Checks that INUnarchiver::unarchiveContentsOfPath refuses hostile, damaged, missing, oversized
 * and bomb-like archives with an ArchiverErrors error. Each refusal must come before anything is
 * written outside or inside the destination, while plain tar and zip archives still unpack.
 * Archives are built with writeRawArchive from StorageTestSupport, or byte by byte with zlib for
 * the bomb and the damaged-gzip cases. Each test owns a QTemporaryDir, so hostile paths that try
 * to escape can be looked for beside the destination.
 */
#include "Storage/Archive/ArchiveException.h"
#include "Storage/Archive/ArchiverErrors.h"
#include "Storage/Archive/INUnarchiver.h"
#include "Storage/StorageTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace StorageTest;

// One parameter of the hostile suite; `name` becomes the test's suffix through the lambda of the
// instantiation below.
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
    // The destination exists before unpacking, so treeOf can list it afterwards even when nothing
    // was written.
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
    // Where three cases would land if followed: with the destination at dir/restore, "../evil" and
    // "a/../../evil" both resolve to dir/evil, and "@ROOT@/evil" names it directly.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil")));
    // The "link" entry points at the temporary directory, so writing "link/evil-through-link"
    // through it would create dir/evil-through-link.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("evil-through-link")));
    // No symbolic link may be left in the destination either, even one such as SymlinkAlone that
    // nothing is written through.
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
    // The same entries are written once as a tar and once as a zip, neither gzipped, and both must
    // give the same tree.
    for (const bool zip : { false, true }) {
        QTemporaryDir dir;
        const QString archivePath = dir.filePath(zip ? "plain.zip" : "plain.tar");
        // The "./" entry names the destination itself and adds nothing to the expected tree.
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
    // Incompressible contents keep the gzip stream about as long as the tar it holds, so halving
    // the file cuts the stream in the middle rather than in trailing zeros.
    writeRawArchive(archivePath,
                    { { 'f', "a", incompressibleBytes(40000) }, { 'f', "b", incompressibleBytes(40000) } });
    QByteArray bytes = readFile(archivePath);
    writeFile(dir.filePath("cut.tgz"), bytes.left(bytes.size() / 2));
    // Random bytes that are no gzip stream at all.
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
    // The constructor throws for a missing file, while the static function turns the same failure
    // into an Error.
    EXPECT_THROW(INUnarchiver(dir.filePath("none.tgz")), ArchiveException);
    Error error;
    EXPECT_FALSE(INUnarchiver::unarchiveContentsOfPath(dir.filePath("none.tgz"), dir.filePath("out"), &error));
    EXPECT_EQ(error.domain(), ArchiverErrors::kDomain);
}

namespace {

// One gzip member holding `data`; gzip readers take concatenated members as one stream. Level 0 stores
// the data as it is.
QByteArray gzipMember(const QByteArray &data, int level = Z_BEST_COMPRESSION)
{
    // Zero-initialised so that zlib uses its default allocators.
    z_stream stream {};
    // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of a zlib wrapper.
    deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case output size, which is what lets one deflate call with
    // Z_FINISH write the whole member.
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A ustar header of a regular file of `size` bytes (up to 8 GiB - 1, the eleven octal digits of ustar).
QByteArray ustarHeader(const QByteArray &name, qint64 size)
{
    // Zero-filled, so every field left unset reads as zero and every string is NUL-terminated.
    QByteArray header(512, '\0');
    auto put = [&](int at, const QByteArray &field) { header.replace(at, field.size(), field); };
    put(0, name);
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    // The size field holds eleven octal digits; for example, 4 GiB is 2^32 = 4·8^10, written as
    // "40000000000".
    put(124, QByteArray::number(size, 8).rightJustified(11, '0'));
    put(136, "00000000000");
    // The checksum is summed with its own field set to spaces, as ustar requires.
    put(148, "        ");
    header[156] = '0';
    // The explicit length of 8 keeps the NUL between "ustar" and the "00" version.
    put(257,
        QByteArray("ustar\0"
                   "00",
                   8));
    int sum = 0;
    for (const char byte : std::as_const(header))
        sum += uchar(byte);
    // The checksum is stored as six octal digits followed by a NUL and a space.
    put(148, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    return header;
}

} // namespace

// A few megabytes that would unpack two files of 4 GiB each: refused by the first header, before any
// of the gigabytes is inflated or written.
TEST(INUnarchiver, BombOfAFewMegabytes_IsRefusedWholeWithoutWritingAnything)
{
    QTemporaryDir dir;
    constexpr qint64 kEntryBytes = qint64(4) << 30;
    constexpr qint64 kZeroChunk = 1 << 20;
    // One mebibyte of zeros is compressed once and then appended over and over; gzip readers see
    // the concatenated members as one stream.
    const QByteArray zeros = gzipMember(QByteArray(kZeroChunk, '\0'));
    QByteArray bomb;
    for (const QByteArray &name : { QByteArray("Ambrel.db"), QByteArray("Layouts.db") }) {
        // Each header has its own member and declares 4 GiB, so a limit checked at the header can
        // refuse the entry before any of its data is inflated.
        bomb += gzipMember(ustarHeader(name, kEntryBytes));
        // 4 GiB / 1 MiB = 4096 copies of the zero member for each entry.
        for (qint64 written = 0; written < kEntryBytes; written += kZeroChunk)
            bomb += zeros;
    }
    // Two zero blocks of 512 bytes end the tar.
    bomb += gzipMember(QByteArray(1024, '\0'));
    ASSERT_LT(bomb.size(), 16 << 20);
    const QString archivePath = dir.filePath("bomb.tgz");
    writeFile(archivePath, bomb);

    const QString destination = dir.filePath("out");
    QDir().mkpath(destination);
    Error error;
    EXPECT_FALSE(INUnarchiver::unarchiveContentsOfPath(archivePath, destination, &error));
    EXPECT_EQ(error.domain(), ArchiverErrors::kDomain);
    // The message names the first entry, showing that the refusal came at its header.
    EXPECT_TRUE(error.localizedDescription().contains("Ambrel.db")) << error.toString().toStdString();
    EXPECT_TRUE(treeOf(destination).isEmpty());
}

TEST(INUnarchiver, ArchivePastABound_IsRefusedWholeWithoutWritingAnything)
{
    QTemporaryDir dir;
    const QString archivePath = dir.filePath("three.tgz");
    writeRawArchive(archivePath,
                    { { 'f', "a", QByteArray(1000, 'a') },
                      { 'f', "b", QByteArray(1000, 'b') },
                      { 'f', "c", QByteArray(1000, 'c') } });
    struct Case
    {
        const char *name;
        INUnarchiver::Limits limits;
        const char *says;
    };
    // The limits are, in order, total bytes, entry count and bytes per entry, and each case
    // undercuts the archive by one: 3000 bytes over 2500, 3 entries over 2, and 1000-byte entries
    // over 999.
    const Case cases[] = {
        { "total", { 2500, 100, 2000 }, "more than 2500 bytes" },
        { "entries", { 100000, 2, 2000 }, "more than 2 entries" },
        { "entry", { 100000, 100, 999 }, "larger than 999 bytes" },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString destination = dir.filePath(test.name);
        QDir().mkpath(destination);
        INUnarchiver::Summary summary;
        Error error;
        EXPECT_FALSE(INUnarchiver::unarchiveContentsOfPath(archivePath, destination, test.limits, &summary, &error));
        EXPECT_TRUE(error.localizedDescription().contains(test.says)) << error.toString().toStdString();
        EXPECT_TRUE(treeOf(destination).isEmpty());
    }
    INUnarchiver::Summary summary;
    Error error;
    // Limits exactly equal to the archive's 3000 bytes, 3 entries and 1000 bytes per entry pass,
    // so each bound allows its own value.
    ASSERT_TRUE(
        INUnarchiver::unarchiveContentsOfPath(archivePath, dir.filePath("fits"), { 3000, 3, 1000 }, &summary, &error))
        << error.toString().toStdString();
    EXPECT_EQ(summary.entries, 3);
    EXPECT_EQ(summary.bytes, 3000);
}

// libarchive reads gzip without checking its CRC-32 and length: each of these read as sound before.
TEST(INUnarchiver, GzipWhoseChecksumOrLengthIsWrong_IsRefusedWholeWithoutWritingAnything)
{
    QTemporaryDir dir;
    const QString soundPath = dir.filePath("sound.tgz");
    writeRawArchive(soundPath,
                    { { 'f', "Layouts/a.txt", QByteArray(20000, 'a') + "layout" }, { 'f', "Ambrel.db", "db" } });
    const QByteArray sound = readFile(soundPath);
    ASSERT_GT(sound.size(), 40);

    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // Where the gzip member ends: libarchive pads the last block with zeros after it.
    qsizetype end = 0;
    {
        z_stream stream {};
        inflateInit2(&stream, 16 + MAX_WBITS);
        QByteArray out(1 << 20, Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(sound.constData()));
        stream.avail_in = uInt(sound.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        ASSERT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
        end = qsizetype(stream.total_in);
        inflateEnd(&stream);
    }
    QByteArray crc = sound;
    // The gzip trailer is the CRC-32 and then the input length, four bytes each, so end - 8 is the
    // first CRC byte and end - 4 the first length byte.
    crc[end - 8] = char(crc[end - 8] ^ 0x01);
    QByteArray length = sound;
    length[end - 4] = char(length[end - 4] ^ 0x01);
    // A stored (uncompressed) member carries the data as it is, so a flipped byte changes a file's
    // contents and nothing but the checksum tells.
    QTemporaryDir plain;
    writeRawArchive(plain.filePath("p.tar"), { { 'f', "Layouts/a.txt", "layout" }, { 'f', "Ambrel.db", "db" } },
                    /*gzip=*/false);
    // Level 0 stores the tar as it is, so "layout" can be found and changed inside the gzip bytes,
    // and only the CRC reveals the change.
    QByteArray stored = gzipMember(readFile(plain.filePath("p.tar")), 0);
    const qsizetype at = stored.indexOf("layout");
    ASSERT_GT(at, 0);
    stored[at] = 'L';
    // "cut before the trailer" drops the length field, "trailing garbage" puts text where the
    // padding was, and "garbage in the padding" adds text after the padding.
    const Case cases[] = {
        { "crc", crc },
        { "length", length },
        { "stored data", stored },
        { "cut before the trailer", sound.left(end - 4) },
        { "trailing garbage", sound.left(end) + "garbage" },
        { "garbage in the padding", sound + "garbage" },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString archivePath = dir.filePath("damaged.tgz");
        // The archive and destination paths are reused for every case, so the leftovers of the
        // previous case are removed first.
        QFile::remove(archivePath);
        writeFile(archivePath, test.bytes);
        const QString destination = dir.filePath("out");
        QDir(destination).removeRecursively();
        QDir().mkpath(destination);
        Error error;
        EXPECT_FALSE(INUnarchiver::unarchiveContentsOfPath(archivePath, destination, &error));
        EXPECT_EQ(error.domain(), ArchiverErrors::kDomain);
        EXPECT_TRUE(treeOf(destination).isEmpty());
    }
    Error error;
    // The undamaged archive unpacks, so each refusal above comes from its damage alone.
    EXPECT_TRUE(INUnarchiver::unarchiveContentsOfPath(soundPath, dir.filePath("sound"), &error))
        << error.toString().toStdString();
}
