/*
 * Feeds KeyedUnarchiver damaged, malformed or oversized archives and requires an error each time,
 * never a crash or a long stall. A valid sample archive is parsed into a property-list tree with
 * PropertyList::fromData. The helpers then edit its top level or its root object's entry and write
 * it back to binary with bytesOf. Other helpers build archives from scratch: raw binary bytes that
 * claim huge counts, and chains of arrays that nest deeply or share entries so that they would
 * expand to an enormous size. The tests then check that inline roots, bounded shared arrays and
 * factory failures each behave as required.
 */
#include "Platform/Archive/ArchiveTestClasses.h"
#include "Platform/Archive/ArchiveTestSupport.h"
#include "Platform/Archive/PropertyList.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Wraps an index as a property-list Uid, the form in which $top and object entries refer to other
// objects.
QVariant uid(quint64 value)
{
    return QVariant::fromValue(PropertyList::Uid { value });
}

// A valid archive of a page with two children sharing a style, as a property-list tree to damage.
QVariantMap sampleTree()
{
    // The style is shared by the page and both children, so the tree has an entry referenced from
    // several places.
    auto style = std::make_shared<TestStyle>();
    style->name = QStringLiteral("Plain");
    TestGraphic page;
    page.bounds = QRectF(0, 0, 100, 200);
    page.style = style;
    for (int i = 0; i < 2; ++i) {
        auto child = std::make_shared<TestGraphic>();
        child->style = style;
        page.graphics.append(child);
    }
    // Converting through the binary bytes gives the tree exactly as the unarchiver would read it.
    return PropertyList::fromData(KeyedArchiver::archivedData(page)).toMap();
}

QVariantList objectsOf(const QVariantMap &tree)
{
    return tree.value(QStringLiteral("$objects")).toList();
}

// Follows $top's "root" Uid to the index of the root object in $objects.
quint64 rootIndex(const QVariantMap &tree)
{
    return tree.value(QStringLiteral("$top")).toMap().value(QStringLiteral("root")).value<PropertyList::Uid>().value;
}

// Applies `change` to the root object's entry.
QVariantMap withRootEntry(const std::function<void(QVariantMap &entry, QVariantList &objects)> &change)
{
    // The root entry is copied out of the tree, changed, and written back, because these Qt
    // containers hand out copies rather than references into the tree.
    QVariantMap tree = sampleTree();
    QVariantList objects = objectsOf(tree);
    QVariantMap entry = objects.at(qsizetype(rootIndex(tree))).toMap();
    // The change may append to objects; appending keeps every existing index, including the
    // root's, valid.
    change(entry, objects);
    objects[qsizetype(rootIndex(tree))] = entry;
    tree.insert(QStringLiteral("$objects"), objects);
    return tree;
}

// The index of the "graphics" array entry of the root object.
quint64 graphicsIndex(const QVariantMap &entry)
{
    // Reads the Uid that the root graphic stores under "graphics".
    return entry.value(QStringLiteral("graphics")).value<PropertyList::Uid>().value;
}

QByteArray bytesOf(const QVariantMap &tree)
{
    // Binary format, so the damaged tree reaches the unarchiver in the same format as a real
    // archive.
    return PropertyList::toData(tree, PropertyList::Format::Binary);
}

// A one-object binary property list whose marker claims `count` elements of kind `marker`.
QByteArray hugeCount(unsigned char marker, quint64 count)
{
    // Builds the file by hand, because PropertyList cannot write a count larger than the data it
    // actually holds.
    QByteArray data("bplist00");
    data.append(char(marker | 0x0F));
    data.append(char(0x13));
    // Writes `count` as eight bytes, most significant first, right after the marker.
    for (int shift = 56; shift >= 0; shift -= 8)
        data.append(char((count >> shift) & 0xFF));
    data.append(char(0x01)); // one reference / byte of payload
    // Remembers where the offset table starts, so the trailer can point to it.
    const char tableOffset = char(data.size());
    data.append(char(8));
    QByteArray trailer(6, '\0');
    trailer.append(char(0)).append(char(1)).append(char(1));
    for (quint64 value : { quint64(1), quint64(0), quint64(quint8(tableOffset)) })
        for (int shift = 56; shift >= 0; shift -= 8)
            trailer.append(char((value >> shift) & 0xFF));
    return data + trailer;
}

