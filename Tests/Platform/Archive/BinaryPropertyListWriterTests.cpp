/*
 * Checks that BinaryPropertyListWriter writes, byte for byte, what libplist writes for the same
 * tree. Each case is written, reparsed by libplist, written again by libplist, compared, and read
 * back through PropertyList::fromData. A size beyond what is compared is only read back. Values a
 * property list cannot hold must be refused with an empty result and a message naming the reason.
 */
#include "Platform/Archive/BinaryPropertyListWriter.h"

#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/PropertyList.h"

#include <QDateTime>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <limits>

namespace {

// libplist's own binary form of what it reads from `bytes`: equal bytes mean both writers lay the same
// tree out the same way (files written before and after read the same everywhere).
QByteArray writtenByLibplist(const QByteArray &bytes)
{
    // A parse failure leaves root null and gives empty bytes, which can never equal the writer's
    // nonempty output.
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return {};
    char *out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    plist_free(root);
    // Copies libplist's buffer into the result before releasing it, so the returned bytes own
    // their memory.
    QByteArray result(out, qsizetype(length));
    free(out);
    return result;
}

// Gives count distinct consecutive integers. numbers(300, 1000) is 1000..1299: 300 values plus the
// array exceed 255 objects, so two-byte references are needed.
QVariantList numbers(int count, qint64 first)
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list.append(first + i);
    return list;
}

struct WriterCase
{
    const char *name;
    QVariant value;
};

TEST(BinaryPropertyListWriter, WritesTheBytesLibplistWrites_ForEveryKindAndWidth)
{
    // Binary property lists store lengths up to 14 in the marker itself, so this text forces a
    // separate length field. The integer cases sit on each side of the 1-, 2-, 4- and 8-byte
    // boundaries.
    const QString longText = QStringLiteral("a text longer than fourteen characters");
    const std::vector<WriterCase> cases = {
        { "empty dictionary", QVariantMap() },
        { "empty array", QVariantList() },
        { "empty text and data", QVariantList { QString(QLatin1String("")), QByteArray("") } },
        { "integers at each width",
          QVariantList { 0, 0xFF, 0x100, 0xFFFF, 0x10000, qint64(0xFFFFFFFF), qint64(0x100000000), -1,
                         std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max() } },
        { "reals as float and double", QVariantList { 0.5, 0.1, -2.0, 1e300, 3.25f } },
        { "booleans", QVariantList { true, false, true } },
        { "dates", QVariantList { QDateTime(QDate(2014, 8, 3), QTime(14, 16, 15), Qt::UTC),
                                  QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC) } },
        { "texts: ASCII, long, UTF-16",
          QVariantList { QStringLiteral("short"), longText, QStringLiteral("Grüße, 東京"), longText + QStringLiteral("€") } },
        { "data short and long", QVariantList { QByteArray("\x00\x01", 2), QByteArray(40, 'x') } },
        { "repeated values written once",
          QVariantList { QStringLiteral("same"), QStringLiteral("same"), 7, 7, 7.5, 7.5, QByteArray("d"), QByteArray("d") } },
        { "a key equal to a value, and a value equal to a key",
          QVariantMap { { QStringLiteral("name"), QStringLiteral("name") }, { QStringLiteral("other"), QStringLiteral("name") } } },
        { "nested", QVariantMap { { QStringLiteral("list"), QVariantList { QVariantMap { { QStringLiteral("a"), 1 } }, QVariantList { 2 } } },
                                  { QStringLiteral("map"), QVariantMap { { QStringLiteral("b"), QVariantList() } } } } },
        { "more than 15 elements and 255 objects: two-byte references", numbers(300, 1000) },
        { "offsets beyond 65535: wider offsets", QVariantList { QByteArray(70000, 'y'), QStringLiteral("after") } },
        { "uids of each width",
          QVariantList { QVariant::fromValue(PropertyList::Uid { 0 }), QVariant::fromValue(PropertyList::Uid { 300 }),
                         QVariant::fromValue(PropertyList::Uid { 70000 }), QVariant::fromValue(PropertyList::Uid { 300 }) } },
    };
    for (const WriterCase &test : cases) {
        QString message;
        const QByteArray bytes = BinaryPropertyListWriter::write(test.value, PropertyList::kMaxDepth, &message);
        // An ASSERT returns from the whole test, so cases after a refused one are not run.
        ASSERT_FALSE(bytes.isEmpty()) << test.name << ": " << message.toStdString();
        const QByteArray expected = writtenByLibplist(bytes);
        // Size and the hex of the first and last 200 bytes come first, so a mismatch shows where
        // the layout differs. The header objects sit at the start, and the offset table and
        // 32-byte trailer at the end.
        EXPECT_EQ(bytes.size(), expected.size()) << test.name;
        EXPECT_EQ(bytes.left(200).toHex().toStdString(), expected.left(200).toHex().toStdString()) << test.name;
        EXPECT_EQ(bytes.right(200).toHex().toStdString(), expected.right(200).toHex().toStdString()) << test.name;
        EXPECT_TRUE(bytes == expected) << test.name;
        // Reading back must give the value that was written, not just bytes libplist agrees with.
        EXPECT_EQ(PropertyList::fromData(bytes), test.value) << test.name;
    }
}

