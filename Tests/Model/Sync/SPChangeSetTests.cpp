/*
 * Tests SPChangeSet, a record of inserted values, updated values and deleted ids, keyed by strings
 * of the form "id@Entity". The tests check how several changes to one object fold into one entry,
 * how removing keys shrinks or drops an entry, how a later set merges into an earlier one, and how
 * conflicts with an incoming set change both sets. They also check that a copied set reconciles
 * without touching the original, that the keyed archive round-trips every kind of value, and that
 * malformed archives give an error and no set. Expected states are built with the three-collection
 * constructor and compared with operator==, and description() appears in the failure messages.
 */
#include "Model/Sync/SPChangeSet.h"

#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/Foundation/Decimal.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Values = SPChangeSet::Values;
using ObjectValues = SPChangeSet::ObjectValues;

// Builds a Values map from literal key/value pairs, so the cases below can state values inline.
Values values(std::initializer_list<std::pair<QString, QVariant>> pairs)
{
    Values result;
    for (const auto &pair : pairs)
        result.insert(pair.first, pair.second);
    return result;
}

// Turns the set's description into a std::string for gtest failure messages.
std::string text(const SPChangeSet &changeSet)
{
    return changeSet.description().toStdString();
}

} // namespace

// A single deletion is enough to count as a change, and removeAllChanges brings the set back to
// the empty state.
TEST(SPChangeSet, NewSet_HasNoChanges)
{
    SPChangeSet changeSet;
    EXPECT_FALSE(changeSet.hasChanges());
    changeSet.deleteObjectWithID(QStringLiteral("x@Item"));
    EXPECT_TRUE(changeSet.hasChanges());
    changeSet.removeAllChanges();
    EXPECT_FALSE(changeSet.hasChanges());
}

// Each row records a few changes of one object, in order, and states what the set holds afterwards.
TEST(SPChangeSet, RecordingRules_FoldRepeatedChangesOfOneObject)
{
    // Every step in every case acts on this one id, so the rows test folding on a single object.
    const QString id = QStringLiteral("a1@Entry");
    enum Kind { Insert, Update, Delete };
    struct Step
    {
        Kind kind;
        Values values;
    };
    // Expected contents of the three collections after the steps have run, in the order of the
    // SPChangeSet constructor.
    struct Case
    {
        const char *name;
        QList<Step> steps;
        ObjectValues inserted;
        ObjectValues updated;
        QSet<QString> deleted;
    };
    // Shared values for the rows whose content does not matter, only the order of steps.
    const Values nr1 = values({ { "nr", "1" } });
    // Worked row: Insert {nr 1, subject Hi} then Update {nr 2} leaves one insert {nr 2, subject
    // Hi} and no update, because the update is merged key by key into the pending insert.
    const Case cases[] = {
        { "insert then update leaves one insert with the updated values",
          { { Insert, values({ { "nr", "1" }, { "subject", "Hi" } }) }, { Update, values({ { "nr", "2" } }) } },
          { { id, values({ { "nr", "2" }, { "subject", "Hi" } }) } },
          {},
          {} },
        { "update then insert: the later insert wins as a whole and the update ends",
          { { Update, values({ { "nr", "9" }, { "header", "H" } }) },
            { Insert, values({ { "nr", "1" }, { "subject", "Hi" } }) } },
          { { id, values({ { "nr", "1" }, { "subject", "Hi" } }) } },
          {},
          {} },
        { "two updates merge, the later value wins",
          { { Update, values({ { "nr", "1" }, { "subject", "A" } }) }, { Update, values({ { "nr", "2" } }) } },
          {},
          { { id, values({ { "nr", "2" }, { "subject", "A" } }) } },
          {} },
        { "an insert replaces an earlier insert as a whole",
          { { Insert, values({ { "nr", "1" }, { "subject", "A" } }) }, { Insert, values({ { "nr", "2" } }) } },
          { { id, values({ { "nr", "2" } }) } },
          {},
          {} },
        { "an update of a deleted object is ignored", { { Delete, {} }, { Update, nr1 } }, {}, {}, { id } },
        { "an update without values is ignored", { { Update, {} } }, {}, {}, {} },
        { "delete after insert leaves only the deletion", { { Insert, nr1 }, { Delete, {} } }, {}, {}, { id } },
        { "delete after update leaves only the deletion", { { Update, nr1 }, { Delete, {} } }, {}, {}, { id } },
        { "insert after delete ends the deletion", { { Delete, {} }, { Insert, nr1 } }, { { id, nr1 } }, {}, {} },
        { "a cleared value is recorded like any other",
          { { Insert, nr1 }, { Update, values({ { "nr", SPChangeSet::clearedValue() } }) } },
          { { id, values({ { "nr", SPChangeSet::clearedValue() } }) } },
          {},
          {} },
    };
    // Each case starts from a fresh set, so no row depends on another.
    for (const Case &c : cases) {
        SPChangeSet changeSet;
        for (const Step &step : c.steps) {
            switch (step.kind) {
            case Insert:
                changeSet.insertValues(step.values, id);
                break;
            case Update:
                changeSet.updateValues(step.values, id);
                break;
            case Delete:
                changeSet.deleteObjectWithID(id);
                break;
            }
        }
        // The whole set is compared, so a stray update or deletion left beside the expected insert
        // also fails.
        EXPECT_EQ(changeSet, SPChangeSet(c.inserted, c.updated, c.deleted)) << c.name << "\n" << text(changeSet);
    }
}

