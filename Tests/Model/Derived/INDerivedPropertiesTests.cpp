/*
 * Tests INDerivedEntityDescription and the derived properties it drives on the fixture's TestDoc,
 * TestLine and TestCur. The first test checks the description built from a class: one instance per
 * class, definitions by name, and a shared tree of key-path nodes. Each node lists the definitions
 * whose paths end there. The other tests count change notifications through ChangeCounter and
 * recomputations through the documents' computation counters. They show that an input change only
 * marks dependent values stale, and that each stale value is recomputed once on the next read.
 * They also cover added, removed and replaced relationship targets, fetched objects, faults,
 * reset, undo of a deletion and the "AsCurrency" keys.
 */
#include "Model/DerivedFixture.h"

#include "Platform/Undo/UndoManager.h"

TEST(INDerivedEntityDescription, KeyPaths_BuildOneSharedTreeWithDefinitionsWhereThePathsEnd)
{
    const INDerivedEntityDescription &description
        = INDerivedEntityDescription::entityDescriptionForClass<TestDoc>(QStringLiteral("TestDoc"));
    // A second request for the same class must return the same object, not build another.
    EXPECT_EQ(&description, &INDerivedEntityDescription::entityDescriptionForClass<TestDoc>(QStringLiteral("TestDoc")))
        << "built once per class";
    EXPECT_EQ(description.cachedPropertyCount(), 3);
    // The digit after the name marks caching: the redefined case below turns an uncached "a" into
    // ":0", so total, nothing and doubled make the three cached ones.
    EXPECT_EQ(description.definition(QStringLiteral("total"))->description(), QStringLiteral("(total:1)"));
    EXPECT_EQ(description.definition(QStringLiteral("lineCount"))->description(), QStringLiteral("(lineCount:0)"));
    // "rate" is a stored input, not a derived property, so it has no definition.
    EXPECT_EQ(description.definition(QStringLiteral("rate")), nullptr);
    // "lines" is shared by total (through "lines.amount") and lineCount; "rate" carries total and nothing.
    EXPECT_EQ(description.derivedDependencyNode().description(),
              QStringLiteral("<:(<lines:(<amount:():((total:1))>):((lineCount:0))>,<rate:():((total:1),(nothing:1))>,"
                             "<currency:(<factor:():((total:1))>):()>,<total:():((doubled:1))>):()>"));

    // The second add of "a" replaces the first, so only "y.z" and the uncached flag remain and "x"
    // leaves the tree.
    const INDerivedEntityDescription redefined(QStringLiteral("Redefined"), [](INDerivedPropertyTable &t) {
        t.add(QStringLiteral("a"), { QStringLiteral("x") }, INDerivedPropertyTable::Caching::Cached);
        t.add(QStringLiteral("a"), { QStringLiteral("y.z") }, INDerivedPropertyTable::Caching::Uncached);
    });
    EXPECT_EQ(redefined.definitions().size(), 1u) << "a later declaration replaces an earlier one";
    EXPECT_EQ(redefined.cachedPropertyCount(), 0);
    EXPECT_EQ(redefined.derivedDependencyNode().description(), QStringLiteral("<:(<y:(<z:():((a:0))>):()>):()>"));
}

TEST_F(DerivedTest, ChangedInput_MarksTheChainStaleAndEachIsRecomputedOnceOnRead)
{
    TestDoc *doc = docWithLines({ 10, 20 });
    EXPECT_EQ(doc->total(), Decimal(30));
    EXPECT_EQ(doc->doubled(), Decimal(60));
    EXPECT_EQ(doc->total(), Decimal(30));
    EXPECT_EQ(doc->totalComputations, 1);
    EXPECT_EQ(doc->doubledComputations, 1);

    // Counts change notifications per key, starting after the values are cached.
    ChangeCounter counter(doc, { QStringLiteral("total"), QStringLiteral("doubled"), QStringLiteral("lineCount") });
    TestLine *line = doc->relatedObjects<TestLine>(QStringLiteral("lines")).first();
    // 10 → 15 makes the total 35 and doubled 70, yet nothing is recomputed until read.
    line->setAmount(Decimal(15));
    EXPECT_EQ(counter.counts.value(QStringLiteral("total")), 1);
    EXPECT_EQ(counter.counts.value(QStringLiteral("doubled")), 1) << "a change of total is a change of doubled";
    EXPECT_EQ(counter.counts.value(QStringLiteral("lineCount")), 0) << "a line's amount does not change the count";
    EXPECT_EQ(doc->totalComputations, 1) << "invalidation computes nothing";

    // Reading doubled first recomputes total once for it; the following reads of total hit the
    // cache, so both counters end at 2.
    EXPECT_EQ(doc->doubled(), Decimal(70));
    EXPECT_EQ(doc->total(), Decimal(35));
    EXPECT_EQ(doc->total(), Decimal(35));
    EXPECT_EQ(doc->totalComputations, 2);
    EXPECT_EQ(doc->doubledComputations, 2);
}

