/*
 * Tests the tax rules that link every tax group with every client group, and the default flags of
 * tax, client and item groups. Inserting a group through its insert function fills in its row or
 * column of rules, and the first group of a kind becomes the default. Item groups take the tax
 * group that is the default when they are made. A group can be deleted only when it is neither in
 * use nor the default, and the in-use message comes first. taxRuleForClientGroup makes a missing
 * rule on demand, logs it and keeps it off the undo stack; when there are duplicates, it returns
 * the configured rule. rulesFor counts the rules for one pair by scanning every TaxRule in the
 * context.
 */
#include "Model/DocumentFixture.h"

#include "Additions/ContextAdditions.h"
#include "Logging/RecordingLogger.h"
#include "Model/Entities/MOItem.h"
#include "Model/Taxes/GroupRules.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/Undo/UndoManager.h"

using GroupRulesTest = ModelTest;

namespace {

// Fetches every TaxRule and counts those whose tax group and client group are both the given
// pointers; each bool comparison adds 0 or 1.
qsizetype rulesFor(ManagedObjectContext &context, const MOTaxGroup *taxGroup, const MOClientGroup *clientGroup)
{
    qsizetype count = 0;
    for (ManagedObject *object : context.executeFetchRequest(FetchRequest(QStringLiteral("TaxRule")))) {
        // The cast relies on the fetch for the "TaxRule" entity giving only MOTaxRule objects.
        auto *rule = static_cast<MOTaxRule *>(object);
        count += rule->taxGroup() == taxGroup && rule->clientGroup() == clientGroup;
    }
    return count;
}

} // namespace

TEST_F(GroupRulesTest, EmptyDatabase_FirstGroupsBecomeDefaultsWithTheirRule)
{
    MOClientGroup *clients = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
    MOTaxGroup *taxes = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    // One client group and one tax group make a one-by-one matrix, so exactly one rule.
    EXPECT_EQ(taxes->taxRules().size(), 1);
    EXPECT_EQ(rulesFor(*context, taxes, clients), 1);
    EXPECT_FALSE(taxes->taxRules().first()->isTaxable1()) << "a new rule taxes nothing";
    EXPECT_TRUE(clients->isDefault());
    EXPECT_TRUE(taxes->isDefault());
    EXPECT_EQ(MOClientGroup::defaultClientGroupInManagedObjectContext(*context), clients);
    EXPECT_EQ(MOTaxGroup::defaultTaxGroupInManagedObjectContext(*context), taxes);

    MOTaxGroup *second = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    EXPECT_FALSE(second->isDefault()) << "only the first group becomes the default";
    const QString id = taxes->uniqueID();
    // The default must survive a save and reopen; it is checked by uniqueID, not by pointer.
    save();
    open();
    MOTaxGroup *reread = MOTaxGroup::defaultTaxGroupInManagedObjectContext(*context);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->uniqueID(), id);
}

// Two client groups and three tax groups give 6 rules; a third client group adds a column of 3,
// giving 9, and every pair must have exactly one rule.
TEST_F(GroupRulesTest, Matrix_GrowsByARowOrColumnOfRules)
{
    QList<MOClientGroup *> clientGroups;
    QList<MOTaxGroup *> taxGroups;
    clientGroups << MOClientGroup::insertClientGroupInManagedObjectContext(*context)
                 << MOClientGroup::insertClientGroupInManagedObjectContext(*context);
    for (int i = 0; i < 3; ++i)
        taxGroups << MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    EXPECT_EQ(context->countForFetchRequest(FetchRequest(QStringLiteral("TaxRule"))), 6);
    clientGroups << MOClientGroup::insertClientGroupInManagedObjectContext(*context);
    EXPECT_EQ(clientGroups.last()->taxRules().size(), 3);
    EXPECT_EQ(context->countForFetchRequest(FetchRequest(QStringLiteral("TaxRule"))), 9);
    for (const MOTaxGroup *taxGroup : taxGroups) {
        for (const MOClientGroup *clientGroup : clientGroups)
            EXPECT_EQ(rulesFor(*context, taxGroup, clientGroup), 1);
    }
}

