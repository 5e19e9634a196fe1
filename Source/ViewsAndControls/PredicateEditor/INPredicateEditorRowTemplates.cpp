/*
 * Four report-filter row templates, each translating between the editor's row values (key index,
 * operator index, right value) and a stored predicate shape of its own. matchForPredicate returns
 * kHighestMatch only for that shape, which lets the controller route a stored comparison back to
 * the template that wrote it. The date templates build the stored form in predicateForRow by
 * taking the base's plain predicate and replacing the operator or the right side.
 * rowValuesForPredicate undoes the same change. Picked dates are reduced to local midnight and
 * stored in UTC.
 */
#include "ViewsAndControls/PredicateEditor/INPredicateEditorRowTemplates.h"

#include "Additions/DateAdditions.h"
#include "Platform/KeyValue/KeyValueCoding.h"

namespace {

using Op = ComparisonPredicate::Operator;

// Function names written into the stored expressions and matched when reading them back.
const QString kNow = QStringLiteral("now");
const QString kCurrentDay = QStringLiteral("rangeForCurrentDay");

// Non-comparisons give null, which every matcher treats as no match.
const ComparisonPredicate *comparisonOf(const Predicate &predicate)
{
    return dynamic_cast<const ComparisonPredicate *>(&predicate);
}

bool isDateConstant(const ExpressionPtr &expression)
{
    // Only a constant holding a QDateTime counts; a date written as text does not.
    return expression && expression->type() == Expression::Type::ConstantValue
        && expression->constantValue().typeId() == QMetaType::QDateTime;
}

// The picked day at local midnight, as the stored comparisons and ranges take it.
QDateTime dayOf(const QVariant &value)
{
    const QDateTime date = value.toDateTime();
    // An invalid or missing value means today. The time of day is dropped by
    // DateAdditions::midnight before converting to UTC.
    return DateAdditions::midnight(date.isValid() ? date : QDateTime::currentDateTime()).toUTC();
}

} // namespace

// The order here is the pop-up order, and the selected index is what the row keeps as its right
// value.
const QStringList INPredicateEditorDateRangeRowTemplate::kRangeFunctions = {
    QStringLiteral("rangeForCurrentDay"),   QStringLiteral("rangeForPreviousDay"),
    QStringLiteral("rangeForCurrentMonth"), QStringLiteral("rangeForPreviousMonth"),
    QStringLiteral("rangeForCurrentYear"),  QStringLiteral("rangeForPreviousYear"),
};

// Date range

INPredicateEditorDateRangeRowTemplate::INPredicateEditorDateRangeRowTemplate(QStringList keyPaths)
    : PredicateRowTemplate(std::move(keyPaths), {{Op::Matches, QStringLiteral("is")}}, RightKind::Constants,
                           [] {
                               // The constants offered are the function names themselves.
                               QVariantList constants;
                               for (const QString &name : kRangeFunctions)
                                   constants.append(name);
                               return constants;
                           }())
{ }

double INPredicateEditorDateRangeRowTemplate::matchForPredicate(const Predicate &predicate) const
{
    const ComparisonPredicate *comparison = comparisonOf(predicate);
    // Claims only BETWEEN on one of its own key paths, even though the row displays the "is"
    // operator.
    if (!comparison || leftIndexOf(*comparison) < 0 || comparison->operatorType() != Op::Between)
        return 0;
    const ExpressionPtr &right = comparison->rightExpression();
    // Any function beginning with "rangeFor" is claimed, including names not in kRangeFunctions.
    if (!right || right->type() != Expression::Type::Function || !right->function().startsWith(QLatin1String("rangeFor")))
        return 0;
    const ExpressionPtr &operand = right->operand();
    // The operand must be now() with no argument. This separates it from the exact-date form,
    // whose operand is a date constant.
    if (!operand || operand->type() != Expression::Type::Function || operand->function() != kNow || operand->operand())
        return 0;
    return kHighestMatch;
}

PredicatePtr INPredicateEditorDateRangeRowTemplate::predicateForRow(const RowValues &values) const
{
    const auto plain = plainPredicateForRow(values);
    // The plain predicate's right side is the chosen name, e.g. "rangeForCurrentMonth", which
    // becomes BETWEEN FUNCTION(now(), "rangeForCurrentMonth").
    const QString range = plain->rightExpression()->constantValue().toString();
    return ComparisonPredicate::create(plain->leftExpression(), Expression::function(range, Expression::function(kNow)),
                                       Op::Between, plain->modifier(), plain->options());
}

PredicateRowTemplate::RowValues
INPredicateEditorDateRangeRowTemplate::rowValuesForPredicate(const ComparisonPredicate &predicate) const
{
    RowValues values;
    // An unknown key path shows as the first one.
    values.leftIndex = std::max(0, leftIndexOf(predicate));
    // A period this version does not offer shows as the first one rather than as nothing.
    values.rightValue = std::max(0, int(kRangeFunctions.indexOf(predicate.rightExpression()->function())));
    return values;
}

// Exact date

INPredicateEditorExactDateRowTemplate::INPredicateEditorExactDateRowTemplate(QStringList keyPaths)
    : PredicateRowTemplate(std::move(keyPaths), {{Op::Like, QStringLiteral("is exactly")}}, RightKind::Date)
{ }