TEST_F(DerivedTest, InsertedLine_IsObservedAndARemovedOneNoLonger)
{
    TestDoc *doc = docWithLines({ 10 });
    EXPECT_EQ(doc->total(), Decimal(10));
    // The line is inserted and priced before the counter starts, so only adding it to the document
    // is counted.
    auto *added = insert<TestLine>();
    added->setAmount(Decimal(5));
    ChangeCounter counter(doc, { QStringLiteral("total"), QStringLiteral("lineCount") });
    doc->addLine(added);
    EXPECT_EQ(counter.counts.value(QStringLiteral("lineCount")), 1);
    EXPECT_EQ(doc->total(), Decimal(15));

    // 10 + 7 = 17: the added line is observed from the moment it joins.
    added->setAmount(Decimal(7));
    EXPECT_EQ(doc->total(), Decimal(17)) << "the new line's change reaches the document";

    doc->removeLine(added);
    EXPECT_EQ(doc->total(), Decimal(10));
    // Snapshots taken after removal; the removed line's later change must move neither the
    // notification count nor the computation count.
    const int computations = doc->totalComputations;
    const int notified = counter.counts.value(QStringLiteral("total"));
    added->setAmount(Decimal(100));
    EXPECT_EQ(counter.counts.value(QStringLiteral("total")), notified) << "the removed line is no longer observed";
    EXPECT_EQ(doc->total(), Decimal(10));
    EXPECT_EQ(doc->totalComputations, computations);
}

TEST_F(DerivedTest, ReplacedToOne_InvalidatesAndTheOldTargetIsNoLongerObserved)
{
    TestDoc *doc = docWithLines({ 10 });
    auto *euro = insert<TestCur>();
    auto *franc = insert<TestCur>();
    euro->setFactor(Decimal(2));
    franc->setFactor(Decimal(3));
    // The total is the lines' sum times the currency factor: 10 × 2 = 20, then 10 × 3 = 30 with
    // franc.
    doc->setCurrency(euro);
    EXPECT_EQ(doc->total(), Decimal(20));

    doc->setCurrency(franc);
    EXPECT_EQ(doc->total(), Decimal(30));
    const int computations = doc->totalComputations;
    // Changing the replaced currency must neither invalidate nor recompute the total.
    euro->setFactor(Decimal(5));
    EXPECT_EQ(doc->total(), Decimal(30));
    EXPECT_EQ(doc->totalComputations, computations) << "the old currency is no longer observed";
    franc->setFactor(Decimal(4));
    EXPECT_EQ(doc->total(), Decimal(40));

    // Without a currency the total is the plain sum of 10.
    doc->setCurrency(nullptr);
    EXPECT_EQ(doc->total(), Decimal(10));
}

TEST_F(DerivedTest, NullResult_IsCachedUntilTheNextInvalidation)
{
    auto *doc = insert<TestDoc>();
    // An invalid result is still cached: two reads, by derivedValue and valueForKey, compute it
    // once.
    EXPECT_FALSE(doc->derivedValue(QStringLiteral("nothing")).isValid());
    EXPECT_FALSE(doc->valueForKey(QStringLiteral("nothing")).isValid());
    EXPECT_EQ(doc->nothingComputations, 1);
    // "nothing" depends on rate in the tree, so setting it invalidates the cached null and the
    // next read computes again.
    doc->setRate(Decimal(2));
    EXPECT_FALSE(doc->valueForKey(QStringLiteral("nothing")).isValid());
    EXPECT_EQ(doc->nothingComputations, 2);
}

TEST_F(DerivedTest, FetchedObject_ObservesNothingFollowsItsInputsAndAFaultForgetsItsCache)
{
    docWithLines({ 1, 2, 3 });
    ASSERT_TRUE(context->save());
    open();
    const QList<ManagedObject *> docs = context->executeFetchRequest(FetchRequest(QStringLiteral("Doc")));
    ASSERT_EQ(docs.size(), 1);
    auto *doc = dynamic_cast<TestDoc *>(docs.first());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->valueForKey(QStringLiteral("total")).value<Decimal>(), Decimal(6));
    EXPECT_EQ(doc->valueForKey(QStringLiteral("lineCount")).toLongLong(), 3);
    // Reading derived values of a fetched document registers no observers on it or its lines;
    // invalidation must come from elsewhere.
    EXPECT_FALSE(doc->hasObservers()) << "reading a derived value sets up no observation";
    for (ManagedObject *line : doc->relatedObjects(QStringLiteral("lines")))
        EXPECT_FALSE(line->hasObservers());
    doc->setRate(Decimal(10));
    EXPECT_EQ(doc->total(), Decimal(60));

    // Refreshing without merging turns the document into a fault and drops the unsaved rate, so
    // the total falls back to the stored 6.
    context->refreshObject(doc, false);
    EXPECT_TRUE(doc->isFault());
    EXPECT_EQ(doc->total(), Decimal(6)) << "the dropped change and the stale cache are gone";
    doc->setRate(Decimal(2));
    EXPECT_EQ(doc->total(), Decimal(12));
    // After reset the object belongs to no context, and derivedValue answers invalid instead of
    // computing.
    context->reset();
    EXPECT_FALSE(doc->derivedValue(QStringLiteral("total")).isValid()) << "a reset object computes nothing";
}