TEST_F(GroupRulesTest, ItemGroup_TakesTheCurrentDefaultTaxGroup)
{
    MOTaxGroup *first = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    MOTaxGroup *second = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    // The first tax group inserted is the default, so an item group made now takes it.
    EXPECT_EQ(MOItemGroup::insertItemGroupInManagedObjectContext(*context)->taxGroup(), first);
    second->makeDefault();
    // Made after makeDefault, so it takes the new default and is not the default item group
    // itself.
    MOItemGroup *later = MOItemGroup::insertItemGroupInManagedObjectContext(*context);
    EXPECT_EQ(later->taxGroup(), second);
    EXPECT_FALSE(later->isDefault());
    EXPECT_NE(MOItemGroup::defaultItemGroupInManagedObjectContext(*context), nullptr);
}

// KeyChangeCounter counts change announcements per key on one object; both groups must announce
// isDefault, since one flag goes on and the other goes off.
TEST_F(GroupRulesTest, MakeDefault_AnnouncesTheChangeOnBothGroups)
{
    MOTaxGroup *first = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    MOTaxGroup *second = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    KeyChangeCounter firstCounter(first, { QStringLiteral("isDefault"), QStringLiteral("localizedStatus") });
    KeyChangeCounter secondCounter(second, { QStringLiteral("isDefault"), QStringLiteral("localizedStatus") });
    second->makeDefault();
    EXPECT_EQ(firstCounter.count("isDefault"), 1);
    EXPECT_EQ(secondCounter.count("isDefault"), 1);
    EXPECT_EQ(secondCounter.count("localizedStatus"), 1);
    EXPECT_FALSE(first->isDefault());
    // Reading isDefault through key-value access gives the same answer as the accessor.
    EXPECT_TRUE(second->valueForKey(QStringLiteral("isDefault")).toBool());
    // Calling makeDefault on the group that is already the default announces nothing more.
    second->makeDefault();
    EXPECT_EQ(secondCounter.count("isDefault"), 1) << "making the default default again does nothing";
}

