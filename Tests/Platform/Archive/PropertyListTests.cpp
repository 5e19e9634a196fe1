/*
 * Tests the property-list writer and reader in XML and binary form. Values go out through toData
 * or writeFile and come back through fromData or readFile, and the results are compared. Helpers
 * build a sample tree holding every storable kind and assemble small binary and XML documents by
 * hand, so damaged or borderline input can go straight to the reader. Every failure is checked
 * through the Error out-parameter, which must be set whenever the result is empty or invalid.
 */
#include "Platform/Archive/PropertyList.h"

#include "Platform/Archive/ArchiveTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QPointF>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Holds each storable kind once, mostly at its edges: both qint64 limits, text that needs escaping
// and has non-ASCII characters, a date before the 2001 reference date (so its seconds are
// negative), data with zero and 0xff bytes, and empty containers, text and data one level down.
QVariantMap samplePropertyTree()
{
    QVariantMap nested;
    nested.insert(QStringLiteral("empty list"), QVariantList());
    nested.insert(QStringLiteral("empty map"), QVariantMap());
    nested.insert(QStringLiteral("empty text"), QString(QLatin1String("")));
    nested.insert(QStringLiteral("empty data"), QByteArray(""));

    QVariantMap tree;
    tree.insert(QStringLiteral("text"), QStringLiteral("Grüße, 東京 & <tags> \"quoted\""));
    tree.insert(QStringLiteral("integer"), qint64(42));
    tree.insert(QStringLiteral("negative"), qint64(-7));
    tree.insert(QStringLiteral("largest"), std::numeric_limits<qint64>::max());
    tree.insert(QStringLiteral("smallest"), std::numeric_limits<qint64>::min());
    tree.insert(QStringLiteral("real"), 0.1);
    tree.insert(QStringLiteral("true"), true);
    tree.insert(QStringLiteral("false"), false);
    tree.insert(QStringLiteral("date"), QDateTime(QDate(2014, 8, 3), QTime(14, 16, 15), Qt::UTC));
    tree.insert(QStringLiteral("before 2001"), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
    // The explicit length of 10 keeps the leading zero byte and everything after it; without it
    // the array would end at the first NUL.
    tree.insert(QStringLiteral("data"), QByteArray("\x00\x01\xff binary", 10));
    tree.insert(QStringLiteral("list"), QVariantList { qint64(1), QStringLiteral("two"), QVariantList { 3.5 } });
    tree.insert(QStringLiteral("nested"), nested);
    return tree;
}

// A binary property list of one object, given as its marker and payload bytes.
QByteArray binaryOfOneObject(const QByteArray &object)
{
    QByteArray data = QByteArray("bplist00") + object;
    // The offset table starts right after the object, and its position goes into the trailer's
    // last field; because the header is eight bytes, the object itself sits at offset 8.
    const quint64 tableOffset = quint64(data.size());
    data.append(char(8)); // the object's offset
    // The trailer's final 32 bytes give one-byte offsets and one-byte object references, then
    // three 8-byte big-endian numbers: one object, top object 0 and the table's position.
    QByteArray trailer(6, '\0');
    trailer.append(char(0)).append(char(1)).append(char(1));
    for (const quint64 value : { quint64(1), quint64(0), tableOffset })
        for (int shift = 56; shift >= 0; shift -= 8)
            trailer.append(char((value >> shift) & 0xFF));
    return data + trailer;
}

// Emits the most significant byte first, whatever the host's byte order.
QByteArray bigEndian(quint64 value)
{
    QByteArray bytes;
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// Copies the double's bit pattern into an integer so that bigEndian writes its eight bytes in
// stored order, then puts the one-byte marker in front.
QByteArray binaryDate(double secondsSince2001)
{
    quint64 bits = 0;
    memcpy(&bits, &secondsSince2001, sizeof bits);
    return binaryOfOneObject(QByteArray(1, char(0x33)) + bigEndian(bits));
}

// The sixteen-byte payload goes high half first, so values that fit in 64 bits and values that do
// not can both be handed to the reader.
QByteArray binarySixteenByteInteger(quint64 high, quint64 low)
{
    return binaryOfOneObject(QByteArray(1, char(0x14)) + bigEndian(high) + bigEndian(low));
}

// Wraps one element in a bare plist root with no DOCTYPE, so each case exercises only the element
// inside.
QByteArray xmlOf(const char *element)
{
    return QByteArray("<?xml version=\"1.0\"?><plist>") + element + "</plist>";
}

// Each TEST_P below runs once per format listed in INSTANTIATE_TEST_SUITE_P.
class PropertyListFormats : public ::testing::TestWithParam<PropertyList::Format>
{
};

} // namespace

TEST_P(PropertyListFormats, RoundTrip_EveryKindComesBackEqual)
{
    const QVariantMap tree = samplePropertyTree();
    Error error;
    // An empty result means failure, so the error text is printed if the assertion fails.
    const QByteArray data = PropertyList::toData(tree, GetParam(), &error);
    ASSERT_FALSE(data.isEmpty()) << error.toString().toStdString();

    // fromData reports the format it detected through this out-parameter, which is checked against
    // the format that was written.
    PropertyList::Format format {};
    const QVariant back = PropertyList::fromData(data, &error, &format);
    ASSERT_TRUE(back.isValid()) << error.toString().toStdString();
    EXPECT_EQ(format, GetParam());
    EXPECT_EQ(back.toMap(), tree);
    // QVariant equality compares numbers by value, so the type is checked separately to prove the
    // integer comes back as qint64 rather than another integer type.
    EXPECT_EQ(back.toMap().value(QStringLiteral("integer")).metaType(), QMetaType::fromType<qint64>());
    // Equal QDateTimes can still differ in time spec, so UTC is checked on its own.
    EXPECT_EQ(back.toMap().value(QStringLiteral("date")).toDateTime().timeSpec(), Qt::UTC);
}

TEST_P(PropertyListFormats, WritableAliases_ComeBackAsTheirCanonicalKinds)
{
    QVariantHash hash;
    hash.insert(QStringLiteral("n"), 3);
    // Each input is a kind the writer accepts but reads back as another: a string list as a list,
    // a hash as a map, a float as a double, and quint32 and int as qint64.
    const QVariantList input { QStringList { QStringLiteral("a") }, hash, 2.5f, quint32(9) };
    const QVariant back = PropertyList::fromData(PropertyList::toData(input, GetParam()));
    const QVariantList expected { QVariantList { QStringLiteral("a") },
                                  QVariantMap { { QStringLiteral("n"), qint64(3) } }, 2.5, qint64(9) };
    // 2.5 is exact in float, so widening it to double gives exactly 2.5 and plain equality holds.
    EXPECT_EQ(back.toList(), expected);
}

INSTANTIATE_TEST_SUITE_P(PropertyList, PropertyListFormats,
                         ::testing::Values(PropertyList::Format::Xml, PropertyList::Format::Binary));

TEST(PropertyList, DateFractions_KeptInBinaryAndCutToSecondsInXml)
{
    // Binary stores dates as double seconds, so the 250 ms survive there; XML keeps whole seconds,
    // so that copy comes back 250 ms earlier.
    const QDateTime date(QDate(2014, 8, 3), QTime(14, 16, 15, 250), Qt::UTC);
    EXPECT_EQ(PropertyList::fromData(PropertyList::toData(date, PropertyList::Format::Binary)).toDateTime(), date);
    EXPECT_EQ(PropertyList::fromData(PropertyList::toData(date, PropertyList::Format::Xml)).toDateTime(),
              date.addMSecs(-250));
}

TEST(PropertyList, Uid_RoundTripsInBinary)
{
    // 300 is above 255, so unlike 5 it cannot be held in a single byte.
    const QVariantList input { QVariant::fromValue(PropertyList::Uid { 5 }),
                               QVariant::fromValue(PropertyList::Uid { 300 }) };
    const QVariant back = PropertyList::fromData(PropertyList::toData(input, PropertyList::Format::Binary));
    ASSERT_EQ(back.toList().size(), 2);
    EXPECT_EQ(back.toList().at(1).value<PropertyList::Uid>().value, 300u);
}

TEST(PropertyList, UnstorableValues_GiveAnErrorAndNoBytes)
{
    // Each name is printed when its case fails, and every value here has to be refused by the
    // binary writer.
    const struct
    {
        const char *name;
        QVariant value;
    } cases[] = {
        { "null", QVariant() },
        { "nullptr", QVariant::fromValue(nullptr) },
        { "point", QVariant(QPointF(1, 2)) },
        { "unsigned too large", QVariant(std::numeric_limits<quint64>::max()) },
        { "invalid date", QVariant(QDateTime()) },
        { "date after 2069", QVariant(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC)) },
        { "text with NUL", QVariant(QString(QChar(0))) },
        { "null inside a list", QVariant(QVariantList { qint64(1), QVariant() }) },
    };
    // Each case must fail completely, with empty bytes and a set error, even when only one member
    // deep in a list is unstorable.
    for (const auto &testCase : cases) {
        Error error;
        EXPECT_TRUE(PropertyList::toData(testCase.value, PropertyList::Format::Binary, &error).isEmpty())
            << testCase.name;
        EXPECT_FALSE(error.isNull()) << testCase.name;
    }
}

