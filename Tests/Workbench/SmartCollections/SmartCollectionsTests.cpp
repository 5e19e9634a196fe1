/*
 * Checks smart collections from end to end. It covers the default search each target entity gets,
 * and a collection made through the registered action whose binder list follows data and predicate
 * changes. It also covers the row template that turns a document type choice into a predicate. The
 * fixture's helpers create priced items and reduce a binder's entities to sorted titles. Each
 * workbench test opens a fresh workbench and calls settle() after every change before it checks
 * the list.
 */
#include "Workbench/Catalog/PanesWindowFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INItemController.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "ViewsAndControls/PredicateEditor/PredicateEditorController.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/SmartCollections/INEntryTypeRowTemplate.h"
#include "Workbench/SmartCollections/INMakeSmartCollectionAction.h"
#include "Workbench/SmartCollections/INSmartCollectionEntitiesBinder.h"

namespace {

using namespace WorkbenchWindowTest;

class SmartCollectionsTest : public PanesWindowFixture
{
protected:
    // Makes an item through the item controller with the next number, then sets its title and
    // price, since the price searches below decide membership by price alone.
    static MOItem *item(ManagedObjectContext &context, const char *title, int price)
    {
        MOItem *made = INItemController(context).createDefaultItem(NumberTearing::TearNext);
        made->setTitle(QString::fromLatin1(title));
        made->setPrice(Decimal(price));
        return made;
    }
    static QStringList titles(const INSmartCollectionEntitiesBinder &binder)
    {
        QStringList all;
        for (const QVariant &object : binder.entities())
            all.append(KeyValue::valueForKey(object, QStringLiteral("title")).toString());
        // Sorting makes each comparison independent of the order in which the binder returns its
        // entities.
        all.sort();
        return all;
    }
};

TEST_F(SmartCollectionsTest, DefaultPredicates_AreOneConditionInAnAnd)
{
    // Pairs each target entity name with the single condition its default predicate is expected to
    // wrap.
    const struct {
        const char *target;
        const char *format;
    } cases[] = { { "Payment", "paymentDate BETWEEN FUNCTION(now(), \"rangeForCurrentMonth\")" },
                  { "Item", "price > 0" },
                  { "Entry", "entryDate BETWEEN FUNCTION(now(), \"rangeForCurrentMonth\")" },
                  { "Client", "nativeOpenBalance > 0" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        PredicatePtr made = INMakeSmartCollectionAction::defaultPredicateForTargetEntityName(QString::fromLatin1(c.target));
        const auto *compound = dynamic_cast<const CompoundPredicate *>(made.get());
        ASSERT_TRUE(compound);
        EXPECT_EQ(compound->type(), CompoundPredicate::Type::And);
        ASSERT_EQ(compound->subpredicates().size(), 1);
        // Both sides are turned into formatted text, so the spelling of the literal in the table
        // does not have to match the made predicate exactly.
        EXPECT_EQ(compound->subpredicates().first()->predicateFormat(),
                  Predicate::parse(QString::fromLatin1(c.format))->predicateFormat());
    }
}

// "New Smart Catalog" stores a shown collection of items with the default search; the list of what it
// finds follows the search as the predicate editor changes it, and the data as prices change.
TEST_F(SmartCollectionsTest, SearchEditedInThePredicateEditor_ChangesTheListAtOnce)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    // Under the default item search price > 0, Saw (30) and Drill (90) match and Free sample (0)
    // does not.
    item(context, "Saw", 30);
    MOItem *drill = item(context, "Drill", 90);
    item(context, "Free sample", 0);
    auto action = std::dynamic_pointer_cast<INMakeSmartCollectionAction>(
        INWorkbenchActionRegistry::shared().make(QStringLiteral("INMakeSmartCollectionAction"),
                                                 { { QStringLiteral("targetEntityName"), QStringLiteral("Item") } }));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->title(), QStringLiteral("New Smart Catalog"));
    workbench->performAction(action);
    settle();
    MOSmartCollection *collection = action->lastCollection();
    ASSERT_TRUE(collection);
    EXPECT_TRUE(collection->showsInSidebar());
    EXPECT_EQ(collection->targetEntityName(), QStringLiteral("Item"));

