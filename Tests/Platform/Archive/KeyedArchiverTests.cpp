/*
 * Round-trips values and object graphs through KeyedArchiver and KeyedUnarchiver, and inspects the
 * resulting binary property list directly through PropertyList. Each test encodes with an
 * archiver, either key by key or through the static archivedData helpers. It then decodes with an
 * unarchiver or parses the bytes into a map of $archiver, $version, $top and $objects. Objects are
 * found by following PropertyList::Uid indices from $top into $objects. Class lookup goes through
 * an ArchiveClassRegistry, either the fixture's own or the shared one, and its aliases and
 * allowed-class lists decide which archives decode. Failures are read back through Error, hasError
 * and the empty byte array that encodedData returns.
 */
#include "Platform/Archive/ArchiveTestClasses.h"
#include "Platform/Archive/ArchiveTestSupport.h"
#include "Platform/Archive/PropertyList.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Fixture giving each test a fresh registry that holds the test classes, so aliases and value
// classes a test adds never reach another test.
class KeyedArchiveTest : public ::testing::Test
{
protected:
    // The registry is filled before any test body runs, because KeyedUnarchiver looks archived
    // class names up in it.
    KeyedArchiveTest() { registerTestClasses(registry); }

    // Passed explicitly to the unarchivers and static helpers; the static helpers called without
    // it use ArchiveClassRegistry::shared() instead.
    ArchiveClassRegistry registry;
};

} // namespace

