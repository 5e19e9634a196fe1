/*
 * Implements the plain row template. Pop-up titles come from the string tables. matchForPredicate
 * decides whether a stored comparison can be shown. predicateForRow and rowValuesForPredicate
 * convert between that comparison and a row's indexes and right value. A comparison is claimed
 * with 1 only when every check passes: its modifier is direct, its options equal the template's,
 * its left side is a listed key path without an operand, its operator is one of the template's,
 * and its right side is a constant of the template's kind. rowValuesForPredicate does not repeat
 * those checks and falls back to index 0 for anything it cannot find.
 */
#include "ViewsAndControls/PredicateEditor/PredicateRowTemplate.h"

#include "Additions/DateAdditions.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"

namespace {

// Two-step lookup: the key is looked up in the "Internal" table first, and that result is then
// passed to localizedAppString for the default table.
QString internalTitle(const QString &key)
{
    return localizedAppString(StringTables::shared().localizedString(key, QStringLiteral("Internal")));
}

// Whether a stored right-hand constant has the kind this template's field edits. Bool values are
// refused for Number even where KeyValue::isNumber accepts them. Constants accepts any value here;
// matchForPredicate checks it against the template's list.
bool rightValueFits(PredicateRowTemplate::RightKind kind, const QVariant &value)
{
    switch (kind) {
    case PredicateRowTemplate::RightKind::Text:
        return ValueComparison::isString(value);
    case PredicateRowTemplate::RightKind::Number:
        return KeyValue::isNumber(value) && value.typeId() != QMetaType::Bool;
    case PredicateRowTemplate::RightKind::Date:
        return value.typeId() == QMetaType::QDateTime;
    case PredicateRowTemplate::RightKind::Constants:
        return true;
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

} // namespace

bool PredicateRowTemplate::RowValues::operator==(const RowValues &other) const
{
    // Validity is compared as well as equality, so an unset right value never equals a set one,
    // whatever isEqual says of the pair.
    return leftIndex == other.leftIndex && operatorIndex == other.operatorIndex
        && ValueComparison::isEqual(rightValue, other.rightValue) && rightValue.isValid() == other.rightValue.isValid();
}

PredicateRowTemplate::PredicateRowTemplate(QStringList keyPaths, QList<Operator> operators, RightKind rightKind,
                                           QVariantList constants, QStringList constantTitles,
                                           ComparisonPredicate::Options options)
    : m_keyPaths(std::move(keyPaths))
    , m_operators(std::move(operators))
    , m_rightKind(rightKind)
    , m_constants(std::move(constants))
    , m_constantTitles(std::move(constantTitles))
    , m_options(options)
{ }

bool PredicateRowTemplate::hasRowModifierAndOptions(const ComparisonPredicate &predicate) const
{
    // A template made with options 0 rejects a stored [c] comparison, because its row could not
    // show the case-insensitivity and saving it would drop it.
    return predicate.modifier() == ComparisonPredicate::Modifier::Direct && predicate.options() == m_options;
}

QStringList PredicateRowTemplate::leftTitles() const
{
    QStringList titles;
    for (const QString &keyPath : m_keyPaths)
        titles.append(internalTitle(keyPath));
    return titles;
}

QStringList PredicateRowTemplate::operatorTitles() const
{
    QStringList titles;
    for (const Operator &op : m_operators)
        titles.append(localizedAppString(op.title));
    return titles;
}

QStringList PredicateRowTemplate::constantTitles() const
{
    QStringList titles;
    for (qsizetype i = 0; i < m_constants.size(); ++i)
        titles.append(internalTitle(i < m_constantTitles.size() ? m_constantTitles.at(i) : m_constants.at(i).toString()));
    return titles;
}

QVariant PredicateRowTemplate::defaultRightValue() const
{
    switch (m_rightKind) {
    case RightKind::Constants:
        // The index of the first constant, not its value: Constants rows hold indexes.
        return 0;
    case RightKind::Text:
        return QString(QLatin1String(""));
    case RightKind::Number:
        return qint64(0);
    case RightKind::Date:
        // Today at local midnight, kept in UTC, the same form the editor's date field writes.
        return DateAdditions::midnight(QDateTime::currentDateTime()).toUTC();
    }
    return {};
}

int PredicateRowTemplate::leftIndexOf(const ComparisonPredicate &predicate) const
{
    const ExpressionPtr &left = predicate.leftExpression();
    // Only a bare key path qualifies: another expression type, or a key path with an operand,
    // gives -1.
    if (!left || left->type() != Expression::Type::KeyPath || left->operand())
        return -1;
    return int(m_keyPaths.indexOf(left->keyPath()));
}

int PredicateRowTemplate::operatorIndexOf(ComparisonPredicate::Operator type) const
{
    for (qsizetype i = 0; i < m_operators.size(); ++i) {
        // The first operator of that type wins if one is listed twice.
        if (m_operators.at(i).type == type)
            return int(i);
    }
    return -1;
}

double PredicateRowTemplate::matchForPredicate(const Predicate &predicate) const
{
    const auto *comparison = dynamic_cast<const ComparisonPredicate *>(&predicate);
    if (!comparison || !hasRowModifierAndOptions(*comparison) || leftIndexOf(*comparison) < 0
        || operatorIndexOf(comparison->operatorType()) < 0)
        return 0;
    const ExpressionPtr &right = comparison->rightExpression();
    // The right side must be a constant; a key path or other expression on the right is never
    // claimed.
    if (!right || right->type() != Expression::Type::ConstantValue || !rightValueFits(m_rightKind, right->constantValue()))
        return 0;
    // For Constants the value must equal one of the template's constants: with constants {1, 2}, a
    // stored 3 gives 0.
    if (m_rightKind == RightKind::Constants) {
        bool known = false;
        for (const QVariant &constant : m_constants)
            known = known || ValueComparison::isEqual(constant, right->constantValue());
        if (!known)
            return 0;
    }
    return 1;
}

std::shared_ptr<const ComparisonPredicate> PredicateRowTemplate::plainPredicateForRow(const RowValues &values) const
{
    // QList::value gives an empty key path for an out-of-range leftIndex, and an out-of-range
    // operatorIndex falls back to the first operator.
    const QString keyPath = m_keyPaths.value(values.leftIndex);
    const ComparisonPredicate::Operator type = m_operators.value(values.operatorIndex, m_operators.value(0)).type;
    QVariant right = values.rightValue;
    // The row holds an index, so the stored right side is the constant at that index; an invalid
    // value converts to index 0.
    if (m_rightKind == RightKind::Constants)
        right = m_constants.value(values.rightValue.toInt());
    return ComparisonPredicate::create(Expression::keyPath(keyPath), Expression::constant(right), type,
                                       ComparisonPredicate::Modifier::Direct, m_options);
}

PredicatePtr PredicateRowTemplate::predicateForRow(const RowValues &values) const
{
    return plainPredicateForRow(values);
}

PredicateRowTemplate::RowValues PredicateRowTemplate::rowValuesForPredicate(const ComparisonPredicate &predicate) const
{
    RowValues values;
    values.leftIndex = std::max(0, leftIndexOf(predicate));
    values.operatorIndex = std::max(0, operatorIndexOf(predicate.operatorType()));
    // A missing right expression gives an invalid QVariant.
    const QVariant right = predicate.rightExpression() ? predicate.rightExpression()->constantValue() : QVariant();
    if (m_rightKind == RightKind::Constants) {
        values.rightValue = 0;
        // The last equal constant wins; with no equal constant the index stays 0, the first
        // constant.
        for (qsizetype i = 0; i < m_constants.size(); ++i) {
            if (ValueComparison::isEqual(m_constants.at(i), right))
                values.rightValue = int(i);
        }
    } else {
        values.rightValue = right;
    }
    return values;
}
