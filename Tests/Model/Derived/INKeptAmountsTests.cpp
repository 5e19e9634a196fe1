// The documents' kept amounts (net, gross, tax in the row) against a fresh computation: after random
// edits of everything the amounts read, saves, undo and redo, and saves of another context merged late or
// at once, every kept figure in the store is either null or what the document computes, and every amount
// the working context answers is what it computes from its own values.
#include "Model/Derived/INKeptAmounts.h"
#include "Model/DocumentFixture.h"
#include "Model/RandomEditing.h"

#include "Model/Sync/ContextSync.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/FetchedResults.h"

#include <QRandomGenerator>

namespace {

struct Amounts
{
    Decimal net;
    Decimal gross;
    Decimal tax;
    bool operator==(const Amounts &) const = default;
};

void PrintTo(const Amounts &amounts, std::ostream *out)
{
    *out << amounts.net.toString().toStdString() << " / " << amounts.gross.toString().toStdString() << " / "
         << amounts.tax.toString().toStdString();
}

// The amounts computed group by group, through no cache and no kept figure.
Amounts computed(const MOEntry &entry)
{
    Amounts amounts { entry.netForTaxGroup(nullptr), entry.grossForTaxGroup(nullptr), {} };
    for (const MOTaxGroup *group : entry.taxGroups()) {
        amounts.net += entry.netForTaxGroup(group);
        amounts.gross += entry.grossForTaxGroup(group);
        amounts.tax += entry.taxForTaxGroup(group);
    }
    return amounts;
}

Amounts answered(const MOEntry &entry)
{
    return { entry.net(), entry.gross(), entry.tax() };
}

std::optional<Amounts> kept(const MOEntry &entry)
{
    const QVariant net = entry.valueForKey(QStringLiteral("keptNet"));
    const QVariant gross = entry.valueForKey(QStringLiteral("keptGross"));
    const QVariant tax = entry.valueForKey(QStringLiteral("keptTax"));
    EXPECT_TRUE(net.isValid() == gross.isValid() && gross.isValid() == tax.isValid()) << "kept together";
    if (!gross.isValid())
        return std::nullopt;
    return Amounts { net.value<Decimal>(), gross.value<Decimal>(), tax.value<Decimal>() };
}

} // namespace

class INKeptAmountsTest : public DocumentTest
{
protected:
    // Every kept figure in the store is null or the computed amounts; answers how many were kept.
    int expectStoreSound(const char *when)
    {
        SCOPED_TRACE(when);
        ManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(coordinator);
        int known = 0;
        for (MOEntry *entry : documentsOf(reader)) {
            const Amounts fresh = computed(*entry);
            if (const std::optional<Amounts> figures = kept(*entry)) {
                ++known;
                EXPECT_EQ(*figures, fresh) << "stale kept figures of " << entry->objectID().key();
            }
            EXPECT_EQ(answered(*entry), fresh);
        }
        return known;
    }

    void runRandomEdits(quint32 seed);

    void expectAnswersComputed(const char *when)
    {
        SCOPED_TRACE(when);
        for (MOEntry *entry : documentsOf(*context))
            EXPECT_EQ(answered(*entry), computed(*entry)) << "document " << entry->objectID().key();
    }
};

// What a saved change clears: everything the amounts read beyond a document and its lines, nothing else.
TEST_F(INKeptAmountsTest, ChangesOfSharedInputs_ClearEveryDocumentAndOthersDoNot)
{
    const struct
    {
        const char *entity;
        const char *key;
        bool clears;
    } cases[] = {
        { "TaxRule", "tax1Rate", true },      { "TaxRule", "tax2Mode", true },   { "TaxRule", "clientGroup", true },
        { "TaxRule", "taxGroup", true },      { "Currency", "rounding", true },  { "ItemGroup", "taxGroup", true },
        { "Client", "clientGroup", true },    { "Client", "name", false },      { "Item", "name", false },
        { "Entry", "discountRate", false },   { "Entry", "subject", false },    { "LineItem", "price", false },
        { "Payment", "amount", false },       { "Currency", "code", false },    { "EntryType", "label", false },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(INKeptAmounts::changeTouchesEveryDocument(QString::fromLatin1(c.entity), QString::fromLatin1(c.key)),
                  c.clears)
            << c.entity << "." << c.key;
    }
}