TEST(SPChangeSet, RemovingTheLastValue_RemovesTheObjectsEntry)
{
    SPChangeSet changeSet;
    changeSet.insertValues(values({ { "nr", "1" }, { "title", "T" } }), QStringLiteral("i@Item"));
    changeSet.updateValues(values({ { "price", QVariant::fromValue(Decimal(5)) } }), QStringLiteral("u@Item"));

    // Removing one key of an inserted object keeps the rest of its values: here title stays.
    changeSet.removeKeyForInsertedObjectWithID(QStringLiteral("nr"), QStringLiteral("i@Item"));
    EXPECT_EQ(changeSet.insertedObjects().value(QStringLiteral("i@Item")), values({ { "title", "T" } }));
    // Removing the last key drops the object from the inserted objects entirely rather than
    // leaving an empty entry.
    changeSet.removeKeyForInsertedObjectWithID(QStringLiteral("title"), QStringLiteral("i@Item"));
    EXPECT_FALSE(changeSet.insertedObjects().contains(QStringLiteral("i@Item")));

    // Removing a key the update does not hold leaves the entry as it was.
    changeSet.removeKeyForUpdatedObjectWithID(QStringLiteral("other"), QStringLiteral("u@Item"));
    EXPECT_TRUE(changeSet.updatedObjects().contains(QStringLiteral("u@Item")));
    // Price was the only value of the only update and the insert is already gone, so the set is
    // now empty.
    changeSet.removeKeyForUpdatedObjectWithID(QStringLiteral("price"), QStringLiteral("u@Item"));
    EXPECT_FALSE(changeSet.hasChanges());

    // Unknown objects are left alone.
    changeSet.removeKeyForUpdatedObjectWithID(QStringLiteral("price"), QStringLiteral("none@Item"));
    // Neither removal finds the id, and neither creates an entry for it.
    changeSet.removeObjectWithID(QStringLiteral("none@Item"));
    EXPECT_FALSE(changeSet.hasChanges());
}