double INPredicateEditorExactDateRowTemplate::matchForPredicate(const Predicate &predicate) const
{
    const ComparisonPredicate *comparison = comparisonOf(predicate);
    // Uses the same BETWEEN as the date range; the two are told apart by the function name and a
    // date-constant operand.
    if (!comparison || leftIndexOf(*comparison) < 0 || comparison->operatorType() != Op::Between)
        return 0;
    const ExpressionPtr &right = comparison->rightExpression();
    if (!right || right->type() != Expression::Type::Function || right->function() != kCurrentDay
        || !isDateConstant(right->operand()))
        return 0;
    return kHighestMatch;
}

PredicatePtr INPredicateEditorExactDateRowTemplate::predicateForRow(const RowValues &values) const
{
    const auto plain = plainPredicateForRow(values);
    // The day is stored as its local midnight in UTC, wrapped in rangeForCurrentDay.
    const ExpressionPtr day = Expression::constant(dayOf(values.rightValue));
    return ComparisonPredicate::create(plain->leftExpression(), Expression::function(kCurrentDay, day), Op::Between,
                                       plain->modifier(), plain->options());
}

PredicateRowTemplate::RowValues
INPredicateEditorExactDateRowTemplate::rowValuesForPredicate(const ComparisonPredicate &predicate) const
{
    RowValues values;
    values.leftIndex = std::max(0, leftIndexOf(predicate));
    // Reads the date straight from the function's operand, the shape matchForPredicate checked.
    values.rightValue = predicate.rightExpression()->operand()->constantValue();
    return values;
}

// Compare date

INPredicateEditorCompareDateRowTemplate::INPredicateEditorCompareDateRowTemplate(QStringList keyPaths)
    : PredicateRowTemplate(std::move(keyPaths),
                           {{Op::LessThan, QStringLiteral("is before")}, {Op::GreaterThanOrEqualTo, QStringLiteral("is after")}},
                           RightKind::Date)
{ }

double INPredicateEditorCompareDateRowTemplate::matchForPredicate(const Predicate &predicate) const
{
    const ComparisonPredicate *comparison = comparisonOf(predicate);
    if (!comparison || leftIndexOf(*comparison) < 0)
        return 0;
    // Only the two operators this template offers, compared against a date constant.
    if (comparison->operatorType() != Op::LessThan && comparison->operatorType() != Op::GreaterThanOrEqualTo)
        return 0;
    return isDateConstant(comparison->rightExpression()) ? kHighestMatch : 0;
}

PredicatePtr INPredicateEditorCompareDateRowTemplate::predicateForRow(const RowValues &values) const
{
    const auto plain = plainPredicateForRow(values);
    QDateTime day = dayOf(values.rightValue);
    // "After" a day starts with the next one.
    if (plain->operatorType() == Op::GreaterThanOrEqualTo)
        day = DateAdditions::tomorrow(day).toUTC();
    return ComparisonPredicate::create(plain->leftExpression(), Expression::constant(day), plain->operatorType(),
                                       plain->modifier(), plain->options());
}

QDateTime INPredicateEditorCompareDateRowTemplate::shownDate(const ComparisonPredicate &predicate)
{
    const QDateTime stored = predicate.rightExpression()->constantValue().toDateTime();
    // Reverses predicateForRow: a stored 11 March with >= shows as 10 March.
    return predicate.operatorType() == Op::GreaterThanOrEqualTo ? DateAdditions::yesterday(stored).toUTC() : stored;
}

PredicateRowTemplate::RowValues
INPredicateEditorCompareDateRowTemplate::rowValuesForPredicate(const ComparisonPredicate &predicate) const
{
    RowValues values;
    values.leftIndex = std::max(0, leftIndexOf(predicate));
    // Index 1 is "is after", following the constructor's operator order.
    values.operatorIndex = predicate.operatorType() == Op::GreaterThanOrEqualTo ? 1 : 0;
    values.rightValue = shownDate(predicate);
    return values;
}

// Boolean

INPredicateEditorBoolRowTemplate::INPredicateEditorBoolRowTemplate(QStringList keyPaths)
    : PredicateRowTemplate(std::move(keyPaths), {{Op::EqualTo, QStringLiteral("is")}, {Op::NotEqualTo, QStringLiteral("is not")}},
                           RightKind::Constants, {true, false}, {QStringLiteral("True"), QStringLiteral("False")})
{ }

double INPredicateEditorBoolRowTemplate::matchForPredicate(const Predicate &predicate) const
{
    const ComparisonPredicate *comparison = comparisonOf(predicate);
    if (!comparison || leftIndexOf(*comparison) < 0)
        return 0;
    if (comparison->operatorType() != Op::EqualTo && comparison->operatorType() != Op::NotEqualTo)
        return 0;
    const ExpressionPtr &right = comparison->rightExpression();
    // The right side must be a constant that KeyValue::isNumber accepts. Building and reading rows
    // are left to the base template.
    return right && right->type() == Expression::Type::ConstantValue && KeyValue::isNumber(right->constantValue())
        ? kHighestMatch
        : 0;
}