TEST_F(INKeptAmountsTest, SavedDocument_KeepsItsAmountsAndAnswersThemWithoutItsLines)
{
    MOItemGroup *group = itemGroupTaxedBy({ { 0, "19" } });
    MOEntry *entry = document();
    line(entry, MOLineItem::kItem, "2", "10.05", group);
    line(entry, MOLineItem::kAdditionalCost, "1", "5", group);
    save();
    EXPECT_EQ(kept(*entry), (Amounts { dec("25.1"), dec("29.87"), dec("4.77") }));
    EXPECT_EQ(expectStoreSound("after the first save"), 1);

    // Read back, the amounts come from the row: the lines are not needed (nor read).
    open();
    MOEntry *reread = only<MOEntry>();
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->gross(), dec("29.87"));
    EXPECT_EQ(reread->net(), dec("25.1"));
    EXPECT_FALSE(reread->loadedValue(QStringLiteral("lineItems")).has_value());

    // A rate change clears every kept figure in the same save; the next save of the document keeps new ones.
    MOTaxRule *rule = reread->lineItems().first()->itemGroup()->taxGroup()->taxRuleForClientGroup(
        reread->client()->clientGroup());
    rule->setTax1Rate(dec("7"));
    save();
    EXPECT_EQ(kept(*reread), std::nullopt);
    EXPECT_EQ(reread->gross(), dec("26.86"));
    EXPECT_EQ(expectStoreSound("after the rate changed"), 0);
    reread->setSubject(QStringLiteral("touched"));
    save();
    EXPECT_EQ(kept(*reread), (Amounts { dec("25.1"), dec("26.86"), dec("1.76") }));
}

// A long list that reads only the kept gross of its rows answers every gross as the document computes it:
// from the row where the figure is kept, from the lines where it is not or where an unsaved change of the
// context reaches the document (a change waiting to be saved that reaches other documents leaves the row's
// figure standing).
TEST_F(INKeptAmountsTest, ListReadingOnlyTheKeptGross_AnswersEveryGrossAsComputed)
{
    MOItemGroup *group = itemGroupTaxedBy({ { 0, "19" } });
    for (const char *price : { "10.05", "3.33", "7", "0.01", "99.99" }) {
        MOEntry *entry = document();
        line(entry, MOLineItem::kItem, "3", price, group);
    }
    save();
    // A rate change clears every kept figure; touched again, two documents keep new ones.
    MOEntry *first = documentsOf(*context).first();
    first->lineItems().first()->itemGroup()->taxGroup()->taxRuleForClientGroup(first->client()->clientGroup())
        ->setTax1Rate(dec("7"));
    save();
    const QList<MOEntry *> every = documentsOf(*context);
    every[1]->setSubject(QStringLiteral("touched"));
    every[3]->setSubject(QStringLiteral("touched"));
    save();
    QHash<qint64, Amounts> expected;
    for (MOEntry *entry : every)
        expected.insert(entry->objectID().key(), computed(*entry));

    const struct
    {
        const char *unsaved; // what the context holds unsaved
        const char *inserted; // the entity of the object inserted unsaved, if any
        bool readsKept; // whether the kept figures stand
    } cases[] = {
        { "nothing", nullptr, true },
        { "a new document, which reaches only itself", "Entry", true },
        { "a new document type, which reaches every document's balance", "EntryType", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unsaved);
        open();
        FetchRequest request(QStringLiteral("Entry"));
        request.fetchBatchSize = 2;
        request.propertiesToFetch = { QStringLiteral("keptGross") };
        FetchedResults rows(*context, request);
        ASSERT_TRUE(rows.performFetch());
        ASSERT_EQ(rows.count(), every.size());
        QList<MOEntry *> entries;
        QList<bool> keeps;
        for (qsizetype row = 0; row < rows.count(); ++row) {
            entries.append(static_cast<MOEntry *>(rows.objectAt(row)));
            keeps.append(entries.last()->isPartlyRead()
                         && entries.last()->valueForKey(QStringLiteral("keptGross")).isValid());
        }
        EXPECT_EQ(keeps.count(true), 2);
        // Inserted here: the fixture's other objects belong to the context before.
        if (c.inserted)
            context->insertNewObject(QString::fromLatin1(c.inserted));
        // The rows that keep their gross first: read whole, a row reads the others waiting with it.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (!keeps[i])
                continue;
            EXPECT_EQ(entries[i]->gross(), expected.value(entries[i]->objectID().key()).gross) << "row " << i;
            EXPECT_EQ(entries[i]->isFault(), c.readsKept) << "row " << i << " answered from what it holds";
        }
        for (qsizetype i = 0; i < entries.size(); ++i)
            EXPECT_EQ(entries[i]->gross(), expected.value(entries[i]->objectID().key()).gross) << "row " << i;
    }
}