TEST_F(GroupRulesTest, StatusAndDeletion_FollowDefaultAndUse)
{
    // The first client group inserted becomes the default; the second is neither default nor used.
    MOClientGroup *defaultGroup = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
    MOClientGroup *other = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
    EXPECT_EQ(other->localizedStatus(), QStringLiteral("Not used"));
    EXPECT_TRUE(other->canDelete(nullptr));

    auto *entry = insert<MOEntry>();
    entry->setClientGroup(other);
    // One document that refers to the group is enough to make its status "In use".
    EXPECT_EQ(other->valueForKey(QStringLiteral("localizedStatus")), QStringLiteral("In use"));
    Error error;
    EXPECT_FALSE(other->canDelete(&error)) << "an old document alone keeps a client group in use";
    EXPECT_EQ(error.domain(), QStringLiteral("MOValidationErrorDomain"));
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Client group is in use"));

    auto *member = insert<MOClient>();
    member->setClientGroup(defaultGroup);
    // When the default is also in use, the in-use message is reported rather than the default one.
    EXPECT_EQ(defaultGroup->localizedStatus(), QStringLiteral("Default")) << "the default reads Default even in use";
    EXPECT_FALSE(defaultGroup->canDelete(&error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Client group is in use"));
    member->setClientGroup(nullptr);
    // With its last member gone, the default group is still refused, now with the default message.
    EXPECT_FALSE(defaultGroup->canDelete(&error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Can not delete default client group"));
}

TEST_F(GroupRulesTest, DeletionMessages_NameTheGroupKind)
{
    MOTaxGroup *taxGroup = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    MOItemGroup *itemGroup = MOItemGroup::insertItemGroupInManagedObjectContext(*context);
    Error error;
    // The item group took taxGroup as its tax group when it was made, which keeps taxGroup in use.
    EXPECT_FALSE(taxGroup->canDelete(&error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Tax group is in use"));
    // No item belongs to it yet, so only its default flag blocks deletion.
    EXPECT_FALSE(itemGroup->canDelete(&error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Can not delete default item group"));
    auto *item = insert<MOItem>();
    item->setItemGroup(itemGroup);
    EXPECT_FALSE(itemGroup->canDelete(&error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Item group is in use"));

    // Moving the default and the item group's tax group to spare leaves taxGroup neither default
    // nor used, so it can be deleted.
    MOTaxGroup *spare = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    spare->makeDefault();
    itemGroup->setTaxGroup(spare);
    EXPECT_FALSE(taxGroup->isInUse());
    EXPECT_TRUE(taxGroup->canDelete(&error));
    ASSERT_TRUE(ContextAdditions::deleteEntity(*context, taxGroup, &error));
    EXPECT_EQ(context->countForFetchRequest(FetchRequest(QStringLiteral("TaxRule"))), 0)
        << "a deleted group takes its rules with it";
}

TEST_F(GroupRulesTest, DeletedDefault_ReadsAsNone)
{
    MOItemGroup *group = MOItemGroup::insertItemGroupInManagedObjectContext(*context);
    // processPendingChanges makes the deletion take effect in the context before the default is
    // looked up again.
    context->deleteObject(group);
    context->processPendingChanges();
    EXPECT_EQ(MOItemGroup::defaultItemGroupInManagedObjectContext(*context), nullptr);
}

TEST_F(GroupRulesTest, MissingRule_IsMadeOnDemandOffTheUndoStack)
{
    // The first pair of groups, with their rule, saved to the store.
    MOClientGroup *clients = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
    MOTaxGroup *taxes = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    save();
    // A sync brought a client group without its rules.
    auto *synced = insert<MOClientGroup>();
    save();
    UndoManager *undo = context->undoManager();
    // An empty undo stack, so canUndo below shows whether the repair added an action.
    undo->removeAllActions();
    auto logger = std::make_shared<RecordingLogger>();
    LGLog::addLogger(logger);
    MOTaxRule *made = taxes->taxRuleForClientGroup(synced);
    // Flushed before the logger is removed, so the repair's message reaches it.
    LGLog::flushLog();
    LGLog::removeLogger(logger);
    EXPECT_EQ(logger->texts().size(), 1u) << "the repair is logged";
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->taxGroup(), taxes);
    EXPECT_EQ(made->clientGroup(), synced);
    EXPECT_FALSE(made->isTaxable1());
    // A second call finds the rule made by the first call instead of making another one.
    EXPECT_EQ(taxes->taxRuleForClientGroup(synced), made) << "made once";
    EXPECT_FALSE(undo->canUndo()) << "the repair is not a user's action";
    // A null client group gives no rule and makes none.
    EXPECT_EQ(taxes->taxRuleForClientGroup(nullptr), nullptr);
    EXPECT_EQ(rulesFor(*context, taxes, clients), 1);
}

TEST_F(GroupRulesTest, DuplicateRules_TheConfiguredOneCounts)
{
    MOClientGroup *clients = MOClientGroup::insertClientGroupInManagedObjectContext(*context);
    MOTaxGroup *taxes = MOTaxGroup::insertTaxGroupInManagedObjectContext(*context);
    // Two devices each repaired the same cell; one of the rules has since been configured.
    auto *configured = insert<MOTaxRule>();
    configured->setTaxGroup(taxes);
    configured->setClientGroup(clients);
    configured->setTax1Mode(0);
    configured->setTax1Rate(dec("19"));
    EXPECT_EQ(taxes->taxRuleForClientGroup(clients), configured);
}