TEST(PropertyList, NestingDeeperThanTheLimit_IsRefusedOnWriting)
{
    QVariant value = qint64(1);
    // Wrapping kMaxDepth + 2 times leaves the integer that many arrays deep, past the limit
    // whether or not the innermost value counts as a level.
    for (int i = 0; i < PropertyList::kMaxDepth + 2; ++i)
        value = QVariantList { value };
    Error error;
    EXPECT_TRUE(PropertyList::toData(value, PropertyList::Format::Xml, &error).isEmpty());
    EXPECT_FALSE(error.isNull());
}

TEST(PropertyList, DamagedInput_GivesAnErrorNeverACrash)
{
    // Valid documents of each format, cut or altered below to produce damaged input.
    const QByteArray binary = PropertyList::toData(samplePropertyTree(), PropertyList::Format::Binary);
    const QByteArray xml = PropertyList::toData(samplePropertyTree(), PropertyList::Format::Xml);
    // The last eight bytes of a binary list hold the offset table's position, and this overwrites
    // their lowest byte.
    QByteArray badOffset = binary;
    badOffset[badOffset.size() - 1] = char(0xff); // offset table beyond the end

    // Values outside the readable range count as damage here. For example, 2^63 + 5 in the low
    // half with a zero high half is positive but above the qint64 maximum, and 2069-01-19T03:14:08
    // is one second past the last date accepted below.
    const struct
    {
        const char *name;
        QByteArray data;
    } cases[] = {
        { "empty", QByteArray() },
        { "garbage", QByteArray("not a property list at all") },
        { "binary header only", QByteArray("bplist00") },
        { "binary truncated", binary.left(binary.size() / 2) },
        { "binary without trailer", binary.left(binary.size() - 20) },
        { "binary offset table outside", badOffset },
        { "xml truncated", xml.left(xml.size() / 2) },
        { "xml unclosed array", QByteArray("<?xml version=\"1.0\"?><plist><array><string>a</string></plist>") },
        { "xml unknown element", QByteArray("<?xml version=\"1.0\"?><plist><banana/></plist>") },
        { "shared objects expanding to 2^40 values",
          ArchiveTestSupport::readFixture(QStringLiteral("expanding.bplist")) },
        { "array containing itself", ArchiveTestSupport::readFixture(QStringLiteral("self-containing.bplist")) },
        { "1000 nested arrays", ArchiveTestSupport::readFixture(QStringLiteral("deep.bplist")) },
        // Found by fuzzing: libplist aborts on reading a dictionary key that holds a NUL character.
        { "binary dictionary key with NUL",
          ArchiveTestSupport::readFixture(QStringLiteral("nul-in-dictionary-key.bplist")) },
        // Found by fuzzing: a text with a NUL was read, and whatever held it could never be saved again.
        { "binary text with NUL", binaryOfOneObject(QByteArray("\x53" "a\0b", 4)) },
        { "binary UTF-16 text with NUL", binaryOfOneObject(QByteArray("\x62" "\0a\0\0", 5)) },
        { "xml dictionary key with NUL reference",
          QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a&#0;b</key><string>x</string></dict></plist>") },
        { "xml dictionary key with hex NUL reference",
          QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a&#x000;</key><string>x</string></dict></plist>") },
        // libplist reads these as some other value (a date of 1932, a negative number, 0, empty data).
        { "binary date in 2100", binaryDate(3124137600.0) },
        { "binary date before 1932", binaryDate(-2200000000.0) },
        { "binary date NaN", binaryDate(std::numeric_limits<double>::quiet_NaN()) },
        { "binary integer 2^63 + 5", binarySixteenByteInteger(0, (quint64(1) << 63) + 5) },
        { "binary integer beyond 64 bits", binarySixteenByteInteger(1, 0) },
        { "xml date in 2100", xmlOf("<date>2100-01-01T00:00:00Z</date>") },
        { "xml date one second past 2069-01-19T03:14:07", xmlOf("<date>2069-01-19T03:14:08Z</date>") },
        { "xml date without time", xmlOf("<date>2014-08-03</date>") },
        { "xml date of words", xmlOf("<date>yesterday</date>") },
        { "xml integer 2^63", xmlOf("<integer>9223372036854775808</integer>") },
        { "xml integer below -2^63", xmlOf("<integer>-9223372036854775809</integer>") },
        { "xml integer of words", xmlOf("<integer>abc</integer>") },
        { "xml integer with exponent", xmlOf("<integer>1e3</integer>") },
        { "xml empty integer", xmlOf("<integer/>") },
        { "xml real of words", xmlOf("<real>abc</real>") },
        { "xml real with trailing text", xmlOf("<real>1.5x</real>") },
        { "xml empty real", xmlOf("<real></real>") },
        { "xml data that is not base64", xmlOf("<data>!!!!</data>") },
        { "xml data cut short", xmlOf("<data>AAE</data>") },
        { "xml with a NUL byte",
          QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a") + '\0'
              + "b</key><string>x</string></dict></plist>" },
    };
    for (const auto &testCase : cases) {
        Error error;
        // Both checks are needed: the result must be invalid, and the refusal must be reported
        // through the error.
        EXPECT_FALSE(PropertyList::fromData(testCase.data, &error).isValid()) << testCase.name;
        EXPECT_FALSE(error.isNull()) << testCase.name;
    }
}

TEST(PropertyList, ValuesWithOneClearMeaning_AreReadAsWritten)
{
    // Leading and trailing spaces, a plus sign and a 0x prefix are all accepted in XML integers. A
    // 16-byte binary integer is read when its high half only repeats the sign, as with all ones
    // above -5. The readable XML dates end 2^31 − 1 seconds after and begin 2^31 seconds before
    // 2001-01-01T00:00:00 UTC.
    const struct
    {
        const char *name;
        QByteArray data;
        QVariant expected;
    } cases[] = {
        { "xml integer with spaces", xmlOf("<integer> 42 </integer>"), qint64(42) },
        { "xml integer with plus", xmlOf("<integer>+7</integer>"), qint64(7) },
        { "xml hexadecimal integer", xmlOf("<integer>0x10</integer>"), qint64(16) },
        { "xml smallest integer", xmlOf("<integer>-9223372036854775808</integer>"),
          std::numeric_limits<qint64>::min() },
        { "xml real infinity", xmlOf("<real>+infinity</real>"), std::numeric_limits<double>::infinity() },
        { "xml real with exponent", xmlOf("<real>-2.5e-3</real>"), -0.0025 },
        { "xml last readable date", xmlOf("<date>2069-01-19T03:14:07Z</date>"),
          QDateTime(QDate(2069, 1, 19), QTime(3, 14, 7), Qt::UTC) },
        { "xml first readable date", xmlOf("<date>1932-12-13T20:45:52Z</date>"),
          QDateTime(QDate(1932, 12, 13), QTime(20, 45, 52), Qt::UTC) },
        { "xml data over lines", xmlOf("<data>\n\tAAEC\n\tAw==\n</data>"), QByteArray("\x00\x01\x02\x03", 4) },
        { "xml empty data", xmlOf("<data></data>"), QByteArray("") },
        { "binary 16-byte integer", binarySixteenByteInteger(0, 5), qint64(5) },
        { "binary 16-byte negative integer", binarySixteenByteInteger(~quint64(0), quint64(-5)), qint64(-5) },
        { "binary date in 2014", binaryDate(428767575.0), QDateTime(QDate(2014, 8, 3), QTime(14, 6, 15), Qt::UTC) },
    };
    for (const auto &testCase : cases) {
        Error error;
        // The error text is printed with the case name, so a wrongly refused case shows why.
        EXPECT_EQ(PropertyList::fromData(testCase.data, &error), testCase.expected)
            << testCase.name << ": " << error.toString().toStdString();
    }
}

TEST(PropertyList, SpecialReals_RoundTripThroughXml)
{
    // 5e-324 is the smallest positive subnormal double and 1e300 lies near the top of the range,
    // so both check that the XML text keeps full precision.
    const QVariantList reals { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               1e300, -0.0, 5e-324 };
    Error error;
    const QVariantList back
        = PropertyList::fromData(PropertyList::toData(reals, PropertyList::Format::Xml), &error).toList();
    EXPECT_EQ(back, reals) << error.toString().toStdString();
    // NaN never equals itself, so it is checked with std::isnan instead of inside the list
    // comparison.
    const QVariant nan = PropertyList::fromData(
        PropertyList::toData(std::numeric_limits<double>::quiet_NaN(), PropertyList::Format::Xml));
    EXPECT_TRUE(std::isnan(nan.toDouble()));
}

TEST(PropertyList, DeepXml_IsRefusedWithAnErrorWhileShallowEmptyElementsPass)
{
    // A million levels once overflowed the stack inside libplist.
    for (const int levels : { 1000, 1000000 }) {
        // Even the 1000-level document must be refused, so the XML depth limit lies below 1000
        // levels.
        QByteArray xml("<?xml version=\"1.0\"?><plist>");
        xml += QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels) + "</plist>";
        Error error;
        EXPECT_FALSE(PropertyList::fromData(xml, &error).isValid()) << levels;
        EXPECT_FALSE(error.isNull());
    }
    // 2000 pairs of empty elements give 4000 children, all at depth one: many elements pass as
    // long as they stay shallow, and both the <dict/> and the <array /> spellings are read.
    const QByteArray flat("<?xml version=\"1.0\"?><plist><array>" + QByteArray("<dict/><array />").repeated(2000)
                          + "</array></plist>");
    EXPECT_EQ(PropertyList::fromData(flat).toList().size(), 4000);
}

TEST(PropertyList, WriteFile_ReplacesAtomicallyAndKeepsTheOldFileOnFailure)
{
    QTemporaryDir dir;
    // Info.plist is written first, so the failing write that follows has an existing file to leave
    // intact.
    const QString path = dir.filePath(QStringLiteral("Info.plist"));
    Error error;
    ASSERT_TRUE(PropertyList::writeFile(QVariantMap { { QStringLiteral("Scope"), QStringLiteral("Entry") } }, path,
                                        PropertyList::Format::Xml, &error));
    EXPECT_EQ(PropertyList::readFile(path).toMap().value(QStringLiteral("Scope")), QStringLiteral("Entry"));

    // The null list member is unstorable, so this write fails and must not touch the file already
    // there.
    EXPECT_FALSE(PropertyList::writeFile(QVariantList { QVariant() }, path, PropertyList::Format::Xml, &error));
    // The failing path is reported in the error's user info under kFilePathKey.
    EXPECT_EQ(error.userInfo().value(Error::kFilePathKey).toString(), path);
    EXPECT_EQ(PropertyList::readFile(path).toMap().value(QStringLiteral("Scope")), QStringLiteral("Entry"));
    // Only the one file remains, so the failed write leaves no temporary file behind in the
    // folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("Info.plist") });
}

TEST(PropertyList, ReadFile_MissingOrUnwritableGivesAnErrorNamingThePath)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.plist"));
    Error error;
    EXPECT_FALSE(PropertyList::readFile(missing, &error).isValid());
    EXPECT_EQ(error.userInfo().value(Error::kFilePathKey).toString(), missing);

    const QString inMissingFolder = dir.filePath(QStringLiteral("no/such/folder/file.plist"));
    // Writing into a folder that does not exist fails, and the error names the full file path.
    EXPECT_FALSE(PropertyList::writeFile(qint64(1), inMissingFolder, PropertyList::Format::Binary, &error));
    EXPECT_EQ(error.userInfo().value(Error::kFilePathKey).toString(), inMissingFolder);
}