// Each encode call writes under its own key, and each decode call below reads that key back, so
// the order of the decodes does not have to match the order of the encodes.
TEST_F(KeyedArchiveTest, EveryValueKind_RoundTripsByKey)
{
    // The milliseconds check that dates keep sub-second precision through the archive.
    const QDateTime date(QDate(2026, 12, 12), QTime(9, 30, 15, 125), Qt::UTC);
    const QVariantList list { qint64(1), QStringLiteral("two"), 3.5, true, QVariant::fromValue(nullptr) };
    const QVariantMap map { { QStringLiteral("a"), qint64(1) }, { QStringLiteral("b"), QVariantList { date } } };
    const QSet<QString> set { QStringLiteral("x@Client"), QStringLiteral("y@Entry") };

    KeyedArchiver archiver;
    archiver.encodeBool(true, QStringLiteral("bool"));
    archiver.encodeInt32(-2147483647 - 1, QStringLiteral("int32"));
    archiver.encodeInt64(std::numeric_limits<qint64>::max(), QStringLiteral("int64"));
    archiver.encodeFloat(0.1f, QStringLiteral("float"));
    archiver.encodeDouble(-0.1, QStringLiteral("double"));
    archiver.encodeData(QByteArray("\x00\x01", 2), QStringLiteral("data"));
    archiver.encodeString(QStringLiteral("Grüße"), QStringLiteral("string"));
    archiver.encodeString(QString(), QStringLiteral("no string"));
    archiver.encodeObject(QVariant(qint64(12)), QStringLiteral("number"));
    archiver.encodeObject(list, QStringLiteral("array"));
    archiver.encodeObject(map, QStringLiteral("dictionary"));
    archiver.encodeObject(QVariant::fromValue(set), QStringLiteral("set"));
    archiver.encodeDate(date, QStringLiteral("date"));
    // A date before the archive's reference time gives a negative seconds value, which must
    // round-trip too.
    archiver.encodeDate(QDateTime(QDate(1800, 1, 1), QTime(0, 0), Qt::UTC), QStringLiteral("old date"));
    archiver.encodeObject(QVariant::fromValue(nullptr), QStringLiteral("null"));
    archiver.encodePoint(QPointF(1.5, -2), QStringLiteral("point"));
    archiver.encodeSize(QSizeF(100, 50.25), QStringLiteral("size"));
    archiver.encodeRect(QRectF(10, 20, 300.5, 0.1), QStringLiteral("rect"));
    Error error;
    // An empty result means encoding failed, and the error then explains why.
    const QByteArray data = archiver.encodedData(&error);
    ASSERT_FALSE(data.isEmpty()) << error.toString().toStdString();

    KeyedUnarchiver unarchiver(data, registry);
    EXPECT_TRUE(unarchiver.decodeBool(QStringLiteral("bool")));
    EXPECT_EQ(unarchiver.decodeInt32(QStringLiteral("int32")), -2147483647 - 1);
    EXPECT_EQ(unarchiver.decodeInt64(QStringLiteral("int64")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(unarchiver.decodeFloat(QStringLiteral("float")), 0.1f);
    // Reading the float key as a double gives the float's exact value widened,
    // 0.10000000149011612, rather than 0.1, which shows the stored value is the float itself.
    EXPECT_EQ(unarchiver.decodeDouble(QStringLiteral("float")), 0.10000000149011612);
    EXPECT_EQ(unarchiver.decodeDouble(QStringLiteral("double")), -0.1);
    EXPECT_EQ(unarchiver.decodeData(QStringLiteral("data")), QByteArray("\x00\x01", 2));
    EXPECT_EQ(unarchiver.decodeString(QStringLiteral("string")), QStringLiteral("Grüße"));
    EXPECT_TRUE(unarchiver.decodeString(QStringLiteral("no string")).isNull());
    // A number written through encodeObject can be read back with the typed decodeInt64.
    EXPECT_EQ(unarchiver.decodeInt64(QStringLiteral("number")), 12);
    EXPECT_EQ(unarchiver.decodePropertyList(QStringLiteral("array")).toList(), list);
    EXPECT_EQ(unarchiver.decodePropertyList(QStringLiteral("dictionary")).toMap(), map);
    EXPECT_EQ(unarchiver.decodePropertyList(QStringLiteral("set")).value<QSet<QString>>(), set);
    EXPECT_EQ(unarchiver.decodeDate(QStringLiteral("date")), date);
    EXPECT_EQ(unarchiver.decodeDate(QStringLiteral("old date")), QDateTime(QDate(1800, 1, 1), QTime(0, 0), Qt::UTC));
    // The null object comes back as a QVariant holding std::nullptr_t, not as an invalid QVariant.
    EXPECT_EQ(unarchiver.decodePropertyList(QStringLiteral("null")).metaType(), QMetaType::fromType<std::nullptr_t>());
    EXPECT_EQ(unarchiver.decodePoint(QStringLiteral("point")), QPointF(1.5, -2));
    EXPECT_EQ(unarchiver.decodeSize(QStringLiteral("size")), QSizeF(100, 50.25));
    EXPECT_EQ(unarchiver.decodeRect(QStringLiteral("rect")), QRectF(10, 20, 300.5, 0.1));
    // The error check comes after all the decodes, because decoding continues past a failure and
    // only records it on the unarchiver.
    EXPECT_FALSE(unarchiver.hasError()) << unarchiver.error().toString().toStdString();
}

// Every typed decode of an absent key yields its zero value: false, 0, a null string, an empty
// rect, a null object or an empty list.
TEST_F(KeyedArchiveTest, MissingKeys_GiveZeroFalseAndNothing)
{
    // An archive of an invalid QVariant still has the archive structure but contains no key "x".
    KeyedUnarchiver unarchiver(KeyedArchiver::archivedData(QVariant()), registry);
    EXPECT_FALSE(unarchiver.containsValueForKey(QStringLiteral("x")));
    EXPECT_FALSE(unarchiver.decodeBool(QStringLiteral("x")));
    EXPECT_EQ(unarchiver.decodeInt32(QStringLiteral("x")), 0);
    EXPECT_EQ(unarchiver.decodeFloat(QStringLiteral("x")), 0.0f);
    EXPECT_TRUE(unarchiver.decodeString(QStringLiteral("x")).isNull());
    EXPECT_EQ(unarchiver.decodeRect(QStringLiteral("x")), QRectF());
    EXPECT_EQ(unarchiver.decodeSize(QStringLiteral("x")), QSizeF(0, 0));
    EXPECT_FALSE(unarchiver.decodeObject<TestGraphic>(QStringLiteral("x")));
    EXPECT_TRUE(unarchiver.decodeArrayOfObjects<TestGraphic>(QStringLiteral("x")).isEmpty());
    // Missing keys are not errors, so a reader can treat optional fields as defaults.
    EXPECT_FALSE(unarchiver.hasError());
}

// Checks the on-disk layout itself: a binary property list whose top map has $archiver, $version,
// $top and $objects, with objects linked by Uid indices.
TEST_F(KeyedArchiveTest, Layout_IsTheKeyedArchiveFormatInABinaryPropertyList)
{
    TestGraphic graphic;
    graphic.bounds = QRectF(1, 2, 3, 4);
    const QByteArray data = KeyedArchiver::archivedData(graphic);
    // The bplist00 magic at the start marks the binary property-list format.
    ASSERT_TRUE(data.startsWith("bplist00"));

    const QVariantMap root = PropertyList::fromData(data).toMap();
    EXPECT_EQ(root.value(QStringLiteral("$archiver")), QStringLiteral("NSKeyedArchiver"));
    EXPECT_EQ(root.value(QStringLiteral("$version")), qint64(100000));
    const QVariantList objects = root.value(QStringLiteral("$objects")).toList();
    ASSERT_GE(objects.size(), 3);
    // Slot 0 of $objects is always the "$null" placeholder, so Uid 0 stands for nil.
    EXPECT_EQ(objects.at(0), QStringLiteral("$null"));
    // $top maps each top-level key to a Uid; for archivedData the key is "root".
    const quint64 rootIndex
        = root.value(QStringLiteral("$top")).toMap().value(QStringLiteral("root")).value<PropertyList::Uid>().value;
    ASSERT_LT(rootIndex, quint64(objects.size()));
    const QVariantMap entry = objects.at(qsizetype(rootIndex)).toMap();
    // Booleans are stored inline in the object's entry, while the rect is stored as a separate
    // object reached by a Uid.
    EXPECT_EQ(entry.value(QStringLiteral("hidden")), false);
    const quint64 boundsIndex = entry.value(QStringLiteral("bounds")).value<PropertyList::Uid>().value;
    // A rect is written as the string "{{x, y}, {w, h}}": QRectF(1, 2, 3, 4) becomes "{{1, 2}, {3,
    // 4}}".
    EXPECT_EQ(objects.at(qsizetype(boundsIndex)), QStringLiteral("{{1, 2}, {3, 4}}"));
    const quint64 classIndex = entry.value(QStringLiteral("$class")).value<PropertyList::Uid>().value;
    const QVariantMap classEntry = objects.at(qsizetype(classIndex)).toMap();
    // The $class Uid leads to a class entry naming the class and its chain, here TestGraphic
    // followed by NSObject.
    EXPECT_EQ(classEntry.value(QStringLiteral("$classname")), QStringLiteral("TestGraphic"));
    EXPECT_EQ(classEntry.value(QStringLiteral("$classes")).toStringList(),
              (QStringList { QStringLiteral("TestGraphic"), QStringLiteral("NSObject") }));
}

TEST_F(KeyedArchiveTest, Dates_AreSecondsSince2001InUtc)
{
    KeyedArchiver archiver;
    // The archive's reference time plus 1.5 seconds, which must be stored as NS.time 1.5.
    archiver.encodeDate(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC), QStringLiteral("date"));
    // Calling encodedData without an error pointer is allowed.
    const QVariantMap root = PropertyList::fromData(archiver.encodedData()).toMap();
    const QVariantList objects = root.value(QStringLiteral("$objects")).toList();
    const quint64 index
        = root.value(QStringLiteral("$top")).toMap().value(QStringLiteral("date")).value<PropertyList::Uid>().value;
    // The key "date" sits directly in $top, because encodeDate on the archiver itself writes at
    // top level.
    EXPECT_EQ(objects.at(qsizetype(index)).toMap().value(QStringLiteral("NS.time")), 1.5);
}

// Builds a page with three children that all share one style, so the decoded graph must keep both
// the nesting and the sharing.
TEST_F(KeyedArchiveTest, ObjectGraph_SharedObjectsComeBackAsOneAndNestingIsKept)
{
    auto style = std::make_shared<TestStyle>();
    style->name = QStringLiteral("Bold");
    auto page = std::make_shared<TestGraphic>();
    page->bounds = QRectF(0, 0, 595, 842);
    for (int i = 0; i < 3; ++i) {
        auto child = std::make_shared<TestGraphic>();
        child->bounds = QRectF(10 * i, 20, 100, 40);
        child->lineWidth = 0.1f;
        child->hidden = i == 1;
        child->style = style;
        page->graphics.append(child);
    }
    page->graphics.last()->graphics.append(std::make_shared<TestGraphic>());
    page->style = style;

    Error error;
    const auto back
        = KeyedUnarchiver::unarchivedObject<TestGraphic>(KeyedArchiver::archivedData(*page), &error, registry);
    ASSERT_TRUE(back) << error.toString().toStdString();
    EXPECT_EQ(back->bounds, page->bounds);
    ASSERT_EQ(back->graphics.size(), 3);
    EXPECT_TRUE(back->graphics.at(1)->hidden);
    // Child 2 was built with x = 10 * 2 = 20, so its bounds must come back as (20, 20, 100, 40).
    EXPECT_EQ(back->graphics.at(2)->bounds, QRectF(20, 20, 100, 40));
    EXPECT_EQ(back->graphics.at(2)->graphics.size(), 1);
    ASSERT_TRUE(back->style);
    EXPECT_EQ(back->style->name, QStringLiteral("Bold"));
    // Comparing raw pointers proves every child points at the same decoded style object, not at
    // equal copies.
    for (const auto &child : back->graphics)
        EXPECT_EQ(child->style.get(), back->style.get());
}

// Five children reference one style, and the archive must store that style's entry once and refer
// to it by Uid from each child.
TEST_F(KeyedArchiveTest, SharedObject_IsWrittenOnce)
{
    auto style = std::make_shared<TestStyle>();
    TestGraphic page;
    for (int i = 0; i < 5; ++i) {
        auto child = std::make_shared<TestGraphic>();
        child->style = style;
        page.graphics.append(child);
    }
    const QVariantList objects
        = PropertyList::fromData(KeyedArchiver::archivedData(page)).toMap().value(QStringLiteral("$objects")).toList();
    int styles = 0;
    for (const QVariant &entry : objects) {
        const QVariantMap map = entry.toMap();
        // Style entries are recognised as object entries carrying both $class and a "name" key;
        // graphics have no "name".
        if (map.contains(QStringLiteral("$class")) && map.contains(QStringLiteral("name")))
            ++styles;
    }
    EXPECT_EQ(styles, 1);
}

// An archive written under an old class name decodes only while the registry maps that name to a
// registered class.
TEST_F(KeyedArchiveTest, RegistryAlias_DecodesAnOldNameAsTheCurrentClass)
{
    TestGraphic old;
    // archivedAs makes the archiver write "OldGraphic" as the class name instead of TestGraphic.
    old.archivedAs = QStringLiteral("OldGraphic");
    old.bounds = QRectF(1, 1, 2, 2);
    const QByteArray data = KeyedArchiver::archivedData(old);

    Error error;
    // With no alias the name is unknown, and the error text names the class that could not be
    // found.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject<TestGraphic>(data, &error, registry));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("OldGraphic")));

    // After the alias, "OldGraphic" entries are built by the TestGraphic factory.
    registry.setClassNameForArchivedName(QStringLiteral("OldGraphic"), QStringLiteral("TestGraphic"));
    const auto back = KeyedUnarchiver::unarchivedObject<TestGraphic>(data, &error, registry);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bounds, QRectF(1, 1, 2, 2));

    // Setting an empty class name removes the alias, so decoding fails again; a null error pointer
    // is accepted.
    registry.setClassNameForArchivedName(QStringLiteral("OldGraphic"), QString());
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject<TestGraphic>(data, nullptr, registry));
}

