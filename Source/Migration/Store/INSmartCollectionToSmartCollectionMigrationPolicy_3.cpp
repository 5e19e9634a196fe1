/*
 * Migrates saved searches. After the base policy has made the destination collection, it sets the
 * entity named by targetEntityName, unarchives the source's predicateData, passes each comparison
 * through rewrittenComparison and archives the result back. mapConstants applies a value change to
 * the constants on a comparison's right side. A filter that cannot be read or archived again
 * produces a warning and is not rewritten.
 */
#include "Migration/Store/INSmartCollectionToSmartCollectionMigrationPolicy_3.h"

#include "Migration/Store/INMigrationLookups.h"
#include "Migration/Store/INMigrationParameters.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/Migration/MigrationLog.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"
#include "Platform/Predicates/ComparisonPredicate.h"

namespace {

// A constant, or each element of a list of constants, changed by `change`.
ExpressionPtr mapConstants(const ExpressionPtr &expression, const std::function<QVariant(const QVariant &)> &change)
{
    // A missing expression is returned unchanged.
    if (!expression)
        return expression;
    // Each element of an aggregate is mapped recursively, so nested aggregates are handled;
    // elements that are not constants stay as they are.
    if (expression->type() == Expression::Type::Aggregate) {
        QList<ExpressionPtr> elements;
        for (const ExpressionPtr &element : expression->arguments())
            elements.append(mapConstants(element, change));
        return Expression::aggregate(elements);
    }
    // Key paths, functions and any other non-constant expressions are returned as they are.
    if (expression->type() != Expression::Type::ConstantValue)
        return expression;
    const QVariant value = expression->constantValue();
    // A list constant is changed element by element; with the status change, ["sent", "draft"]
    // becomes [true, false].
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList changed;
        for (const QVariant &element : value.toList())
            changed.append(change(element));
        return Expression::constant(changed);
    }
    return Expression::constant(change(value));
}

} // namespace

QString INSmartCollectionToSmartCollectionMigrationPolicy_3::targetEntityName() const
{
    // Empty means the mapping's own target entity is kept.
    return {};
}

PredicatePtr INSmartCollectionToSmartCollectionMigrationPolicy_3::rewrittenComparison(
    const std::shared_ptr<const ComparisonPredicate> &comparison, MigrationManager &manager)
{
    const ExpressionPtr &left = comparison->leftExpression();
    // Only a comparison whose left side is a bare key path with no operand is rewritten; every
    // other comparison is returned unchanged.
    if (!left || left->type() != Expression::Type::KeyPath || left->operand())
        return comparison;
    const QString keyPath = left->keyPath();
    ExpressionPtr right = comparison->rightExpression();
    QString newKeyPath;
    if (keyPath == QLatin1String("entryStatus")) {
        newKeyPath = QStringLiteral("isSent");
        // Only "sent" maps to true, and any other value (null included) to false. So entryStatus
        // == "draft" becomes isSent == false, and the operator is preserved.
        right = mapConstants(right, [](const QVariant &value) { return QVariant(value.toString() == QLatin1String("sent")); });
    } else if (keyPath == QLatin1String("totalPriceIncludingTax")) {
        // Only the key path is renamed; the compared amounts stay as they are.
        newKeyPath = QStringLiteral("gross");
    } else if (keyPath == QLatin1String("entryType.identifier")) {
        newKeyPath = QStringLiteral("entryType.uniqueID");
        // The type a filter named by its old object URI is named by its migrated counterpart's unique id;
        // a type that no longer exists matches nothing.
        right = mapConstants(right, [&manager](const QVariant &value) -> QVariant {
            ManagedObject *type = manager.sourceObjectForURI(value.toString());
            ManagedObject *counterpart = type ? manager.destinationInstanceForSourceInstance(*type) : nullptr;
            // An unresolved type becomes a null constant, so the comparison matches nothing.
            return counterpart ? QVariant(INMigrationParameters::obtainUniqueID(*counterpart)) : QVariant();
        });
    } else {
        // Key paths that did not change return the very same comparison object.
        return comparison;
    }
    // The new comparison keeps the original operator, modifier and options; only the left side and
    // possibly the right side are replaced.
    return ComparisonPredicate::create(Expression::keyPath(newKeyPath), right, comparison->operatorType(),
                                       comparison->modifier(), comparison->options());
}

bool INSmartCollectionToSmartCollectionMigrationPolicy_3::createDestinationInstances(ManagedObject &source,
                                                                                     const EntityMapping &mapping,
                                                                                     MigrationManager &manager,
                                                                                     Error *error)
{
    if (!EntityMigrationPolicy::createDestinationInstances(source, mapping, manager, error))
        return false;
    ManagedObject *collection = INMigrationLookups::instanceOf(manager, mapping, source);
    if (!collection)
        return true;
    // The entity a search lists does not depend on whether it filters.
    if (const QString target = targetEntityName(); !target.isEmpty())
        collection->setValueForKey(target, QStringLiteral("targetEntityName"));
    const QByteArray data = source.valueForKey(QStringLiteral("predicateData")).toByteArray();
    // Without predicateData only the target entity is set.
    if (data.isEmpty())
        return true;
    // One error object serves both unarchiving and archiving, so the warning reports whichever
    // step failed.
    Error archiveError;
    const PredicatePtr predicate = Predicate::fromArchivedData(data, &archiveError);
    PredicatePtr rewritten;
    if (predicate) {
        rewritten = predicate->predicateByChangingComparisons(
            [&manager](const std::shared_ptr<const ComparisonPredicate> &comparison) {
                return rewrittenComparison(comparison, manager);
            });
    }
    // An unreadable filter leaves rewritten null, and an archive that comes out empty is treated
    // as a failure too.
    const QByteArray archived = rewritten ? rewritten->archivedData(&archiveError) : QByteArray();
    if (archived.isEmpty()) {
        // A filter that cannot be read or written again is kept as it was rather than lost.
        MigrationLog::warning(QStringLiteral("The filter of the saved search “%1” could not be rewritten: %2")
                                  .arg(source.valueForKey(QStringLiteral("title")).toString(),
                                       archiveError.localizedDescription()));
        // Returning true keeps a bad filter from failing the whole migration.
        return true;
    }
    collection->setValueForKey(archived, QStringLiteral("predicateData"));
    return true;
}
