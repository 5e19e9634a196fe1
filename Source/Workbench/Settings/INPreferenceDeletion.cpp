/*
 * Deletes settings objects for a page and explains refusals. deleteObject lets
 * ContextAdditions::deleteEntity apply the object's own rule; on a refusal the reason is made a
 * full sentence and usageCount adds how many stored objects still reach the object through the
 * relationships listed for its entity in usageKeys.
 */
#include "Workbench/Settings/INPreferenceDeletion.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QHash>

namespace INPreferenceDeletion {

namespace {

// The relationships whose members keep an object of the entity from being deleted, as the entities'
// own rules (canDelete) read them.
QStringList usageKeys(const QString &entityName)
{
    // Built once on first use; an entity missing from the table yields an empty list, so
    // usageCount answers 0 for it. The three group entities take their keys from their kinds'
    // inUseKeys.
    static const QHash<QString, QStringList> keys {
        { QStringLiteral("Unit"),
          { QStringLiteral("items"), QStringLiteral("lineItems1"), QStringLiteral("lineItems2"),
            QStringLiteral("lineItems3") } },
        { QStringLiteral("PaymentType"),
          { QStringLiteral("payments"), QStringLiteral("entries"), QStringLiteral("entryTypes") } },
        { QStringLiteral("EntryType"), { QStringLiteral("entries"), QStringLiteral("typesSharingCounter") } },
        { QStringLiteral("Currency"),
          { QStringLiteral("payments"), QStringLiteral("items"), QStringLiteral("entries") } },
        { QString::fromLatin1(MOTaxGroup::kEntityName), MOTaxGroup::kKind.inUseKeys },
        { QString::fromLatin1(MOClientGroup::kEntityName), MOClientGroup::kKind.inUseKeys },
        { QString::fromLatin1(MOItemGroup::kEntityName), MOItemGroup::kKind.inUseKeys },
    };
    return keys.value(entityName);
}

} // namespace

qsizetype usageCount(ManagedObjectContext &context, ManagedObject &object)
{
    qsizetype count = 0;
    const EntityDescription &entity = object.entity();
    for (const QString &key : usageKeys(entity.name())) {
        const RelationshipDescription *relationship = entity.relationship(key);
        // A key the entity lacks, or a relationship without an inverse or destination, cannot be
        // counted by a fetch and is skipped.
        if (!relationship || !relationship->inverse || !relationship->destination)
            continue;
        // The count fetches the destination entity, matching its inverse key against the object,
        // with ANY when the inverse is to-many: for a Currency's "payments" whose inverse is a
        // to-one "currency", payments with currency == the object are counted.
        const QString format
            = relationship->inverse->toMany ? QStringLiteral("ANY %K == %@") : QStringLiteral("%K == %@");
        const FetchRequest request(
            relationship->destination->name(),
            Predicate::parse(format, { relationship->inverse->name, KeyValue::fromObject(&object) }));
        // A negative answer from the count is taken as 0, so it never lowers the total.
        count += qMax<qsizetype>(0, context.countForFetchRequest(request));
    }
    return count;
}

bool deleteObject(ManagedObjectContext &context, ManagedObject *object, QString *why)
{
    // A null object answers false without touching *why.
    if (!object)
        return false;
    Error refusal;
    if (ContextAdditions::deleteEntity(context, object, &refusal))
        return true;
    if (why) {
        *why = refusal.isNull() ? localizedAppString(QStringLiteral("The object is already deleted."))
                                : refusal.localizedDescription();
        // The full stop lets the usage sentence follow: "In use" becomes "In use. 3 objects use
        // it."
        if (!why->isEmpty() && !why->endsWith(QLatin1Char('.')))
            *why += QLatin1Char('.');
        if (const qsizetype users = refusal.isNull() ? 0 : usageCount(context, *object); users > 0)
            *why += QLatin1Char(' ')
                + (users == 1 ? localizedAppString(QStringLiteral("One object uses it."))
                              : localizedAppString(QStringLiteral("%@ objects use it."))
                                    .replace(QStringLiteral("%@"), QString::number(users)));
    }
    return false;
}

} // namespace INPreferenceDeletion