// The static helpers called without a registry argument must use ArchiveClassRegistry::shared().
TEST_F(KeyedArchiveTest, SharedRegistry_ServesTheStaticHelpersByDefault)
{
    ArchiveClassRegistry &shared = ArchiveClassRegistry::shared();
    // TestStyle is registered in the shared registry under another name, and archived "TestStyle"
    // is aliased to it, so success shows that the shared registry was consulted.
    shared.registerClass<TestStyle>(QStringLiteral("SharedRegistryTestStyle"));
    shared.setClassNameForArchivedName(QStringLiteral("TestStyle"), QStringLiteral("SharedRegistryTestStyle"));
    TestStyle style;
    style.name = QStringLiteral("Shared");
    const auto back = KeyedUnarchiver::unarchivedObject<TestStyle>(KeyedArchiver::archivedData(style));
    // The shared registry is restored before the assertions, so a failing ASSERT cannot leave the
    // alias or registration behind for other tests.
    shared.setClassNameForArchivedName(QStringLiteral("TestStyle"), QString());
    shared.unregisterClass(QStringLiteral("SharedRegistryTestStyle"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, QStringLiteral("Shared"));
}

// An override set on the unarchiver must be changeable inside one nested decode and then put back.
TEST_F(KeyedArchiveTest, UnarchiverOverride_AppliesInsideItsScopeAndIsRestoredAfter)
{
    TestContainer container;
    container.inner = std::make_shared<TestGraphic>();
    container.after = std::make_shared<TestGraphic>();
    const QByteArray data = KeyedArchiver::archivedData(container);

    KeyedUnarchiver unarchiver(data, registry);
    // An identity mapping on this unarchiver is the value that must still be in place after
    // TestContainer has decoded.
    unarchiver.setClassNameForArchivedName(QStringLiteral("TestGraphic"), QStringLiteral("TestGraphic"));
    const auto back = unarchiver.decodeObject<TestContainer>(KeyedUnarchiver::rootKey());
    ASSERT_TRUE(back) << unarchiver.error().toString().toStdString();
    // The test expects TestContainer's decoding to substitute TestProxyGraphic for "inner" only,
    // while "after", decoded past that scope, stays a plain TestGraphic.
    EXPECT_TRUE(std::dynamic_pointer_cast<TestProxyGraphic>(back->inner));
    EXPECT_FALSE(std::dynamic_pointer_cast<TestProxyGraphic>(back->after));
    // The unarchiver's own mapping reads back unchanged after the scoped change.
    EXPECT_EQ(unarchiver.classNameForArchivedName(QStringLiteral("TestGraphic")), QStringLiteral("TestGraphic"));

    // Without an override before the scope, none is left after it: the registry decides again.
    KeyedUnarchiver plain(data, registry);
    // This alias is set on the registry, not on the unarchiver, so it reaches "after" only if no
    // leftover override masks it.
    registry.setClassNameForArchivedName(QStringLiteral("TestGraphic"), QStringLiteral("TestProxyGraphic"));
    const auto aliased = plain.decodeObject<TestContainer>(KeyedUnarchiver::rootKey());
    // Removed before the assertions so a failure does not leave the alias in the fixture registry.
    registry.setClassNameForArchivedName(QStringLiteral("TestGraphic"), QString());
    ASSERT_TRUE(aliased);
    EXPECT_TRUE(std::dynamic_pointer_cast<TestProxyGraphic>(aliased->after));
}

// Decoding with a list of allowed classes fails as soon as the archive holds any class outside
// that list.
TEST_F(KeyedArchiveTest, AllowedClasses_RefuseEverythingElse)
{
    TestGraphic graphic;
    const QByteArray graphicData = KeyedArchiver::archivedData(graphic);
    const QByteArray numbers = KeyedArchiver::archivedData(QVariantList { qint64(1), qint64(2) });

    Error error;
    EXPECT_TRUE(
        KeyedUnarchiver::unarchivedObjectOfClasses(graphicData, { QStringLiteral("TestGraphic") }, &error, registry)
            .isValid());
    EXPECT_FALSE(
        KeyedUnarchiver::unarchivedObjectOfClasses(graphicData, { QStringLiteral("TestStyle") }, &error, registry)
            .isValid());
    EXPECT_FALSE(error.isNull());
    // unarchivedPropertyList accepts only plain values, so an archive holding a custom class is
    // refused.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedPropertyList(graphicData, &error).isValid());
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObjectOfClasses(
                    numbers, { QStringLiteral("NSArray"), QStringLiteral("NSNumber") }, &error, registry)
                    .isValid());
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClasses(
                     numbers, { QStringLiteral("NSArray"), QStringLiteral("NSString") }, &error, registry)
                     .isValid());
    // Asking for TestStyle while the root is a TestGraphic fails, and the error names the class
    // actually found.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject<TestStyle>(graphicData, &error, registry));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("TestGraphic")));
}