TEST(PropertyList, ReferenceDate_IsTheFirstSecondOf2001InUtc)
{
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(PropertyList::secondsSinceReferenceDate(reference), 0.0);
    // Negative seconds reach back before the reference date, so -0.5 gives 500 ms before
    // 2001-01-01T00:00:00 UTC.
    EXPECT_EQ(PropertyList::dateFromSecondsSinceReferenceDate(-0.5), reference.addMSecs(-500));
    EXPECT_FALSE(PropertyList::dateFromSecondsSinceReferenceDate(std::numeric_limits<double>::quiet_NaN()).isValid());
    // Seconds that are NaN or far beyond any representable date give an invalid QDateTime rather
    // than a clamped one.
    EXPECT_FALSE(PropertyList::dateFromSecondsSinceReferenceDate(1e300).isValid());
}

TEST(PropertyList, BinaryPastSixtyFourKiB_ReadsBack)
{
    // Offsets then need three bytes each in the offset table.
    QVariantList values;
    // 2000 texts of 40 letters plus one to four digits come to more than 80,000 bytes of text
    // alone, well past 65,536.
    for (int i = 0; i < 2000; ++i)
        values.append(QString(40, QLatin1Char('a' + i % 26)) + QString::number(i));
    Error error;
    const QByteArray data = PropertyList::toData(values, PropertyList::Format::Binary, &error);
    // This assertion confirms the size premise before the read-back is compared.
    ASSERT_GT(data.size(), 65536);
    EXPECT_EQ(PropertyList::fromData(data, &error).toList(), values) << error.toString().toStdString();
}