TEST(SPChangeSet, Merge_RecordsTheLaterSetsInsertsUpdatesAndDeletions)
{
    SPChangeSet earlier;
    // Trace of the merge. e@Entry: the earlier insert {nr 1, subject A} plus the later update {nr
    // 2} gives insert {nr 2, subject A}. c@Client: the later insert replaces the earlier update as
    // a whole. gone@Item: the later deletion ends the earlier update.
    earlier.insertValues(values({ { "nr", "1" }, { "subject", "A" } }), QStringLiteral("e@Entry"));
    earlier.updateValues(values({ { "name", "Old" } }), QStringLiteral("c@Client"));
    earlier.updateValues(values({ { "price", "1" } }), QStringLiteral("gone@Item"));

    SPChangeSet later;
    later.updateValues(values({ { "nr", "2" } }), QStringLiteral("e@Entry"));
    later.insertValues(values({ { "name", "New" }, { "company", "Acme" } }), QStringLiteral("c@Client"));
    later.deleteObjectWithID(QStringLiteral("gone@Item"));
    later.insertValues(values({ { "title", "T" } }), QStringLiteral("new@Item"));

    // Merging changes earlier in place; later is only read.
    earlier.mergeWithChangeSet(later);
    const SPChangeSet expected({ { QStringLiteral("e@Entry"), values({ { "nr", "2" }, { "subject", "A" } }) },
                                 { QStringLiteral("c@Client"), values({ { "name", "New" }, { "company", "Acme" } }) },
                                 { QStringLiteral("new@Item"), values({ { "title", "T" } }) } },
                               {}, { QStringLiteral("gone@Item") });
    EXPECT_EQ(earlier, expected) << text(earlier);
}

TEST(SPChangeSet, Conflicts_DeletionsWinAndIncomingValuesWinPerProperty)
{
    SPChangeSet local;
    // Local changes: an update to an object deleted on the other side, a local deletion, an update
    // that overlaps on price, an insert, and an update to an object inserted on the other side.
    local.updateValues(values({ { "price", "10" } }), QStringLiteral("deletedThere@Item"));
    local.deleteObjectWithID(QStringLiteral("deletedHere@Item"));
    local.updateValues(values({ { "price", "11" }, { "name", "Mine" } }), QStringLiteral("both@Item"));
    local.insertValues(values({ { "uniqueID", "new@Item" }, { "title", "Mine" }, { "nr", "7" } }),
                       QStringLiteral("new@Item"));
    local.updateValues(values({ { "nr", "5" } }), QStringLiteral("insertedThere@Item"));

    SPChangeSet incoming;
    incoming.deleteObjectWithID(QStringLiteral("deletedThere@Item"));
    incoming.updateValues(values({ { "price", "20" } }), QStringLiteral("deletedHere@Item"));
    incoming.updateValues(values({ { "price", "21" } }), QStringLiteral("both@Item"));
    incoming.updateValues(values({ { "title", "Theirs" } }), QStringLiteral("new@Item"));
    incoming.insertValues(values({ { "nr", "6" } }), QStringLiteral("insertedThere@Item"));

    // Resolution changes both sets, as the two expectations below show: local loses what incoming
    // overrides, and incoming loses its update to an object local deleted.
    local.resolveConflictsUsingChangeSet(incoming);

    // Trace for local. deletedThere's update is dropped because the incoming deletion wins.
    // deletedHere stays deleted. both@Item keeps only name, since incoming sets price. new@Item's
    // insert takes the incoming title "Theirs". insertedThere's update is dropped because the
    // incoming insert wins.
    const SPChangeSet expectedLocal(
        { { QStringLiteral("new@Item"), values({ { "uniqueID", "new@Item" }, { "title", "Theirs" }, { "nr", "7" } }) } },
        { { QStringLiteral("both@Item"), values({ { "name", "Mine" } }) } },
        { QStringLiteral("deletedHere@Item") });
    EXPECT_EQ(local, expectedLocal) << text(local);

    // Incoming loses only its update to deletedHere, which local deleted; its other changes stay
    // as they were.
    const SPChangeSet expectedIncoming({ { QStringLiteral("insertedThere@Item"), values({ { "nr", "6" } }) } },
                                       { { QStringLiteral("both@Item"), values({ { "price", "21" } }) },
                                         { QStringLiteral("new@Item"), values({ { "title", "Theirs" } }) } },
                                       { QStringLiteral("deletedThere@Item") });
    EXPECT_EQ(incoming, expectedIncoming) << text(incoming);
}