// A list reading the gross as a column by key answers what each document computes: a kept gross from the
// store without making the row's object, the lines where none is kept, the unsaved edit of a line as soon
// as it is made (and the saved gross once it is undone), and another context's saved edit once merged.
TEST_F(INKeptAmountsTest, ListReadingTheGrossByKey_AnswersEveryGrossAsComputed_EditsAndMergesIncluded)
{
    MOItemGroup *group = itemGroupTaxedBy({ { 0, "19" } });
    for (const char *price : { "10.05", "3.33", "7", "0.01", "99.99" }) {
        MOEntry *entry = document();
        line(entry, MOLineItem::kItem, "3", price, group);
    }
    save();
    const QString gross = QStringLiteral("gross");
    const auto expectedGrosses = [this] {
        QList<Decimal> grosses;
        for (MOEntry *entry : documentsOf(*context))
            grosses.append(computed(*entry).gross);
        return grosses;
    };
    const QList<Decimal> saved = expectedGrosses();
    open();
    FetchRequest request(QStringLiteral("Entry"));
    request.fetchBatchSize = 2;
    request.propertiesToFetch = { QStringLiteral("keptGross") };
    auto rows = std::make_unique<FetchedResults>(*context, request);
    ASSERT_TRUE(rows->performFetch());
    ASSERT_EQ(rows->count(), saved.size());
    for (qsizetype row = 0; row < rows->count(); ++row)
        EXPECT_EQ(rows->valueAt(row, gross).value<Decimal>(), saved[row]) << "row " << row;
    EXPECT_EQ(context->objectCount(), 0) << "every gross kept: no object made";

    // A line of the document in row 3 edited, not saved: its gross moves at once.
    const ManagedObjectID third = rows->rowObject(3)->objectID();
    auto *edited = static_cast<MOEntry *>(context->existingObjectWithID(third));
    ASSERT_TRUE(edited);
    edited->lineItems().first()->setQuantity1(dec("30"));
    const Decimal unsaved = computed(*edited).gross;
    ASSERT_NE(unsaved, saved[3]);
    EXPECT_EQ(rows->valueAt(3, gross).value<Decimal>(), unsaved) << "before the change is processed";
    context->processPendingChanges();
    for (qsizetype row = 0; row < rows->count(); ++row)
        EXPECT_EQ(rows->valueAt(row, gross).value<Decimal>(), row == 3 ? unsaved : saved[row]) << "row " << row;
    context->rollback();
    EXPECT_EQ(rows->valueAt(3, gross).value<Decimal>(), saved[3]) << "undone";

    // A rate change clears every kept figure: the documents compute from their lines.
    LateMergedContext late(coordinator, *context);
    auto *otherEntry = static_cast<MOEntry *>(late.other.existingObjectWithID(rows->rowObject(0)->objectID()));
    ASSERT_TRUE(otherEntry);
    MOLineItem *otherLine = otherEntry->lineItems().first();
    otherLine->itemGroup()->taxGroup()->taxRuleForClientGroup(otherEntry->client()->clientGroup())->setTax1Rate(dec("7"));
    Error error;
    ASSERT_TRUE(late.other.save(&error)) << error.toString().toStdString();
    late.mergeAll();
    context->processPendingChanges();
    const QList<Decimal> cleared = expectedGrosses();
    ASSERT_NE(cleared[0], saved[0]);
    for (qsizetype row = 0; row < rows->count(); ++row)
        EXPECT_EQ(rows->valueAt(row, gross).value<Decimal>(), cleared[row]) << "row " << row << " after the rate changed";

    // Another context edits a line of the last document and saves: merged, the list reads the new gross.
    const qsizetype last = rows->count() - 1;
    auto *otherLast = static_cast<MOEntry *>(late.other.existingObjectWithID(rows->rowObject(last)->objectID()));
    ASSERT_TRUE(otherLast);
    otherLast->lineItems().first()->setPrice(dec("50"));
    ASSERT_TRUE(late.other.save(&error)) << error.toString().toStdString();
    const Decimal merged = computed(*otherLast).gross;
    ASSERT_NE(merged, cleared[last]);
    late.mergeAll();
    context->processPendingChanges();
    EXPECT_EQ(rows->valueAt(last, gross).value<Decimal>(), merged);
}