TEST(BinaryPropertyListWriter, AKeyedArchive_IsWhatLibplistWrites)
{
    QVariantMap values;
    // Forty nested maps give a keyed archive with enough objects to use the shared-value and
    // reference paths of a real archive.
    for (int i = 0; i < 40; ++i)
        values.insert(QStringLiteral("id%1").arg(i), QVariantMap { { QStringLiteral("n"), i }, { QStringLiteral("t"), QStringLiteral("x") } });
    Error error;
    const QByteArray archive = KeyedArchiver::archivedData(QVariant(values), &error);
    ASSERT_FALSE(archive.isEmpty()) << error.toString().toStdString();
    EXPECT_EQ(archive, writtenByLibplist(archive));
}

// More objects than two-byte references reach; read back by libplist (its writer is too slow to compare
// at this size: that is why this writer exists).
TEST(BinaryPropertyListWriter, ThreeByteReferences_ReadBackAsWritten)
{
    // 70000 distinct values plus the array exceed 65535 objects. Starting at 1 << 20 keeps them
    // from colliding with other numbers.
    const QVariantList many = numbers(70000, 1 << 20);
    QString message;
    const QByteArray bytes = BinaryPropertyListWriter::write(many, PropertyList::kMaxDepth, &message);
    ASSERT_FALSE(bytes.isEmpty()) << message.toStdString();
    // The binary trailer is the last 32 bytes, and its byte 7 holds the object reference width,
    // which must be 3 here.
    EXPECT_EQ(bytes.at(bytes.size() - 32 + 7), char(3)) << "reference width";
    EXPECT_EQ(PropertyList::fromData(bytes), QVariant(many));
}

TEST(BinaryPropertyListWriter, ValuesNoPropertyListHolds_AreRefusedWithTheReason)
{
    // The loop wraps five more lists around the first, giving six levels. The writer is called
    // with a depth limit of 4, so only this case breaks that limit.
    QVariant deep = QVariantList { 1 };
    for (int i = 0; i < 5; ++i)
        deep = QVariantList { deep };
    const std::vector<std::pair<QVariant, QString>> cases = {
        { QVariantList { QVariant() }, QStringLiteral("An empty value") },
        { QVariantList { QVariant::fromValue(static_cast<void *>(nullptr)) }, QStringLiteral("cannot be stored") },
        { QVariantMap { { QStringLiteral("a"), QString::fromUtf16(u"nul\0inside", 10) } }, QStringLiteral("NUL") },
        { QVariantMap { { QString::fromUtf16(u"k\0ey", 4), 1 } }, QStringLiteral("NUL") },
        { QVariant(std::numeric_limits<quint64>::max()), QStringLiteral("too large") },
        { QVariant(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC)), QStringLiteral("outside the range") },
        { QVariant(QDateTime()), QStringLiteral("invalid date") },
        { deep, QStringLiteral("nested too deeply") },
    };
    for (const auto &[value, reason] : cases) {
        QString message;
        // Each case must give empty bytes and a message containing its listed reason text.
        EXPECT_TRUE(BinaryPropertyListWriter::write(value, 4, &message).isEmpty()) << reason.toStdString();
        EXPECT_TRUE(message.contains(reason)) << message.toStdString();
    }
}

} // namespace