// Sync reconciles a copy of the local set; should that sync fail, the local set must still hold every
// change for the next attempt.
TEST(SPChangeSet, ReconcilingACopy_LeavesTheOriginalWhole)
{
    // The original local set, holding an update and an insert that the incoming set will both
    // touch.
    SPChangeSet local;
    local.updateValues(values({ { "price", "11" }, { "name", "Mine" } }), QStringLiteral("both@Item"));
    local.insertValues(values({ { "title", "T" } }), QStringLiteral("new@Item"));
    // A snapshot of local, to prove below that the copy's reconciliation never reaches it.
    const SPChangeSet before = local;

    // Reconciliation runs on this copy, as sync does; it has the same contents as local.
    SPChangeSet outgoing = local;
    SPChangeSet incoming;
    incoming.updateValues(values({ { "price", "21" } }), QStringLiteral("both@Item"));
    incoming.updateValues(values({ { "title", "X" } }), QStringLiteral("new@Item"));
    outgoing.resolveConflictsUsingChangeSet(incoming);

    // The copy really changed, so the equality on the next line is not trivially true.
    EXPECT_NE(outgoing, before);
    // The original still holds every change, because the copy did not share its storage.
    EXPECT_EQ(local, before) << text(local);
}

TEST(SPChangeSet, Archive_RoundTripsEveryKindOfValue)
{
    // A time with milliseconds, in UTC, so the round trip has to keep sub-second precision and the
    // time zone.
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 10, 250), Qt::UTC);
    SPChangeSet changeSet;
    // One insert with a value of each plain kind: string, integer, bool, Decimal, date-time, an id
    // string and the cleared marker.
    changeSet.insertValues(values({ { "uniqueID", "e1@Entry" },
                                    { "nr", "2024-0001" },
                                    { "status", 1 },
                                    { "calculatesWithTax", true },
                                    { "currencyRate", QVariant::fromValue(Decimal::fromString(u"1.0825")) },
                                    { "rounding", QVariant::fromValue(Decimal::fromString(u"0.05")) },
                                    { "entryDate", when },
                                    { "client", "c1@Client" },
                                    { "project", SPChangeSet::clearedValue() } }),
                           QStringLiteral("e1@Entry"));
    // Nested list and map values, bytes that contain a zero byte and 0xff, and a Decimal whose
    // integer part has 20 digits, more than a 64-bit integer holds.
    changeSet.updateValues(
        values(
            { { "value",
                QVariantList { 1, QStringLiteral("uuid://x@Unit"), QVariantMap { { QStringLiteral("k"), false } } } },
              { "predicateData", QByteArray("\x00\x01\xff", 3) },
              { "amount", QVariant::fromValue(Decimal::fromString(u"-12345678901234567890.12")) } }),
        QStringLiteral("p1@Parameter"));
    changeSet.deleteObjectWithID(QStringLiteral("d1@Item"));
    changeSet.deleteObjectWithID(QStringLiteral("d2@Item"));

    Error error;
    // An empty result counts as failure, and the error explains it.
    const QByteArray data = changeSet.archivedData(&error);
    ASSERT_FALSE(data.isEmpty()) << error.toString().toStdString();
    const std::optional<SPChangeSet> back = SPChangeSet::fromArchivedData(data, &error);
    ASSERT_TRUE(back) << error.toString().toStdString();
    EXPECT_EQ(*back, changeSet) << text(*back);
    // Equality alone could hide a changed type, so three values are read back and checked as
    // Decimal, as the cleared marker and as a date.
    const Values entry = back->insertedObjects().value(QStringLiteral("e1@Entry"));
    EXPECT_EQ(entry.value(QStringLiteral("currencyRate")).value<Decimal>(), Decimal::fromString(u"1.0825"));
    EXPECT_TRUE(SPChangeSet::isClearedValue(entry.value(QStringLiteral("project"))));
    EXPECT_EQ(entry.value(QStringLiteral("entryDate")).toDateTime(), when);

    // The file's layout: "i", "u" and "d" at the root, the deleted ids as a set of strings.
    const QVariantMap root = KeyedUnarchiver::unarchivedPropertyList(data).toMap();
    // QVariantMap keys come back in ascending order, so the full root is exactly these three keys.
    EXPECT_EQ(root.keys(), (QStringList { "d", "i", "u" }));
    EXPECT_EQ(root.value(QStringLiteral("d")).value<QSet<QString>>(),
              (QSet<QString> { QStringLiteral("d1@Item"), QStringLiteral("d2@Item") }));

    // Empty collections are left out and read back as empty.
    SPChangeSet onlyDeletions;
    onlyDeletions.deleteObjectWithID(QStringLiteral("d1@Item"));
    // Written without an error argument; only the deletions key is stored.
    const QByteArray small = onlyDeletions.archivedData();
    EXPECT_EQ(KeyedUnarchiver::unarchivedPropertyList(small).toMap().keys(), QStringList { "d" });
    EXPECT_EQ(SPChangeSet::fromArchivedData(small), onlyDeletions);
    // An empty set archives to something that still reads back as an empty set.
    EXPECT_EQ(SPChangeSet::fromArchivedData(SPChangeSet().archivedData()), SPChangeSet());
}