// A value shared between two keys must be checked against the allowed classes of each decode, not
// only the first.
TEST_F(KeyedArchiveTest, SharedValue_IsCheckedAgainstEveryDecodesAllowedClasses)
{
    const QVariantList inner { QStringLiteral("text") };
    KeyedArchiver archiver;
    // The two keys store equal arrays built around the same inner list, and the test relies on
    // their entries being shared in the archive.
    archiver.encodeObject(QVariantList { inner }, QStringLiteral("a"));
    archiver.encodeObject(QVariantList { inner }, QStringLiteral("b"));
    KeyedUnarchiver unarchiver(archiver.encodedData(), registry);
    // The first decode allows plain values and succeeds, so the shared entry has already been
    // decoded once.
    EXPECT_TRUE(unarchiver.decodePropertyList(QStringLiteral("a")).isValid());
    // Allowing only NSArray refuses the inner string, even though the entry was already decoded by
    // the first call.
    EXPECT_FALSE(unarchiver.decodeObjectOfClasses(QStringLiteral("b"), { QStringLiteral("NSArray") }).isValid());
    EXPECT_TRUE(unarchiver.hasError());
}

// Each case must make encodedData return empty bytes and set an error, rather than write a partial
// archive.
TEST_F(KeyedArchiveTest, UnarchivableValues_FailTheArchiveWithAnError)
{
    const auto cyclic = std::make_shared<TestGraphic>();
    cyclic->graphics.append(cyclic);
    // Pairs a case name, used in the failure messages, with the encode call that should fail.
    const struct
    {
        const char *name;
        std::function<void(KeyedArchiver &)> encode;
    } cases[] = {
        { "object containing itself", [&](KeyedArchiver &a) { a.encodeObject(cyclic, QStringLiteral("root")); } },
        { "unsupported type", [](KeyedArchiver &a) { a.encodeObject(QVariant(QPointF(1, 1)), QStringLiteral("p")); } },
        { "non-finite rectangle",
          [](KeyedArchiver &a) { a.encodeRect(QRectF(0, 0, std::nan(""), 1), QStringLiteral("r")); } },
        { "unsigned above int64",
          [](KeyedArchiver &a) { a.encodeObject(QVariant(quint64(1) << 63), QStringLiteral("n")); } },
    };
    // A fresh archiver for each case, so one failure cannot carry over into the next.
    for (const auto &testCase : cases) {
        KeyedArchiver archiver;
        testCase.encode(archiver);
        Error error;
        EXPECT_TRUE(archiver.encodedData(&error).isEmpty()) << testCase.name;
        EXPECT_FALSE(error.isNull()) << testCase.name;
    }
    // Breaks the self-reference so the shared_ptr count of the cyclic graphic can fall to zero
    // when the test ends.
    cyclic->graphics.clear();
}

