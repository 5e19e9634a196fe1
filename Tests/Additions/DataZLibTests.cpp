/*
 * Tests the gzip and zlib compressors and their inflaters. It checks round trips at several sizes,
 * including either side of 16384 bytes, and how each inflater treats the other wrapper. It also
 * checks empty input, truncated or corrupted streams, and the output size cap that makes inflation
 * give up. sample builds repeatable text of random numbers, so every run compresses the same data.
 */
#include "Additions/DataZLib.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace DataZLib;

namespace {

QByteArray sample(qsizetype size)
{
    QByteArray data;
    data.reserve(size);
    QRandomGenerator random(42);
    // The fixed seed makes the data the same on every run.
    while (data.size() < size) // compressible but not trivial
        data += QByteArray::number(random.bounded(1000)) + (random.bounded(4) == 0 ? "\n" : " ");
    data.truncate(size);
    return data;
}

} // namespace

TEST(DataZLib, RoundTrips_BothWrappersAndSizes)
{
    for (const qsizetype size : {qsizetype(1), qsizetype(100), qsizetype(16384), qsizetype(16385), qsizetype(300000)}) {
        const QByteArray data = sample(size);
        const auto gzip = gzipDeflate(data);
        const auto zlib = zlibDeflate(data);
        ASSERT_TRUE(gzip && zlib) << size;
        EXPECT_EQ(gzip->left(2), QByteArray("\x1f\x8b", 2));
        EXPECT_EQ(gzipInflate(*gzip), data) << size;
        // gzipInflate also accepts zlib-wrapped input, while zlibInflate refuses gzip.
        EXPECT_EQ(gzipInflate(*zlib), data) << size; // either wrapper
        EXPECT_EQ(zlibInflate(*zlib), data) << size;
        EXPECT_FALSE(zlibInflate(*gzip)) << size; // wrong wrapper
    }
    // Incompressible data grows the output buffer past its first chunk.
    QByteArray noise(100000, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    EXPECT_EQ(gzipInflate(*gzipDeflate(noise)), noise);
}

TEST(DataZLib, EmptyData_ComesBackUnchanged)
{
    // Empty input comes back as an empty array, not as a failed, empty optional.
    EXPECT_EQ(gzipDeflate(QByteArray()), QByteArray());
    EXPECT_EQ(zlibDeflate(QByteArray()), QByteArray());
    EXPECT_EQ(gzipInflate(QByteArray()), QByteArray());
    EXPECT_EQ(zlibInflate(QByteArray()), QByteArray());
}

TEST(DataZLib, TruncatedOrDamagedInput_IsRefused)
{
    const QByteArray data = sample(50000);
    const QByteArray gzip = *gzipDeflate(data);
    const QByteArray zlib = *zlibDeflate(data);
    // Every cut, from one byte up to one short of the whole, fails rather than returning partial
    // data.
    for (const qsizetype keep : {qsizetype(1), qsizetype(10), gzip.size() / 2, gzip.size() - 1})
        EXPECT_FALSE(gzipInflate(gzip.left(keep))) << keep;
    EXPECT_FALSE(zlibInflate(zlib.left(zlib.size() - 4))); // the checksum is missing
    QByteArray damaged = zlib;
    // Flipping bits in the middle breaks the stream or its checksum, so inflation fails.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    EXPECT_FALSE(zlibInflate(damaged));
    EXPECT_FALSE(gzipInflate(QByteArray("not compressed at all")));
}

TEST(DataZLib, HostileInput_StopsAtTheSizeCap)
{
    // 64 MB of zeros squeeze into about 64 KB; a cap of 1 MB refuses it without inflating it all.
    const QByteArray bomb = *gzipDeflate(QByteArray(64 * 1024 * 1024, '\0'));
    EXPECT_LT(bomb.size(), 100 * 1024);
    EXPECT_FALSE(gzipInflate(bomb, 1024 * 1024));
    // Exactly at the cap is still fine.
    const QByteArray data = sample(1000);
    // The cap is inclusive: 1000 bytes inflate under a cap of 1000 but fail under 999.
    EXPECT_EQ(zlibInflate(*zlibDeflate(data), 1000), data);
    EXPECT_FALSE(zlibInflate(*zlibDeflate(data), 999));
}
