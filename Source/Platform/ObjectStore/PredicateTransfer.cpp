/*
 * Rewrites a predicate by passing every constant value of its comparisons through one change
 * function: changedPredicate has the predicate rebuild each comparison, changedExpression walks
 * both sides' expression trees, and changedValue applies the change to each value, walking into
 * lists. A change returns nothing to abandon the whole rewrite, an invalid QVariant to keep the
 * value, or a valid QVariant to replace it. Subtrees with nothing changed keep their original
 * pointers, so a predicate with nothing to change comes back as the same object. withObjectIDs
 * turns objects into IDs, and withObjectsOf turns those IDs back into one context's objects.
 */
#include "Platform/ObjectStore/PredicateTransfer.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/Expression.h"

#include <functional>

namespace {

// What a constant's value becomes; nothing when it cannot be carried.
using ValueChange = std::function<std::optional<QVariant>(const QVariant &)>;

// The value with every element changed, lists walked; `changed` tells whether anything was.
std::optional<QVariant> changedValue(const QVariant &value, const ValueChange &change, bool *changed)
{
    // Nested lists are walked recursively, and one element that cannot be carried fails the whole
    // list; a list always comes back as a new QVariant, and only `changed` tells whether any
    // element differs.
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList list = value.toList();
        for (QVariant &element : list) {
            std::optional<QVariant> result = changedValue(element, change, changed);
            if (!result)
                return std::nullopt;
            element = std::move(*result);
        }
        return QVariant(list);
    }
    // An invalid result means "keep this value as it is" and leaves *changed alone; a valid one
    // replaces the value and sets *changed.
    std::optional<QVariant> result = change(value);
    if (!result)
        return std::nullopt;
    if (result->isValid()) {
        *changed = true;
        return result;
    }
    return value;
}

// The expression rebuilt with its constants changed; the same expression when none changed.
std::optional<ExpressionPtr> changedExpression(const ExpressionPtr &expression, const ValueChange &change)
{
    if (!expression)
        return expression;
    // Shared by part and parts: any inner expression that comes back as a different pointer marks
    // this node for rebuilding.
    bool changed = false;
    const auto part = [&](const ExpressionPtr &inner) -> std::optional<ExpressionPtr> {
        std::optional<ExpressionPtr> result = changedExpression(inner, change);
        // Pointer comparison: changedExpression returns the very same pointer when nothing inside
        // changed.
        if (result && *result != inner)
            changed = true;
        return result;
    };
    const auto parts = [&](const QList<ExpressionPtr> &inner) -> std::optional<QList<ExpressionPtr>> {
        QList<ExpressionPtr> result;
        for (const ExpressionPtr &element : inner) {
            std::optional<ExpressionPtr> changedElement = part(element);
            if (!changedElement)
                return std::nullopt;
            result.append(*changedElement);
        }
        return result;
    };
    switch (expression->type()) {
    case Expression::Type::ConstantValue: {
        const std::optional<QVariant> value = changedValue(expression->constantValue(), change, &changed);
        if (!value)
            return std::nullopt;
        // A constant holding a saved object is rebuilt with the changed value; a constant holding
        // a string gets an invalid result from the change, so `changed` stays false and the
        // original expression is returned.
        return changed ? Expression::constant(*value) : expression;
    }
    case Expression::Type::KeyPath: {
        const std::optional<ExpressionPtr> operand = part(expression->operand());
        if (!operand)
            return std::nullopt;
        return changed ? Expression::keyPath(expression->keyPath(), *operand) : expression;
    }
    case Expression::Type::Function: {
        const std::optional<ExpressionPtr> operand = part(expression->operand());
        const std::optional<QList<ExpressionPtr>> arguments = parts(expression->arguments());
        if (!operand || !arguments)
            return std::nullopt;
        return changed ? Expression::function(expression->function(), *operand, *arguments) : expression;
    }
    case Expression::Type::Aggregate: {
        const std::optional<QList<ExpressionPtr>> elements = parts(expression->arguments());
        if (!elements)
            return std::nullopt;
        return changed ? Expression::aggregate(*elements) : expression;
    }
    // Evaluated objects and variables carry no constants, so they are returned as they are.
    case Expression::Type::EvaluatedObject:
    case Expression::Type::Variable:
        break;
    }
    return expression;
}

std::optional<PredicatePtr> changedPredicate(const PredicatePtr &predicate, const ValueChange &change)
{
    if (!predicate)
        return predicate;
    // The callback must return a predicate, so a failure is recorded here and the comparison
    // handed back unchanged; the whole result is then dropped below.
    bool carried = true;
    PredicatePtr result = predicate->predicateByChangingComparisons(
        [&](const std::shared_ptr<const ComparisonPredicate> &comparison) -> PredicatePtr {
            const std::optional<ExpressionPtr> left = changedExpression(comparison->leftExpression(), change);
            const std::optional<ExpressionPtr> right = changedExpression(comparison->rightExpression(), change);
            if (!left || !right) {
                carried = false;
                return comparison;
            }
            // When both sides are the original pointers, the comparison itself is kept rather than
            // rebuilt.
            if (*left == comparison->leftExpression() && *right == comparison->rightExpression())
                return comparison;
            return ComparisonPredicate::create(*left, *right, comparison->operatorType(), comparison->modifier(),
                                               comparison->options());
        });
    if (!carried)
        return std::nullopt;
    return result;
}

} // namespace

// Constants that are not objects are kept; an object with a null or temporary ID fails the whole
// rewrite. "entryType == %@" with a saved object becomes a comparison against that object's ID.
std::optional<PredicatePtr> PredicateTransfer::withObjectIDs(const PredicatePtr &predicate)
{
    return changedPredicate(predicate, [](const QVariant &value) -> std::optional<QVariant> {
        const ManagedObject *object = ManagedObject::fromVariant(value);
        if (!object)
            return QVariant();
        if (object->objectID().isNull() || object->objectID().isTemporaryID())
            return std::nullopt;
        return QVariant::fromValue(object->objectID());
    });
}

PredicatePtr PredicateTransfer::withObjectsOf(const PredicatePtr &predicate, ManagedObjectContext &context)
{
    // This change never returns nothing, so changedPredicate always yields a predicate here.
    const std::optional<PredicatePtr> result = changedPredicate(predicate, [&context](const QVariant &value) {
        if (value.metaType() != QMetaType::fromType<ManagedObjectID>())
            return std::optional<QVariant>(QVariant());
        ManagedObject *object = context.objectWithID(value.value<ManagedObjectID>());
        // When the context has no object for the ID, the invalid result keeps the ID itself as the
        // constant.
        return std::optional<QVariant>(object ? KeyValue::fromObject(object) : QVariant());
    });
    return result.value_or(predicate);
}
