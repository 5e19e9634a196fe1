/*
 * Holds a tax group's names, its tax rules (one per client group) and the item groups that use it,
 * and builds on the shared group logic of MOTaxMatrixGroup. insertTaxGroupInManagedObjectContext
 * creates the group together with one empty rule for each existing client group, so every pair of
 * groups has a cell. taxRuleForClientGroup reads that cell and recreates it when it is missing.
 * kKind gives the shared group logic what it needs to refuse deleting a group that is in use or is
 * the default.
 */
#include "Model/Entities/MOTaxGroup.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/ModelLog.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"

QString MOTaxGroup::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOTaxGroup::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

QString MOTaxGroup::shortName() const
{
    return stringValue(QStringLiteral("shortName"));
}

void MOTaxGroup::setShortName(const QString &value)
{
    setStringValue(value, QStringLiteral("shortName"));
}

QList<MOTaxRule *> MOTaxGroup::taxRules() const
{
    return relatedObjects<MOTaxRule>(QStringLiteral("taxRules"));
}

void MOTaxGroup::addToTaxRules(MOTaxRule *object)
{
    addObject(QStringLiteral("taxRules"), object);
}

void MOTaxGroup::removeFromTaxRules(MOTaxRule *object)
{
    removeObject(QStringLiteral("taxRules"), object);
}

QList<MOItemGroup *> MOTaxGroup::itemGroups() const
{
    return relatedObjects<MOItemGroup>(QStringLiteral("itemGroups"));
}

void MOTaxGroup::addToItemGroups(MOItemGroup *object)
{
    addObject(QStringLiteral("itemGroups"), object);
}

void MOTaxGroup::removeFromItemGroups(MOItemGroup *object)
{
    removeObject(QStringLiteral("itemGroups"), object);
}

// Passes GroupRules the default-tax-group marker, the two refusal texts and the itemGroups
// relationship name, matching isInUse below.
const GroupRules::Kind MOTaxGroup::kKind { GroupRules::kDefaultTaxGroup,
                                           QStringLiteral("Tax group is in use"),
                                           QStringLiteral("Can not delete default tax group"),
                                           { QStringLiteral("itemGroups") } };

MOTaxGroup *MOTaxGroup::insertTaxGroupInManagedObjectContext(ManagedObjectContext &context)
{
    // insertGroup receives a callback that fills the new group with one rule per client group
    // already in the context. Example: with three client groups, the new tax group gets three
    // rules.
    return insertGroup(context, [&context](MOTaxGroup &group) {
        for (MOClientGroup *clientGroup : ContextAdditions::fetchObjectsForEntityName<MOClientGroup>(
                 context, QString::fromLatin1(MOClientGroup::kEntityName)))
            MOTaxRule::insertTaxRule(context, &group, clientGroup);
    });
}

bool MOTaxGroup::isInUse() const
{
    // Only item groups count here; tax rules pointing at this group do not, matching
    // MOTaxRule::isInUse.
    return !itemGroups().isEmpty();
}

MOTaxRule *MOTaxGroup::taxRuleForClientGroup(MOClientGroup *clientGroup) const
{
    if (!clientGroup)
        return nullptr;
    MOTaxRule *found = nullptr;
    // Scans every rule. Among duplicates for the client group, the first one found is kept unless
    // a later one has tax 1 in use and the kept one does not. Example: rules A (tax 1 unused) and
    // B (tax 1 used) give B.
    for (MOTaxRule *rule : taxRules()) {
        if (rule->clientGroup() != clientGroup)
            continue;
        // Two devices may each have repaired the same missing cell; the one someone configured counts.
        if (!found || (!found->isTaxable1() && rule->isTaxable1()))
            found = rule;
    }
    if (found)
        return found;
    ManagedObjectContext *context = managedObjectContext();
    // The repair runs only when both objects are live and in the same context; otherwise a missing
    // rule gives null.
    if (!context || context != clientGroup->managedObjectContext() || !isValid() || isDeleted()
        || !clientGroup->isValid() || clientGroup->isDeleted())
        return nullptr;
    // The matrix keeps one rule per pair, but a sync can bring a group without its rules. The repair is
    // not a user's action, so it is kept off the undo stack.
    ModelLog::warning(QStringLiteral("Tax group %1 had no tax rule for client group %2; an empty rule was added")
                          .arg(storedUniqueID(), clientGroup->storedUniqueID()));
    UndoManager *undoManager = context->undoManager();
    // Processing pending changes before undo is turned off keeps earlier edits undoable.
    // Processing them again before it is turned back on handles the insertion while registration
    // is still off.
    if (undoManager) {
        context->processPendingChanges();
        undoManager->disableUndoRegistration();
    }
    // The const_cast is needed because this lookup is const, while inserting the rule changes this
    // group's relationships.
    MOTaxRule *rule = MOTaxRule::insertTaxRule(*context, const_cast<MOTaxGroup *>(this), clientGroup);
    if (undoManager) {
        context->processPendingChanges();
        undoManager->enableUndoRegistration();
    }
    return rule;
}
