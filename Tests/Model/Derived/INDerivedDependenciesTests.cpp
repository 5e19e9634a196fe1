/*
 * Tests INDerivedDependencies::storedPaths, which expands a derived key path on a model entity
 * into the stored paths it finally reads. Each path is a list of components. A table of cases
 * checks single expansions. The next test walks every path of every cached Entry definition
 * through the model's relationships to a real property. The last test shows that contexts opened
 * one after another on the same store coordinator all invalidate a cached net when its stored
 * inputs change.
 */
#include "Model/Derived/INDerivedDependencies.h"
#include "Model/DocumentFixture.h"

#include "Model/AmbrelModel.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/ObjectStore/EntityDescription.h"

#include <gtest/gtest.h>

namespace {

// Dereferences the lookup without checking, so the name must be an entity of the current model.
const EntityDescription &entity(const char *name)
{
    return *AmbrelModel::currentModel()->entity(QString::fromLatin1(name));
}

bool contains(const QList<QStringList> &paths, const char *path)
{
    // Paths are compared as component lists, so "lineItems.price" matches the list {"lineItems",
    // "price"} exactly, not a prefix of it.
    return paths.contains(QString::fromLatin1(path).split(QLatin1Char('.')));
}

} // namespace

// A derived key path expands through the computed keys and derived properties it names down to what is
// stored, so the context's index can follow a document's amounts to its lines' prices.
TEST(INDerivedDependencies, KeyPaths_ExpandThroughComputedKeysToStoredProperties)
{
    // Each case asks whether expanding keyPath on entity yields the path stored; false cases check
    // that unrelated or unknown keys add nothing.
    const struct
    {
        const char *entity;
        const char *keyPath;
        const char *stored;
        bool expected;
    } cases[] = {
        { "Entry", "lineItems.total", "lineItems", true },
        { "Entry", "lineItems.total", "lineItems.price", true },
        { "Entry", "lineItems.total", "lineItems.quantity1", true },
        { "Entry", "lineItems.total", "lineItems.discountRate", true },
        { "Entry", "lineItems.total", "lineItems.entry.rounding", true },
        { "Entry", "lineItems.total", "lineItems.title", false },
        { "Entry", "gross", "lineItems.itemGroup.taxGroup", true },
        { "Entry", "gross", "client.clientGroup", true },
        { "Entry", "tax", "lineItems.price", true }, // through "gross"
        { "Entry", "totalMargin", "sourceLinks.sourceEntry.lineItems.costPrice", true },
        { "Entry", "total", "nr", false }, // no such key: nothing
    };
    // The streamed entity, key path and stored path name the failing case in the test output.
    for (const auto &c : cases) {
        const QList<QStringList> paths
            = INDerivedDependencies::storedPaths(entity(c.entity), QString::fromLatin1(c.keyPath));
        EXPECT_EQ(contains(paths, c.stored), c.expected) << c.entity << " " << c.keyPath << " -> " << c.stored;
    }
}

TEST(INDerivedDependencies, EveryCachedPropertyOfTheModel_ReachesOnlyStoredProperties)
{
    const ManagedObjectModelPtr model = AmbrelModel::currentModel();
    MOEntry entry;
    // Only cached definitions are walked; uncached ones are skipped.
    for (const auto &definition : entry.derivedEntityDescription().definitions()) {
        if (!definition->isCached())
            continue;
        // Every key path of a cached definition must expand to at least one stored path.
        for (const QString &keyPath : definition->keyPaths) {
            const QList<QStringList> paths = INDerivedDependencies::storedPaths(entity("Entry"), keyPath);
            EXPECT_FALSE(paths.isEmpty()) << definition->name.toStdString() << " " << keyPath.toStdString();
            for (const QStringList &path : paths) {
                const EntityDescription *at = &entity("Entry");
                // All components but the last must be relationships, each leading to the entity
                // where the next is looked up; the last must be a property index of the final
                // entity.
                for (qsizetype i = 0; i + 1 < path.size(); ++i) {
                    const RelationshipDescription *relationship = at->relationship(path[i]);
                    ASSERT_NE(relationship, nullptr) << path.join('.').toStdString();
                    at = relationship->destination;
                }
                EXPECT_GE(at->propertyIndex(path.back()), 0) << path.join('.').toStdString();
            }
        }
    }
}

// The expansion of the application's model is made once for all contexts: a cached amount follows its
// stored inputs (a line's price and quantity, a line added) in every context that reads it, not only in
// the first.
TEST_F(DocumentTest, EveryContext_FollowsTheStoredInputsOfItsCachedAmounts)
{
    // One line of quantity 2 at price 10 gives a net of 20, saved so each later context reads it
    // from the store.
    MOEntry *entry = document();
    line(entry, MOLineItem::kItem, "2", "10");
    EXPECT_EQ(entry->net(), dec("20"));
    save();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A fresh context each round; its edits are never saved, so every round starts again from
        // the stored net of 20.
        ManagedObjectContext other;
        other.setPersistentStoreCoordinator(coordinator);
        const QList<MOEntry *> documents = documentsOf(other);
        ASSERT_EQ(documents.size(), 1);
        MOEntry *read = documents.first();
        EXPECT_EQ(read->net(), dec("20"));
        MOLineItem *first = read->lineItems().first();
        // Price 12 gives 2 × 12 = 24, then quantity 3 gives 3 × 12 = 36, then the added line of 1
        // × 4 gives 40.
        first->setPrice(dec("12"));
        EXPECT_EQ(read->net(), dec("24"));
        first->setQuantity1(dec("3"));
        EXPECT_EQ(read->net(), dec("36"));
        auto *added = other.insertNewObject<MOLineItem>(QString::fromLatin1(MOLineItem::kEntityName));
        added->setType(MOLineItem::kItem);
        added->setOrder(1);
        added->setQuantity1(dec("1"));
        added->setPrice(dec("4"));
        read->addToLineItems(added);
        EXPECT_EQ(read->net(), dec("40"));
    }
}