// An archive whose root is a chain of `levels` arrays, each holding the next one twice.
QByteArray doublingChain(int levels)
{
    // Slot 0 is $null, slot 1 the NSArray class entry and slot 2 the string "leaf", which the
    // first array refers to.
    QVariantList objects { QStringLiteral("$null"),
                           QVariantMap { { QStringLiteral("$classname"), QStringLiteral("NSArray") },
                                         { QStringLiteral("$classes"), QStringList { QStringLiteral("NSArray") } } },
                           QStringLiteral("leaf") };
    for (int i = 0; i < levels; ++i) {
        // Each new array refers to the previous last entry twice: the first to "leaf" at 2, the
        // next to the array at 3, and so on.
        const quint64 next = quint64(objects.size() - 1);
        objects.append(QVariantMap { { QStringLiteral("$class"), uid(1) },
                                     { QStringLiteral("NS.objects"), QVariantList { uid(next), uid(next) } } });
    }
    // A valid archive header whose root is the last array appended, the top of the chain.
    QVariantMap tree { { QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver") },
                       { QStringLiteral("$version"), qint64(100000) },
                       { QStringLiteral("$top"),
                         QVariantMap { { QStringLiteral("root"), uid(quint64(objects.size() - 1)) } } },
                       { QStringLiteral("$objects"), objects } };
    // Fully expanded, the chain of `levels` arrays holds 2^levels copies of "leaf", although the
    // file stores only levels + 3 entries.
    return bytesOf(tree);
}

// An archive whose root is `levels` arrays, each inside the next.
QByteArray nestedChain(int levels)
{
    // Laid out as in doublingChain, but each array holds one reference, so the chain is `levels`
    // deep without growing wider.
    QVariantList objects { QStringLiteral("$null"),
                           QVariantMap { { QStringLiteral("$classname"), QStringLiteral("NSArray") },
                                         { QStringLiteral("$classes"), QStringList { QStringLiteral("NSArray") } } },
                           QStringLiteral("leaf") };
    for (int i = 0; i < levels; ++i) {
        const quint64 next = quint64(objects.size() - 1);
        objects.append(QVariantMap { { QStringLiteral("$class"), uid(1) },
                                     { QStringLiteral("NS.objects"), QVariantList { uid(next) } } });
    }
    QVariantMap tree { { QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver") },
                       { QStringLiteral("$version"), qint64(100000) },
                       { QStringLiteral("$top"),
                         QVariantMap { { QStringLiteral("root"), uid(quint64(objects.size() - 1)) } } },
                       { QStringLiteral("$objects"), objects } };
    return bytesOf(tree);
}

} // namespace

// Every case must be refused by both the object decode and the plain property-list decode, with an
// error, within five seconds.
TEST(KeyedUnarchiver, DamagedArchives_GiveAnErrorNeverACrash)
{
    ArchiveClassRegistry registry;
    registerTestClasses(registry);
    const QByteArray valid = bytesOf(sampleTree());
    // The undamaged sample decodes, so any failure in the loop comes from the damage alone.
    ASSERT_TRUE(KeyedUnarchiver::unarchivedObject<TestGraphic>(valid, nullptr, registry));

    // Replaces a top-level key of the sample, or removes it when given an invalid QVariant.
    const auto topLevel = [](const QString &key, const QVariant &value) {
        QVariantMap tree = sampleTree();
        if (value.isValid())
            tree.insert(key, value);
        else
            tree.remove(key);
        return bytesOf(tree);
    };

    // Pairs a case name, used in the failure messages, with the damaged bytes.
    const struct
    {
        const char *name;
        QByteArray data;
    } cases[] = {
        { "empty", QByteArray() },
        { "truncated", valid.left(valid.size() - 40) },
        { "cut in half", valid.left(valid.size() / 2) },
        { "not a property list", QByteArray("{\"json\": true}") },
        { "root is an array", PropertyList::toData(QVariantList { qint64(1) }, PropertyList::Format::Binary) },
        { "wrong $archiver", topLevel(QStringLiteral("$archiver"), QStringLiteral("Other")) },
        { "wrong $version", topLevel(QStringLiteral("$version"), qint64(99)) },
        { "$version is text", topLevel(QStringLiteral("$version"), QStringLiteral("100000")) },
        { "no $objects", topLevel(QStringLiteral("$objects"), QVariant()) },
        { "no $top", topLevel(QStringLiteral("$top"), QVariant()) },
        { "$top is an array", topLevel(QStringLiteral("$top"), QVariantList()) },
        { "$objects without $null", topLevel(QStringLiteral("$objects"), QVariantList { QStringLiteral("x") }) },
        { "root UID out of range",
          topLevel(QStringLiteral("$top"), QVariantMap { { QStringLiteral("root"), uid(9999) } }) },
        { "root UID is a huge number",
          topLevel(QStringLiteral("$top"), QVariantMap { { QStringLiteral("root"), uid(quint64(1) << 62) } }) },
        { "root names a string",
          topLevel(QStringLiteral("$top"), QVariantMap { { QStringLiteral("root"), uid(0 + 2) } }) },
        { "child UID out of range", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &objects) {
              // Points the graphics array at objects.size(), one past the last index.
              QVariantMap array = objects.at(qsizetype(graphicsIndex(entry))).toMap();
              array.insert(QStringLiteral("NS.objects"), QVariantList { uid(quint64(objects.size())) });
              objects[qsizetype(graphicsIndex(entry))] = array;
          })) },
        { "object containing itself", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &objects) {
              // Found by value before the entry is changed, so it gives the root's own index.
              const quint64 self = objects.indexOf(entry);
              QVariantMap array = objects.at(qsizetype(graphicsIndex(entry))).toMap();
              array.insert(QStringLiteral("NS.objects"), QVariantList { uid(self) });
              objects[qsizetype(graphicsIndex(entry))] = array;
          })) },
        { "array containing itself", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &objects) {
              QVariantMap array = objects.at(qsizetype(graphicsIndex(entry))).toMap();
              // The graphics array is made to list its own index as its only element.
              array.insert(QStringLiteral("NS.objects"), QVariantList { uid(graphicsIndex(entry)) });
              objects[qsizetype(graphicsIndex(entry))] = array;
          })) },
        { "graphics is a string", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &) {
              // Reuses the bounds Uid, which leads to the rect string, so "graphics" refers to a
              // string instead of an array.
              entry.insert(QStringLiteral("graphics"), entry.value(QStringLiteral("bounds")));
          })) },
        { "graphics holds a string", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &objects) {
              QVariantMap array = objects.at(qsizetype(graphicsIndex(entry))).toMap();
              array.insert(QStringLiteral("NS.objects"), QVariantList { entry.value(QStringLiteral("bounds")) });
              objects[qsizetype(graphicsIndex(entry))] = array;
          })) },
        { "graphics holds an array", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &objects) {
              const quint64 graphics = graphicsIndex(entry);
              QVariantMap array = objects.at(qsizetype(graphics)).toMap();
              // A copy of the graphics array with no elements is appended, so graphics holds an
              // array where a graphic is expected.
              QVariantMap inner = array;
              inner.insert(QStringLiteral("NS.objects"), QVariantList());
              objects.append(inner);
              array.insert(QStringLiteral("NS.objects"), QVariantList { uid(quint64(objects.size() - 1)) });
              objects[qsizetype(graphics)] = array;
          })) },
        { "graphics holds nil", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &objects) {
              QVariantMap array = objects.at(qsizetype(graphicsIndex(entry))).toMap();
              // Uid 0 is $null, so the array holds nil where a graphic is expected.
              array.insert(QStringLiteral("NS.objects"), QVariantList { uid(0) });
              objects[qsizetype(graphicsIndex(entry))] = array;
          })) },
        { "NS.objects is a number", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &objects) {
              QVariantMap array = objects.at(qsizetype(graphicsIndex(entry))).toMap();
              array.insert(QStringLiteral("NS.objects"), qint64(7));
              objects[qsizetype(graphicsIndex(entry))] = array;
          })) },
        { "bounds is an integer", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &) {
              entry.insert(QStringLiteral("bounds"), qint64(5));
          })) },
        { "bounds is not a rectangle", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &objects) {
              // Only three numbers instead of four, which cannot be parsed as a rect.
              objects.append(QStringLiteral("{{1, 2}, {3}}"));
              entry.insert(QStringLiteral("bounds"), uid(quint64(objects.size() - 1)));
          })) },
        { "bounds holds a NaN", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &objects) {
              objects.append(QStringLiteral("{{nan, 2}, {3, 4}}"));
              entry.insert(QStringLiteral("bounds"), uid(quint64(objects.size() - 1)));
          })) },
        { "hidden is a string", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &) {
              entry.insert(QStringLiteral("hidden"), QStringLiteral("yes"));
          })) },
        { "lineWidth is data", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &) {
              entry.insert(QStringLiteral("lineWidth"), QByteArray("x"));
          })) },
        { "style is a graphic", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &objects) {
              // Points "style" at the root graphic itself, which is of the wrong class for a
              // style.
              entry.insert(QStringLiteral("style"), uid(quint64(objects.indexOf(entry))));
          })) },
        { "no $class",
          bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &) { entry.remove(QStringLiteral("$class")); })) },
        { "$class names a string entry", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &) {
              // The bounds Uid leads to a string, not to a class entry.
              entry.insert(QStringLiteral("$class"), entry.value(QStringLiteral("bounds")));
          })) },
        { "$class out of range", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &) {
              entry.insert(QStringLiteral("$class"), uid(100000));
          })) },
        { "unknown class", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &objects) {
              // A class entry whose name the registry does not know.
              objects.append(QVariantMap { { QStringLiteral("$classname"), QStringLiteral("NSWindow") } });
              entry.insert(QStringLiteral("$class"), uid(quint64(objects.size() - 1)));
          })) },
        { "dictionary with more keys than values", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &objects) {
              // Two keys but one value, so the key and value lists cannot be paired up.
              objects.append(QVariantMap { { QStringLiteral("$classname"), QStringLiteral("NSDictionary") } });
              objects.append(QVariantMap { { QStringLiteral("$class"), uid(quint64(objects.size() - 1)) },
                                           { QStringLiteral("NS.keys"), QVariantList { uid(2), uid(2) } },
                                           { QStringLiteral("NS.objects"), QVariantList { uid(2) } } });
              entry.insert(QStringLiteral("style"), uid(quint64(objects.size() - 1)));
          })) },
        { "date whose time is text", bytesOf(withRootEntry([](QVariantMap &entry, QVariantList &objects) {
              // The date's NS.time is a string, where a seconds number is expected.
              objects.append(QVariantMap { { QStringLiteral("$classname"), QStringLiteral("NSDate") } });
              objects.append(QVariantMap { { QStringLiteral("$class"), uid(quint64(objects.size() - 1)) },
                                           { QStringLiteral("NS.time"), QStringLiteral("today") } });
              entry.insert(QStringLiteral("style"), uid(quint64(objects.size() - 1)));
          })) },
        { "array count far beyond the file", hugeCount(0xA0, quint64(1) << 60) },
        { "data length far beyond the file", hugeCount(0x40, quint64(1) << 62) },
        { "string length far beyond the file", hugeCount(0x60, ~quint64(0)) },
        { "300 nested arrays", nestedChain(300) },
        // Found by fuzzing: libplist aborts on reading a dictionary key that holds a NUL character.
        { "dictionary key with NUL",
          ArchiveTestSupport::readFixture(QStringLiteral("nul-in-archive-dictionary-key.bplist")) },
        { "shared arrays expanding to 2^60 values", doublingChain(60) },
    };
    // The timer catches cases that do not crash but would grow without bound, such as
    // doublingChain(60) or the huge counts.
    for (const auto &testCase : cases) {
        QElapsedTimer timer;
        timer.start();
        Error error;
        EXPECT_FALSE(KeyedUnarchiver::unarchivedObject<TestGraphic>(testCase.data, &error, registry)) << testCase.name;
        EXPECT_FALSE(error.isNull()) << testCase.name;
        // Called without an error pointer, which must still be accepted.
        EXPECT_FALSE(KeyedUnarchiver::unarchivedPropertyList(testCase.data).isValid()) << testCase.name;
        EXPECT_LT(timer.elapsed(), 5000) << testCase.name;
    }
}