namespace {

// A value type of another library, as decimal numbers are.
struct TestMoney
{
    // The only state, written to the archive as decimal text by the encoder in registerTestMoney.
    qint64 cents = 0;
    bool operator==(const TestMoney &other) const = default;
};

} // namespace

// Declared before the registration below names it, as a specialisation must precede its first use.
Q_DECLARE_METATYPE(TestMoney)

namespace {

// Registers TestMoney as a value class under the archived name "TestMoney", with one function
// turning a value into a map of strings and one turning the map back.
void registerTestMoney(ArchiveClassRegistry &registry)
{
    registry.registerValueClass(
        QMetaType::fromType<TestMoney>(),
        { QStringLiteral("TestMoney"),
          [](const QVariant &value) {
              // 1999 cents is stored as {"text": "1999"}.
              return QVariantMap { { QStringLiteral("text"), QString::number(value.value<TestMoney>().cents) } };
          },
          [](const QVariantMap &values) {
              bool ok = false;
              const qint64 cents = values.value(QStringLiteral("text")).toString().toLongLong(&ok);
              // Text that is not a whole number, such as "five", makes ok false and yields an
              // invalid QVariant, which the unarchiver is expected to report as an error.
              return ok ? QVariant::fromValue(TestMoney { cents }) : QVariant();
          } });
}

} // namespace

