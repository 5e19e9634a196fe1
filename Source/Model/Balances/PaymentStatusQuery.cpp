/*
 * Finds the payment statuses a comparison asks for by name. It takes the right-hand constant for
 * ==, or for a LIKE with no pattern characters, and takes the list for IN. It returns an empty
 * list unless the comparison has no options and every value is a non-empty string.
 */
#include "Model/Balances/PaymentStatusQuery.h"

#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/Expression.h"

#include <algorithm>

namespace PaymentStatusQuery {

QVariantList askedStatuses(const ComparisonPredicate &comparison)
{
    using Op = ComparisonPredicate::Operator;
    const QVariant constant = comparison.rightExpression()->constantValue();
    QVariantList statuses;
    // A LIKE value containing '*', '?' or '\\' is a pattern rather than a name: LIKE "open" gives
    // ["open"], while LIKE "op*" gives nothing.
    if (comparison.operatorType() == Op::EqualTo
        || (comparison.operatorType() == Op::Like && !constant.toString().contains(QLatin1Char('*'))
            && !constant.toString().contains(QLatin1Char('?')) && !constant.toString().contains(QLatin1Char('\\'))))
        statuses = { constant };
    else if (comparison.operatorType() == Op::In && constant.metaType() == QMetaType::fromType<QVariantList>())
        statuses = constant.toList();
    // Any option on the comparison, an empty IN list, or any value that is not a string or is
    // empty makes the result empty. An empty result means no named statuses.
    const bool named = !statuses.isEmpty() && comparison.options() == 0
        && std::all_of(statuses.cbegin(), statuses.cend(), [](const QVariant &status) {
               return ValueComparison::isString(status) && !status.toString().isEmpty();
           });
    return named ? statuses : QVariantList();
}

} // namespace PaymentStatusQuery