// A document without a client is taxed as the database's default client group: choosing another default
// moves its amounts at once (in memory, kept figures, a list's sums), undone or merged from another
// context alike, while a document with a client keeps its client's group.
TEST_F(INKeptAmountsTest, DefaultClientGroupChanged_MovesTheAmountsOfDocumentsWithoutAClient)
{
    MOItemGroup *group = itemGroupTaxedBy({ { 0, "19" } });
    MOClientGroup *abroad = MOClientGroup::insertClientGroupInManagedObjectContext(*context); // taxes nothing
    ASSERT_TRUE(clientGroup->isDefault());
    MOEntry *draft = document();
    draft->setClient(nullptr);
    line(draft, MOLineItem::kItem, "1", "100", group);
    MOEntry *billed = document();
    line(billed, MOLineItem::kItem, "1", "100", group);
    save();
    ASSERT_EQ(draft->gross(), dec("119"));
    ASSERT_EQ(kept(*draft)->gross, dec("119"));

    UndoManager *undo = context->undoManager();
    undo->setGroupsByEvent(false);
    undo->removeAllActions();
    undo->beginUndoGrouping();
    abroad->makeDefault();
    undo->endUndoGrouping();
    EXPECT_EQ(draft->gross(), dec("100")) << "unsaved";
    EXPECT_EQ(billed->gross(), dec("119"));
    EXPECT_TRUE(INKeptAmounts::documentsWithUnsavedChanges(*context).everyDocument);
    save();
    EXPECT_EQ(expectStoreSound("after the default changed"), 0) << "no kept figure can stand";
    EXPECT_EQ(draft->gross(), dec("100")) << "saved";

    undo->undo();
    EXPECT_EQ(draft->gross(), dec("119")) << "undone";
    save();
    expectStoreSound("after the undo was saved");

    // Another context chooses the other default and saves; the working context takes the save up.
    LateMergedContext late(coordinator, *context);
    auto *otherAbroad = static_cast<MOClientGroup *>(late.other.existingObjectWithID(abroad->objectID()));
    ASSERT_TRUE(otherAbroad);
    otherAbroad->makeDefault();
    Error error;
    ASSERT_TRUE(late.other.save(&error)) << error.toString().toStdString();
    late.mergeAll();
    EXPECT_EQ(draft->gross(), dec("100")) << "merged";
    EXPECT_EQ(billed->gross(), dec("119"));
    expectStoreSound("after the other context saved");
}