// Inputs reached from the changed object back through relationships that are not in memory (a line
// fetched on its own, a currency whose documents were never read): the cached value goes stale all the
// same, and a change elsewhere leaves it alone.
TEST_F(DerivedTest, FetchedInputs_InvalidateThroughRelationshipsNotReadYet)
{
    // This document totals (1 + 2) × 2 = 6; the other has one line of 100 and no currency.
    TestDoc *saved = docWithLines({ 1, 2 });
    auto *euro = insert<TestCur>();
    euro->setFactor(Decimal(2));
    saved->setCurrency(euro);
    TestDoc *other = docWithLines({ 100 });
    ASSERT_TRUE(context->save());
    const ManagedObjectID docID = saved->objectID();
    const ManagedObjectID otherID = other->objectID();
    open();
    auto *doc = static_cast<TestDoc *>(context->existingObjectWithID(docID));
    auto *otherDoc = static_cast<TestDoc *>(context->existingObjectWithID(otherID));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->total(), Decimal(6));
    EXPECT_EQ(otherDoc->total(), Decimal(100));

    auto *currency = dynamic_cast<TestCur *>(doc->relatedObject(QStringLiteral("currency")));
    ASSERT_NE(currency, nullptr);
    // The currency's documents are not loaded, yet raising the factor to 3 still makes the total
    // (1 + 2) × 3 = 9.
    ASSERT_FALSE(currency->loadedValue(QStringLiteral("docs"))) << "the currency's documents are not read";
    currency->setFactor(Decimal(3));
    EXPECT_EQ(doc->total(), Decimal(9));

    // The line is fetched on its own by predicate, not reached through the document's lines.
    const QList<ManagedObject *> lines = context->executeFetchRequest(
        FetchRequest(QStringLiteral("Line"), Predicate::parse(QStringLiteral("amount == 2"))));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(otherDoc->total(), Decimal(100)) << "the currency's change reached every document";
    const int otherComputations = otherDoc->totalComputations;
    // Amount 2 → 4 gives (1 + 4) × 3 = 15, while the other document's counter shows it was not
    // recomputed.
    static_cast<TestLine *>(lines.first())->setAmount(Decimal(4));
    EXPECT_EQ(doc->total(), Decimal(15));
    EXPECT_EQ(otherDoc->total(), Decimal(100));
    EXPECT_EQ(otherDoc->totalComputations, otherComputations) << "a line of another document changes nothing here";
}

TEST_F(DerivedTest, UndoneDeletion_RestartsTheDerivedProperties)
{
    UndoManager *undo = context->undoManager();
    ASSERT_NE(undo, nullptr);
    // Explicit grouping makes each begin/end pair one undo step, independent of event handling.
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    TestDoc *doc = docWithLines({ 4 });
    undo->endUndoGrouping();
    EXPECT_EQ(doc->total(), Decimal(4));

    undo->beginUndoGrouping();
    context->deleteObject(doc);
    // Pending changes are processed inside the group so the deletion is recorded in it before the
    // group closes.
    context->processPendingChanges();
    undo->endUndoGrouping();
    undo->undo();
    ASSERT_FALSE(doc->isDeleted());
    const int computations = doc->totalComputations;
    undo->beginUndoGrouping();
    // After the undo the restored document must observe its line again: the change recomputes the
    // total exactly once, to 9.
    doc->relatedObjects<TestLine>(QStringLiteral("lines")).first()->setAmount(Decimal(9));
    undo->endUndoGrouping();
    EXPECT_EQ(doc->total(), Decimal(9));
    EXPECT_EQ(doc->totalComputations, computations + 1);
}

TEST_F(DerivedTest, CurrencyKey_FormatsTheBaseKeyAndChangesWithIt)
{
    TestDoc *doc = docWithLines({ 1234 });
    // The "AsCurrency" suffix formats the base key's number, so a total of 1234 reads "$1,234.00".
    EXPECT_EQ(doc->valueForKey(QStringLiteral("totalAsCurrency")), QStringLiteral("$1,234.00"));
    ChangeCounter counter(doc, { QStringLiteral("totalAsCurrency") });
    doc->relatedObjects<TestLine>(QStringLiteral("lines")).first()->setAmount(Decimal(2));
    EXPECT_EQ(counter.counts.value(QStringLiteral("totalAsCurrency")), 1) << "a change of total is one of its text";
    EXPECT_EQ(doc->valueForKey(QStringLiteral("totalAsCurrency")), QStringLiteral("$2.00"));
    // Rate is not derived, yet its formatted key reads "$1.00"; a non-numeric base, a bare suffix
    // or an unknown key answers an invalid value.
    EXPECT_EQ(doc->valueForKey(QStringLiteral("rateAsCurrency")), QStringLiteral("$1.00"));
    EXPECT_FALSE(doc->valueForKey(QStringLiteral("noteAsCurrency")).isValid()) << "no number, no text";
    EXPECT_FALSE(doc->valueForKey(QStringLiteral("AsCurrency")).isValid());
    EXPECT_FALSE(doc->valueForKey(QStringLiteral("undefinedKey")).isValid());
}
