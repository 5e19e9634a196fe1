/*
 * Checks that ObservableDictionary loads a property list only when its root is a map, tells
 * observers about each key that changes when all its values are replaced, and either takes its
 * values from a named resource or keeps them when that resource is missing. Recorder gathers the
 * key paths it is notified of, so the tests can count and look for them after the change.
 */
#include "ViewsAndControls/Bindings/ObservableDictionary.h"

#include "Platform/Archive/PropertyList.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Keeps every key path it is told of, in the order given and with repeats, and ignores the other
// arguments.
class Recorder : public KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &keyPath, KeyValueObservable *, const KeyValueChange &, void *) override
    {
        keys.append(keyPath);
    }
    QStringList keys;
};

} // namespace

TEST(ObservableDictionary, PropertyListFile_ServesItsValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Units.plist"));
    ASSERT_TRUE(PropertyList::writeFile(QVariantMap{{QStringLiteral("hours"), QStringLiteral("h")}}, path,
                                        PropertyList::Format::Xml));
    // The dictionary comes back as an owned pointer, and the test expects null when loading fails.
    std::unique_ptr<ObservableDictionary> units = ObservableDictionary::fromPropertyList(path);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->valueForKey(QStringLiteral("hours")).toString(), QStringLiteral("h"));

    const QString list = dir.filePath(QStringLiteral("List.plist"));
    // The root of this file is a list, not a map, so loading must fail and fill in the error.
    ASSERT_TRUE(PropertyList::writeFile(QVariantList{1, 2}, list, PropertyList::Format::Xml));
    Error error;
    EXPECT_EQ(ObservableDictionary::fromPropertyList(list, &error), nullptr);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    // A file that does not exist also gives null; no error pointer is passed, so that argument can
    // be left out.
    EXPECT_EQ(ObservableDictionary::fromPropertyList(dir.filePath(QStringLiteral("Missing.plist"))), nullptr);
}

TEST(ObservableDictionary, SetValues_TellsObserversOfEachKeyThatChanged)
{
    ObservableDictionary attributes({{QStringLiteral("name"), QStringLiteral("Offer")}, {QStringLiteral("count"), 2}});
    Recorder recorder;
    for (const QString &key : {QStringLiteral("name"), QStringLiteral("count"), QStringLiteral("note")})
        attributes.addObserver(&recorder, key);

    // "name" keeps its value and should not be reported. "count" is missing from the new map, so
    // it is dropped and reported. "note" is new. That gives two notifications.
    attributes.setValues({{QStringLiteral("name"), QStringLiteral("Offer")}, {QStringLiteral("note"), QStringLiteral("x")}});

    EXPECT_EQ(recorder.keys.size(), 2);
    EXPECT_TRUE(recorder.keys.contains(QStringLiteral("count")));
    EXPECT_TRUE(recorder.keys.contains(QStringLiteral("note")));
    // A key dropped by setValues reads back as an invalid QVariant.
    EXPECT_FALSE(attributes.valueForKey(QStringLiteral("count")).isValid());
}

TEST(ObservableDictionary, IBPlistFileName_ServesTheResourceOrKeepsTheValues)
{
    ObservableDictionary units({ { QStringLiteral("days"), QStringLiteral("d") } });
    // The old "days" entry does not survive, because the values must equal exactly the two entries
    // the resource holds.
    ASSERT_TRUE(units.setIBPlistFileName(QStringLiteral("Tests/ServedUnits.plist")));
    EXPECT_EQ(units.values(), (QVariantMap { { QStringLiteral("hours"), QStringLiteral("h") },
                                             { QStringLiteral("pieces"), QStringLiteral("pcs.") } }));

    Error error;
    // A failed load reports an error and leaves the values from the earlier load in place.
    EXPECT_FALSE(units.setIBPlistFileName(QStringLiteral("Tests/Missing.plist"), &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_EQ(units.valueForKey(QStringLiteral("hours")).toString(), QStringLiteral("h"));
}