// A registered value type can sit inside an ordinary dictionary and still round-trip.
TEST_F(KeyedArchiveTest, RegisteredValueClass_TravelsInsidePlainValues)
{
    registerTestMoney(registry);
    const QVariantMap values { { QStringLiteral("price"), QVariant::fromValue(TestMoney { 1999 }) },
                               { QStringLiteral("name"), QStringLiteral("Pen") } };
    Error error;
    // The registry is passed to the archiver as well, because writing a TestMoney needs its
    // registration.
    const QByteArray data = KeyedArchiver::archivedData(QVariant(values), &error, registry);
    ASSERT_FALSE(data.isEmpty()) << error.toString().toStdString();

    KeyedUnarchiver unarchiver(data, registry);
    const QVariantMap back = unarchiver.decodePropertyList(KeyedUnarchiver::rootKey()).toMap();
    ASSERT_FALSE(unarchiver.hasError()) << unarchiver.error().toString().toStdString();
    EXPECT_EQ(back.value(QStringLiteral("price")).value<TestMoney>(), TestMoney { 1999 });

    // With allowed classes, TestMoney must be listed along with the dictionary and string classes
    // for the archive to decode.
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObjectOfClasses(
                    data, { QStringLiteral("NSDictionary"), QStringLiteral("NSString"), QStringLiteral("TestMoney") },
                    nullptr, registry)
                    .isValid());
    // Leaving TestMoney out of the allowed list refuses the whole archive.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClasses(
                     data, { QStringLiteral("NSDictionary"), QStringLiteral("NSString") }, &error, registry)
                     .isValid());

    // Without the registration the type cannot be written, and its archive cannot be read.
    ArchiveClassRegistry bare;
    // Against an empty registry the archiver cannot write the unknown type, so it returns empty
    // bytes.
    EXPECT_TRUE(KeyedArchiver::archivedData(QVariant(values), &error, bare).isEmpty());
    EXPECT_FALSE(
        KeyedUnarchiver::unarchivedObjectOfClasses(data, { QStringLiteral("NSDictionary") }, &error, bare).isValid());
}