TEST(SPChangeSet, DamagedArchives_GiveAnErrorAndNoChangeSet)
{
    // Builds a well-formed keyed archive around any root, so each case below is broken only in its
    // structure.
    const auto archive = [](const QVariant &root) { return KeyedArchiver::archivedData(root); };
    const QVariantMap goodValues { { QStringLiteral("nr"), QStringLiteral("1") } };
    const struct
    {
        const char *name;
        QByteArray data;
    } cases[] = {
        { "not an archive", QByteArray("bplist00 but not really") },
        { "empty bytes", QByteArray() },
        { "root is an array", archive(QVariantList { QStringLiteral("i") }) },
        { "inserts are not a dictionary", archive(QVariantMap { { QStringLiteral("i"), QStringLiteral("x") } }) },
        { "values are not a dictionary",
          archive(QVariantMap { { QStringLiteral("u"), QVariantMap { { QStringLiteral("a@Item"), 5 } } } }) },
        { "deleted ids are a number", archive(QVariantMap { { QStringLiteral("d"), 3 } }) },
        { "deleted ids hold a number", archive(QVariantMap { { QStringLiteral("d"), QVariantList { 1, 2 } } }) },
    };
    // Every damaged case must give no set and also a non-null error; either one alone fails.
    for (const auto &c : cases) {
        Error error;
        EXPECT_FALSE(SPChangeSet::fromArchivedData(c.data, &error)) << c.name;
        EXPECT_FALSE(error.isNull()) << c.name;
    }

    // Deleted ids written as an array of strings are read as the set they stand for.
    const std::optional<SPChangeSet> fromArray = SPChangeSet::fromArchivedData(
        archive(QVariantMap { { QStringLiteral("d"), QVariantList { QStringLiteral("a@Item") } },
                              { QStringLiteral("i"), QVariantMap { { QStringLiteral("b@Item"), goodValues } } } }));
    // An array of id strings under "d" is accepted alongside the set form checked in the cases
    // above.
    ASSERT_TRUE(fromArray);
    EXPECT_EQ(fromArray->deletedObjects(), QSet<QString> { QStringLiteral("a@Item") });
    EXPECT_EQ(fromArray->insertedObjects().value(QStringLiteral("b@Item")), goodValues);
}
