/*
 * Implements the client group: key-based accessors for its name and its tax-rule, client and
 * document relationships, and creation of a group with one tax rule for each existing tax group.
 * Insertion and the default-group look-up come from the MOTaxMatrixGroup base, which this file
 * feeds with kKind and the callback given to insertGroup.
 */
#include "Model/Entities/MOClientGroup.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

QString MOClientGroup::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOClientGroup::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

QList<MOTaxRule *> MOClientGroup::taxRules() const
{
    return relatedObjects<MOTaxRule>(QStringLiteral("taxRules"));
}

void MOClientGroup::addToTaxRules(MOTaxRule *object)
{
    addObject(QStringLiteral("taxRules"), object);
}

void MOClientGroup::removeFromTaxRules(MOTaxRule *object)
{
    removeObject(QStringLiteral("taxRules"), object);
}

QList<MOClient *> MOClientGroup::clients() const
{
    return relatedObjects<MOClient>(QStringLiteral("clients"));
}

void MOClientGroup::addToClients(MOClient *object)
{
    addObject(QStringLiteral("clients"), object);
}

void MOClientGroup::removeFromClients(MOClient *object)
{
    removeObject(QStringLiteral("clients"), object);
}

QList<MOEntry *> MOClientGroup::entries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("entries"));
}

void MOClientGroup::addToEntries(MOEntry *object)
{
    addObject(QStringLiteral("entries"), object);
}

void MOClientGroup::removeFromEntries(MOEntry *object)
{
    removeObject(QStringLiteral("entries"), object);
}

// The rules the group base applies: the default-group key, the two refusal texts, and the
// relationships that count as use, the same two that isInUse checks.
const GroupRules::Kind MOClientGroup::kKind { GroupRules::kDefaultClientGroup,
                                              QStringLiteral("Client group is in use"),
                                              QStringLiteral("Can not delete default client group"),
                                              { QStringLiteral("clients"), QStringLiteral("entries") } };

MOClientGroup *MOClientGroup::insertClientGroupInManagedObjectContext(ManagedObjectContext &context)
{
    // The callback gets the new group; it fetches every tax group of the context and inserts a
    // rule joining each one to this group, so a context without tax groups gives a group with no
    // rules.
    return insertGroup(context, [&context](MOClientGroup &group) {
        for (MOTaxGroup *taxGroup : ContextAdditions::fetchObjectsForEntityName<MOTaxGroup>(
                 context, QString::fromLatin1(MOTaxGroup::kEntityName)))
            MOTaxRule::insertTaxRule(context, taxGroup, &group);
    });
}

bool MOClientGroup::isInUse() const
{
    // Short-circuits: entries are only fetched when there are no clients.
    return !clients().isEmpty() || !entries().isEmpty();
}