// Kept figures never travel in change sets: each device computes its own.
TEST_F(INKeptAmountsTest, KeptFigures_AreNoChangeOfTheDocumentForSync)
{
    auto changes = std::make_shared<SPChangeSet>();
    ContextSync::setCurrentChangeSet(*context, changes);
    MOEntry *entry = document();
    MOLineItem *item = line(entry, MOLineItem::kItem, "1", "10");
    save();
    ASSERT_TRUE(changes->insertedObjects().contains(entry->uniqueID()));
    EXPECT_FALSE(changes->insertedObjects().value(entry->uniqueID()).contains(QStringLiteral("keptGross")));
    ASSERT_TRUE(kept(*entry));

    // The line's change moves the document's figures alone: the document is no change of its own.
    changes = std::make_shared<SPChangeSet>();
    ContextSync::setCurrentChangeSet(*context, changes);
    item->setPrice(dec("12"));
    save();
    EXPECT_EQ(kept(*entry)->gross, dec("12"));
    EXPECT_TRUE(changes->updatedObjects().contains(item->uniqueID()));
    EXPECT_FALSE(changes->updatedObjects().contains(entry->uniqueID()));
}

class INKeptAmountsRandomTest : public INKeptAmountsTest, public ::testing::WithParamInterface<quint32>
{ };

