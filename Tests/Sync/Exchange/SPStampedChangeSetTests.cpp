#include "Sync/Exchange/SPStampedChangeSet.h"
#include "Sync/SyncLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

struct Stamped
{
    SPChangeSet changes;
    SPChangeStamp stamp;
};

Stamped update(const char *id, const char *key, const char *value, qint64 counter, const char *device)
{
    SPChangeSet changes;
    changes.updateValues({ { key, value } }, id);
    return { changes, { counter, device } };
}

Stamped insert(const char *id, const QVariantMap &values, qint64 counter, const char *device)
{
    SPChangeSet changes;
    changes.insertValues(values, id);
    return { changes, { counter, device } };
}

Stamped remove(const char *id, qint64 counter, const char *device)
{
    SPChangeSet changes;
    changes.deleteObjectWithID(id);
    return { changes, { counter, device } };
}

} // namespace

// Devices take in the same iterations in different orders; each order must give the same changes.
TEST(SPStampedChangeSet, AnyOrderOfMerging_GivesTheSameChanges)
{
    struct Case
    {
        const char *name;
        QList<Stamped> iterations;
        SPChangeSet expected;
    };
    const Case cases[] = {
        { "concurrent updates: higher counter wins",
          { update("x@Item", "title", "from B", 3, "B"), update("x@Item", "title", "from C", 4, "C") },
          SPChangeSet({}, { { "x@Item", { { "title", "from C" } } } }, {}) },
        { "equal counters: the greater short id wins",
          { update("x@Item", "title", "from C", 4, "C"), update("x@Item", "title", "from B", 4, "B") },
          SPChangeSet({}, { { "x@Item", { { "title", "from C" } } } }, {}) },
        { "a deletion wins over a later update",
          { remove("x@Item", 2, "B"), update("x@Item", "title", "late", 5, "C") },
          SPChangeSet({}, {}, { "x@Item" }) },
        { "a later insert (an undone deletion) wins over the deletion",
          { remove("x@Item", 2, "B"), insert("x@Item", { { "title", "back" } }, 3, "B") },
          SPChangeSet({ { "x@Item", { { "title", "back" } } } }, {}, {}) },
        { "an update later than the insert lies over it",
          { insert("x@Item", { { "title", "new" }, { "nr", "1" } }, 2, "B"), update("x@Item", "nr", "2", 3, "C") },
          SPChangeSet({ { "x@Item", { { "title", "new" }, { "nr", "2" } } } }, {}, {}) },
        { "an update stamped after a deletion survives it when a later insert brings the object back",
          { remove("x@Item", 2, "B"), insert("x@Item", { { "title", "back" }, { "nr", "1" } }, 3, "B"),
            update("x@Item", "nr", "5", 5, "C") },
          SPChangeSet({ { "x@Item", { { "title", "back" }, { "nr", "5" } } } }, {}, {}) },
        { "values set before a deletion die with it, whatever the order",
          { insert("x@Item", { { "title", "first" }, { "nr", "1" } }, 1, "A"), update("x@Item", "nr", "2", 2, "C"),
            remove("x@Item", 3, "B"), insert("x@Item", { { "title", "again" } }, 4, "B") },
          SPChangeSet({ { "x@Item", { { "title", "again" } } } }, {}, {}) },
        { "an update after a deletion with no insert after it is gone with the object",
          { update("x@Item", "nr", "7", 6, "C"), insert("x@Item", { { "title", "t" } }, 1, "A"), remove("x@Item", 4, "B") },
          SPChangeSet({}, {}, { "x@Item" }) },
    };
    for (const Case &c : cases) {
        QList<int> order(c.iterations.size());
        std::iota(order.begin(), order.end(), 0);
        do {
            SPStampedChangeSet merged;
            for (int index : order)
                merged.merge(c.iterations[index].changes, c.iterations[index].stamp);
            EXPECT_EQ(merged.changeSet(), c.expected) << c.name << "\n" << merged.changeSet().description().toStdString();
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(SPStampedChangeSet, ChangesHeldHere_OutrankOlderIncomingOnes)
{
    SPStampedChangeSet held;
    held.merge(update("x@Item", "title", "mine", 7, "A").changes, { 7, "A" });
    held.merge(remove("gone@Item", 6, "A").changes, { 6, "A" });
    held.merge(insert("back@Item", { { "title", "b" } }, 9, "A").changes, { 9, "A" });

    SPStampedChangeSet incoming;
    SPChangeSet changes;
    changes.updateValues({ { "title", "theirs" }, { "nr", "5" } }, "x@Item");
    changes.updateValues({ { "title", "t" } }, "gone@Item");
    changes.deleteObjectWithID("back@Item");
    changes.updateValues({ { "title", "untouched" } }, "other@Item");
    incoming.merge(changes, { 5, "B" });
    incoming.merge(update("newer@Item", "title", "newer", 8, "B").changes, { 8, "B" });
    held.merge(update("newer@Item", "title", "older here", 2, "A").changes, { 2, "A" });

    incoming.dropChangesOutrankedBy(held);
    const SPChangeSet expected({}, { { "x@Item", { { "nr", "5" } } }, { "other@Item", { { "title", "untouched" } } },
                                     { "newer@Item", { { "title", "newer" } } } },
                               {});
    EXPECT_EQ(incoming.changeSet(), expected) << incoming.changeSet().description().toStdString();
    EXPECT_EQ(incoming.highestCounter(), 8);
}

// Re-inserted here after a deletion taken in with a value stamped later still: that value counts.
TEST(SPStampedChangeSet, AnInsertHeldHere_OverAnIncomingDeletion_KeepsIncomingValuesStampedLater)
{
    SPStampedChangeSet held;
    held.merge(insert("x@Item", { { "title", "mine" }, { "nr", "1" } }, 6, "A").changes, { 6, "A" });
    SPStampedChangeSet incoming;
    incoming.merge(remove("x@Item", 5, "B").changes, { 5, "B" });
    incoming.merge(update("x@Item", "nr", "9", 8, "C").changes, { 8, "C" });
    incoming.dropChangesOutrankedBy(held);
    EXPECT_EQ(incoming.changeSet(), SPChangeSet({}, { { "x@Item", { { "nr", "9" } } } }, {}))
        << incoming.changeSet().description().toStdString();
}

// Deleted here (7/A) after this device pushed a value stamped later still (10/C); an insert stamped
// after the deletion (9/B) brings the object back. The object is made anew here from the insert's
// values alone, so the insert must carry the later value held here, not leave it out.
TEST(SPStampedChangeSet, AnInsertOverADeletionHeldHere_CarriesTheValuesHeldHereStampedLater)
{
    SPStampedChangeSet held;
    held.merge(update("x@Item", "title", "by C", 10, "C").changes, { 10, "C" });
    held.merge(update("x@Item", "nr", "before", 6, "C").changes, { 6, "C" });
    held.merge(remove("x@Item", 7, "A").changes, { 7, "A" });
    SPStampedChangeSet incoming;
    incoming.merge(insert("x@Item", { { "title", "by B" }, { "price", "2" } }, 9, "B").changes, { 9, "B" });
    incoming.dropChangesOutrankedBy(held);
    EXPECT_EQ(incoming.changeSet(), SPChangeSet({ { "x@Item", { { "title", "by C" }, { "price", "2" } } } }, {}, {}))
        << incoming.changeSet().description().toStdString();
}

// A value held here (5/A) that an incoming one stamped later (8/B) replaces, made without seeing it:
// the dropped value is a decision the user can see, as when the held value wins.
TEST(SPStampedChangeSet, AHeldValueGivingWayToALaterIncomingOne_IsADecision)
{
    SPStampedChangeSet held;
    held.merge(update("x@Item", "title", "held", 5, "A").changes, { 5, "A" });
    held.merge(update("x@Item", "nr", "same", 5, "A").changes, { 5, "A" });
    SPStampedChangeSet incoming;
    incoming.merge(update("x@Item", "title", "later", 8, "B").changes, { 8, "B" });
    incoming.merge(update("x@Item", "nr", "same", 8, "B").changes, { 8, "B" });
    SyncLog::DecisionCollector decisions;
    incoming.dropChangesOutrankedBy(held);
    EXPECT_EQ(incoming.changeSet(), SPChangeSet({}, { { "x@Item", { { "title", "later" }, { "nr", "same" } } } }, {}));
    ASSERT_EQ(decisions.decisions().size(), 1);
    EXPECT_EQ(decisions.decisions().first().key, "title");
    EXPECT_EQ(decisions.decisions().first().keptValue, "later");
    EXPECT_EQ(decisions.decisions().first().droppedValue, "held");
}

// A deletion held here (4/A) that an insert every incoming iteration had seen (so not among the held
// changes) undid: the object is here, and a later incoming update of it is taken in, not dropped as if
// the deletion were its fate.
TEST(SPStampedChangeSet, AnUpdateOfAnObjectHereDespiteAHeldDeletion_IsKept)
{
    SPStampedChangeSet held;
    held.merge(remove("x@Item", 4, "A").changes, { 4, "A" });
    for (const bool here : { true, false }) {
        SCOPED_TRACE(here ? "brought back here" : "gone here");
        SPStampedChangeSet incoming;
        incoming.merge(update("x@Item", "title", "new", 6, "K").changes, { 6, "K" });
        incoming.dropChangesOutrankedBy(held, [here](const QString &) { return here; });
        const SPChangeSet expected = here ? SPChangeSet({}, { { "x@Item", { { "title", "new" } } } }, {}) : SPChangeSet();
        EXPECT_EQ(incoming.changeSet(), expected) << incoming.changeSet().description().toStdString();
    }
}

// An update (8/A) taken in while its object had not arrived here changed nothing; the insert that
// brings the object (5/B, made without seeing the update) must carry the later value, as the devices
// that had the object when the update came keep it. An object that is here kept the update's value.
TEST(SPStampedChangeSet, AnInsertOfAnObjectNotHere_CarriesTheValuesHeldHereStampedLater)
{
    SPStampedChangeSet held;
    held.merge(update("x@Item", "title", "by A", 8, "A").changes, { 8, "A" });
    held.merge(update("x@Item", "nr", "older", 3, "C").changes, { 3, "C" });
    for (const bool here : { true, false }) {
        SCOPED_TRACE(here ? "here" : "not here");
        SPStampedChangeSet incoming;
        incoming.merge(insert("x@Item", { { "title", "by B" }, { "nr", "by B" } }, 5, "B").changes, { 5, "B" });
        incoming.dropChangesOutrankedBy(held, [here](const QString &) { return here; });
        const SPChangeSet expected = here ? SPChangeSet({ { "x@Item", { { "nr", "by B" } } } }, {}, {})
                                          : SPChangeSet({ { "x@Item", { { "title", "by A" }, { "nr", "by B" } } } }, {}, {});
        EXPECT_EQ(incoming.changeSet(), expected) << incoming.changeSet().description().toStdString();
    }
}