// Corrupts a stored TestMoney so its decode function rejects it, and expects that rejection to
// fail the archive with an error.
TEST_F(KeyedArchiveTest, RegisteredValueClass_DamagedValuesGiveAnError)
{
    registerTestMoney(registry);
    // TestMoney { 5 } is archived, so its text "5" appears as a string entry in $objects.
    QVariantMap tree
        = PropertyList::fromData(KeyedArchiver::archivedData(QVariant::fromValue(TestMoney { 5 }), nullptr, registry))
              .toMap();
    QVariantList objects = tree.value(QStringLiteral("$objects")).toList();
    // Each entry equal to "5" is replaced by "five", which toLongLong cannot parse.
    for (QVariant &entry : objects) {
        if (entry == QVariant(QStringLiteral("5")))
            entry = QStringLiteral("five");
    }
    tree.insert(QStringLiteral("$objects"), objects);
    Error error;
    // The edited tree is written back as a binary property list before decoding, because the
    // unarchiver reads bytes.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObjectOfClasses(PropertyList::toData(tree, PropertyList::Format::Binary),
                                                            { QStringLiteral("TestMoney") }, &error, registry)
                     .isValid());
    EXPECT_FALSE(error.isNull());
}

namespace {

// A style whose objects all take one static slot while it is free, as short-lived temporaries of the
// same size usually take the memory the previous one left.
class TestSlotStyle : public TestStyle
{
public:
    // The constructor sets the inherited name, which the test reads back after decoding.
    explicit TestSlotStyle(const QString &styleName) { name = styleName; }
    // Places an object in the single 256-byte static slot when it is free and big enough, so
    // consecutive short-lived objects get the same address.
    static void *operator new(std::size_t size)
    {
        // A second live object, or any request larger than the slot, goes to the global allocator
        // instead.
        if (s_slotTaken || size > sizeof(s_slot))
            return ::operator new(size);
        s_slotTaken = true;
        return s_slot;
    }
    // Gives the slot back when the pointer is the slot, and passes every other pointer to the
    // global delete.
    static void operator delete(void *pointer)
    {
        if (pointer == s_slot)
            s_slotTaken = false;
        else
            ::operator delete(pointer);
    }

private:
    // Aligned for any standard type so that any object placed in it is correctly aligned.
    alignas(std::max_align_t) static inline unsigned char s_slot[256];
    static inline bool s_slotTaken = false;
};

// Encodes two styles it makes on the fly, each gone before the next is made.
class TestTemporaries : public Archivable
{
public:
    // The archived class name, which the registration in the test below looks up.
    QString archiveClassName() const override { return QStringLiteral("TestTemporaries"); }
    // Each style lives only in a temporary shared_ptr, so once the archiver releases it the slot
    // is free and the next style can take the same address.
    void encodeWithCoder(KeyedArchiver &archiver) const override
    {
        archiver.encodeObject(std::shared_ptr<TestStyle>(new TestSlotStyle(QStringLiteral("first"))),
                              QStringLiteral("first"));
        archiver.encodeObject(std::shared_ptr<TestStyle>(new TestSlotStyle(QStringLiteral("second"))),
                              QStringLiteral("second"));
    }
};

} // namespace