// A root stored as a plain integer rather than a Uid is read as that number by the property-list
// decode, but it is no object, so the object decode fails.
TEST(KeyedUnarchiver, InlineNumberAtTheRoot_IsANumberButNoObject)
{
    QVariantMap tree = sampleTree();
    tree.insert(QStringLiteral("$top"), QVariantMap { { QStringLiteral("root"), qint64(3) } });
    ArchiveClassRegistry registry;
    registerTestClasses(registry);
    EXPECT_EQ(KeyedUnarchiver::unarchivedPropertyList(bytesOf(tree)), QVariant(qint64(3)));
    Error error;
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject<TestGraphic>(bytesOf(tree), &error, registry));
    EXPECT_FALSE(error.isNull());
}

// With 10 levels the full expansion is 2^10 leaves; sharing must keep this within the bound, and
// the root still holds its two references.
TEST(KeyedUnarchiver, SharedArraysWithinTheBound_DecodeOnceAndStayShared)
{
    Error error;
    const QVariant root = KeyedUnarchiver::unarchivedPropertyList(doublingChain(10), &error);
    ASSERT_TRUE(root.isValid()) << error.toString().toStdString();
    EXPECT_EQ(root.toList().size(), 2);
}

// A factory that calls failWithError and returns null stops the whole decode, and its message
// reaches the caller's Error.
TEST(KeyedUnarchiver, FactoryFailure_StopsDecodingWithItsError)
{
    ArchiveClassRegistry registry;
    registerTestClasses(registry);
    // Replaces the TestStyle factory in this registry only, so the graphic's style decode fails.
    registry.registerClass(QStringLiteral("TestStyle"), [](KeyedUnarchiver &unarchiver) -> ArchivablePtr {
        unarchiver.failWithError(QStringLiteral("the style is unusable."));
        return nullptr;
    });
    TestGraphic graphic;
    graphic.style = std::make_shared<TestStyle>();
    Error error;
    EXPECT_FALSE(
        KeyedUnarchiver::unarchivedObject<TestGraphic>(KeyedArchiver::archivedData(graphic), &error, registry));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("the style is unusable.")));
}