TEST_P(INKeptAmountsRandomTest, RandomEdits_KeepEveryFigureNullOrRight)
{
    runRandomEdits(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Seeds, INKeptAmountsRandomTest, ::testing::Values(1u, 2u, 3u, 4u));

void INKeptAmountsTest::runRandomEdits(quint32 seed)
{
    QRandomGenerator random(seed);
    auto pick = [&random](const auto &list) { return list.at(random.bounded(int(list.size()))); };
    auto amount = [&random](int cents) { return Decimal(random.bounded(cents)) / Decimal(100); };

    // Two currencies, client groups and clients; three tax groups with rules for both client groups.
    MOCurrency *dollar = insert<MOCurrency>();
    dollar->setCode(QStringLiteral("USD"));
    dollar->setRounding(dec("0.05"));
    MOClientGroup *otherGroup = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
    MOClient *otherClient = insert<MOClient>();
    otherClient->setClientGroup(otherGroup);
    QList<MOItemGroup *> itemGroups { itemGroupTaxedBy({ { 0, "19" } }), itemGroupTaxedBy({ { 0, "7" }, { 1, "2.5" } }),
                                      itemGroupTaxedBy({ { -1, "19" } }) };
    for (MOItemGroup *group : itemGroups)
        configure(group->taxGroup()->taxRuleForClientGroup(otherGroup), { { 0, "10" } });
    QList<MOEntry *> documents;
    QList<MOLineItem *> lines;
    for (int index = 0; index < 6; ++index) {
        MOEntry *entry = document();
        documents.append(entry);
        for (int count = 0; count < 3; ++count)
            lines.append(line(entry, MOLineItem::kItem, "1", "10", pick(itemGroups)));
    }
    save();
    EXPECT_EQ(expectStoreSound("after the first save"), 6);

    // Another context of the same store, whose saves reach the main context at once or a few steps later.
    LateMergedContext late(coordinator, *context);
    ManagedObjectContext &other = late.other;
    auto inOther = [&](ManagedObject *object) { return other.existingObjectWithID(object->objectID()); };

    UndoManager *undo = context->undoManager();
    undo->setGroupsByEvent(false);
    undo->removeAllActions();
    int everKept = 0;
    for (int step = 0; step < 150; ++step) {
        lines.removeIf([](MOLineItem *line) { return !line->isValid() || line->isDeleted(); });
        const int what = random.bounded(18);
        undo->beginUndoGrouping();
        MOEntry *entry = pick(documents);
        switch (what) {
        case 0:
        case 1:
            if (!lines.isEmpty())
                pick(lines)->setValueForKey(QVariant::fromValue(amount(5000)), QStringLiteral("price"));
            break;
        case 2:
            if (!lines.isEmpty())
                pick(lines)->setValueForKey(QVariant::fromValue(amount(500)), QStringLiteral("quantity1"));
            break;
        case 3:
            if (!lines.isEmpty())
                pick(lines)->setValueForKey(QVariant::fromValue(amount(2000)), QStringLiteral("discountRate"));
            break;
        case 4:
            lines.append(line(entry, random.bounded(3) ? MOLineItem::kItem : MOLineItem::kAdditionalCost, "2", "3.33",
                              pick(itemGroups)));
            break;
        case 5:
            if (!lines.isEmpty())
                context->deleteObject(pick(lines));
            break;
        case 6: // a line moves to another document
            if (!lines.isEmpty())
                pick(lines)->setValueForKey(entry->toVariant(), QStringLiteral("entry"));
            break;
        case 7:
            entry->setValueForKey(QVariant::fromValue(amount(1500)), QStringLiteral("discountRate"));
            break;
        case 8:
            entry->setValueForKey(random.bounded(2) ? QVariant::fromValue(dec("0.1")) : QVariant(), QStringLiteral("rounding"));
            break;
        case 9:
            entry->setValueForKey(random.bounded(2) ? dollar->toVariant() : currency->toVariant(), QStringLiteral("currency"));
            break;
        case 10:
            entry->setValueForKey(random.bounded(2) ? otherClient->toVariant() : client->toVariant(), QStringLiteral("client"));
            break;
        case 11:
            entry->setValueForKey(random.bounded(2) ? otherGroup->toVariant() : QVariant(), QStringLiteral("clientGroup"));
            entry->setValueForKey(bool(random.bounded(2)), QStringLiteral("calculatesWithTax"));
            break;
        case 12: // shared inputs: a rate, a rounding, an item group's tax group, a client's group
            pick(itemGroups)->taxGroup()->taxRuleForClientGroup(random.bounded(2) ? otherGroup : clientGroup)
                ->setValueForKey(QVariant::fromValue(amount(2500)), QStringLiteral("tax1Rate"));
            break;
        case 13:
            (random.bounded(2) ? dollar : currency)->setValueForKey(QVariant::fromValue(random.bounded(2) ? dec("0.01") : dec("0.5")),
                                                                  QStringLiteral("rounding"));
            break;
        case 14:
            pick(itemGroups)->setValueForKey(pick(itemGroups)->taxGroup()->toVariant(), QStringLiteral("taxGroup"));
            otherClient->setValueForKey(random.bounded(2) ? clientGroup->toVariant() : otherGroup->toVariant(),
                                        QStringLiteral("clientGroup"));
            break;
        case 15: { // the other context changes a line, a rate or a document and saves
            const int change = random.bounded(3);
            ManagedObject *target = change == 0 && !lines.isEmpty() && !lines.first()->objectID().isTemporaryID()
                ? inOther(lines.first())
                : change == 1 ? inOther(itemGroups[0]->taxGroup()->taxRuleForClientGroup(clientGroup))
                              : inOther(entry);
            if (target && !entry->objectID().isTemporaryID()) {
                const QString key = change == 0 ? QStringLiteral("price")
                    : change == 1           ? QStringLiteral("tax1Rate")
                                            : QStringLiteral("discountRate");
                target->setValueForKey(QVariant::fromValue(amount(3000)), key);
                Error error;
                EXPECT_TRUE(other.save(&error)) << error.toString().toStdString();
                everKept += expectStoreSound("after the other context saved");
                if (random.bounded(2))
                    late.mergeOne();
            }
            break;
        }
        case 16:
            undoOrRedo(*undo, random);
            break;
        default:
            late.mergeOne();
            break;
        }
        undo->endUndoGrouping();
        expectAnswersComputed("after an edit");
        if (random.bounded(4) == 0) {
            Error error;
            ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
            everKept += expectStoreSound("after a save");
            expectAnswersComputed("after a save");
        }
        if (HasFailure())
            return;
    }
    late.mergeAll();
    save();
    expectAnswersComputed("at the end");
    everKept += expectStoreSound("at the end");
    EXPECT_GT(everKept, 0) << "the figures were never kept";
}