// Two distinct objects that occupy one address at different times must be archived as two objects,
// not as a second reference to the first.
TEST_F(KeyedArchiveTest, TemporaryObjectsAtOneAddress_AreNotTakenForOneObject)
{
    QStringList names;
    // The factory decodes both styles and records their names, so a wrong shared reference would
    // show up as "first" twice.
    registry.registerClass(QStringLiteral("TestTemporaries"), [&](KeyedUnarchiver &unarchiver) -> ArchivablePtr {
        for (const QString &key : { QStringLiteral("first"), QStringLiteral("second") }) {
            const auto style = unarchiver.decodeObject<TestStyle>(key);
            // A style that fails to decode is recorded as a null string, which makes the
            // comparison at the end fail.
            names.append(style ? style->name : QString());
        }
        return std::make_shared<TestTemporaries>();
    });
    Error error;
    // The encoding runs against the shared registry, since only the decode needs this fixture's
    // factory.
    const QByteArray data = KeyedArchiver::archivedData(TestTemporaries(), &error);
    ASSERT_FALSE(data.isEmpty()) << error.toString().toStdString();
    ASSERT_TRUE(KeyedUnarchiver::unarchivedObject<TestTemporaries>(data, &error, registry))
        << error.toString().toStdString();
    EXPECT_EQ(names, (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
}

// Cleared values share one null object, as equal strings share one entry: an archive of many new objects
// (most of whose values are cleared) does not grow an object per cleared value, and each reads back
// cleared.
TEST_F(KeyedArchiveTest, ClearedValues_ShareOneNullObject_AndEachReadsBackCleared)
{
    // 50 null values plus one string make each map hold 51 entries.
    QVariantMap values;
    for (int n = 0; n < 50; ++n)
        values.insert(QStringLiteral("cleared%1").arg(n), QVariant::fromValue(nullptr));
    values.insert(QStringLiteral("kept"), QStringLiteral("value"));
    // The same map appears under "a" and "b", so 100 null values are written in total.
    const QByteArray data = KeyedArchiver::archivedData(QVariant(QVariantMap { { QStringLiteral("a"), values },
                                                                                 { QStringLiteral("b"), values } }));
    ASSERT_FALSE(data.isEmpty());

    const QVariantList objects = PropertyList::fromData(data).toMap().value(QStringLiteral("$objects")).toList();
    qsizetype nullObjects = 0;
    for (const QVariant &entry : objects) {
        // Index 0 is the $null entry, so classIndex > 0 keeps entries without a class from being
        // looked up as one.
        const quint64 classIndex = entry.toMap().value(QStringLiteral("$class")).value<PropertyList::Uid>().value;
        if (classIndex > 0 && objects.at(qsizetype(classIndex)).toMap().value(QStringLiteral("$classname")) == QStringLiteral("NSNull"))
            ++nullObjects;
    }
    // All 100 cleared values point at a single NSNull object.
    EXPECT_EQ(nullObjects, 1);

    const QVariantMap read = KeyedUnarchiver::unarchivedPropertyList(data).toMap();
    for (const QString &half : { QStringLiteral("a"), QStringLiteral("b") }) {
        const QVariantMap back = read.value(half).toMap();
        // Every cleared key is still present in the decoded map, so each map keeps its 51 entries.
        ASSERT_EQ(back.size(), 51);
        EXPECT_EQ(back.value(QStringLiteral("kept")), QStringLiteral("value"));
        for (int n = 0; n < 50; ++n)
            EXPECT_EQ(back.value(QStringLiteral("cleared%1").arg(n)).metaType(), QMetaType::fromType<std::nullptr_t>());
    }
}