    INSmartCollectionEntitiesBinder binder(collection);
    EXPECT_EQ(titles(binder), (QStringList { QStringLiteral("Drill"), QStringLiteral("Saw") }));
    // Dropping Drill to 0 takes it out of price > 0, so only Saw is left once the change has
    // settled.
    drill->setPrice(Decimal(0));
    settle();
    EXPECT_EQ(titles(binder), QStringList { QStringLiteral("Saw") });

    PredicateEditorController editor;
    // The editor knows only a price row, with GreaterThan at operator choice 0 and
    // LessThanOrEqualTo at choice 1.
    editor.setRowTemplates({ std::make_shared<const PredicateRowTemplate>(
        QStringList { QStringLiteral("price") },
        QList<PredicateRowTemplate::Operator> { { ComparisonPredicate::Operator::GreaterThan, QStringLiteral("is greater than") },
                                                { ComparisonPredicate::Operator::LessThanOrEqualTo, QStringLiteral("is at most") } },
        PredicateRowTemplate::RightKind::Number) });
    ASSERT_TRUE(editor.setObjectValue(collection->predicate()));
    // The default predicate, an And around one condition, loads as a single row under the root.
    ASSERT_EQ(editor.root().children.size(), 1);
    // Operator choice 1 with right value 0 makes the row price <= 0. That matches Drill (set to 0
    // above) and Free sample, but not Saw (30).
    editor.setRowOperatorChoice({ 0 }, 1);
    editor.setRowRightValue({ 0 }, 0);
    ASSERT_TRUE(collection->setPredicate(editor.objectValue()));
    settle();
    EXPECT_EQ(titles(binder), (QStringList { QStringLiteral("Drill"), QStringLiteral("Free sample") }));
    EXPECT_TRUE(binder.problem().isEmpty());

    // A search that cannot be read finds nothing and says so.
    collection->setPredicateData(QByteArray("damaged"));
    settle();
    EXPECT_TRUE(binder.entities().isEmpty());
    EXPECT_FALSE(binder.problem().isEmpty());
}

// The document-type row offers the types that are not attachments by label, and stores a type's unique id.
TEST_F(SmartCollectionsTest, EntryTypeRow_OffersTheTypesByLabel_AndStoresTheUniqueId)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    QStringList expected;
    // Invoice is looked up first so that its unique id can be found among the template's
    // constants.
    MOEntryType *invoice = MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), context);
    ASSERT_TRUE(invoice);
    // The expected labels come from fetching every EntryType and keeping the ones that are not
    // attachable. They are then sorted case-insensitively to match the template's titles.
    for (ManagedObject *object : context.executeFetchRequest(FetchRequest(QStringLiteral("EntryType"))))
        if (auto *type = dynamic_cast<MOEntryType *>(object); type && !type->isAttachable())
            expected.append(type->label());
    expected.sort(Qt::CaseInsensitive);
    auto rowTemplate = INEntryTypeRowTemplate::make(context);
    EXPECT_EQ(rowTemplate->constantTitles(), expected);
    // A row's right value is an index into constants, so the position of Invoice's uniqueID is
    // what the row stores.
    const qsizetype chosen = rowTemplate->constants().indexOf(QVariant(invoice->uniqueID()));
    ASSERT_GE(chosen, 0);
    PredicateRowTemplate::RowValues row;
    row.rightValue = int(chosen);
    PredicatePtr made = rowTemplate->predicateForRow(row);
    ASSERT_TRUE(made);
    const MOEntry *document = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    // The predicate is evaluated against a freshly made Invoice entry, cast to KeyValueCoding so
    // that evaluation reads its values by key.
    EXPECT_TRUE(made->evaluate(static_cast<const KeyValueCoding *>(document)));
}

} // namespace
