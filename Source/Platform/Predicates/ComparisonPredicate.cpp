/*
 * Evaluates a left expression against a right one on an object, optionally over each element of
 * the left value (ANY, ALL) and ignoring case or diacritics. The constructor folds a constant
 * string on the right and compiles a constant MATCHES pattern once. This lets evaluate,
 * compareValues, foldedRight and matchesRegularExpression reuse them for every object.
 * operatorText gives the symbol used both by predicateFormat and by the archive, and decode maps
 * stored names back through it.
 */
#include "Platform/Predicates/ComparisonPredicate.h"

#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"

#include <algorithm>

namespace {

bool isList(const QVariant &value)
{
    // Only a QVariantList counts; other sequence types are treated as single values.
    return value.metaType() == QMetaType::fromType<QVariantList>();
}

// The elements an ANY or ALL walks: a list's elements, nothing for nil, the value itself otherwise.
QVariantList elementsOf(const QVariant &value)
{
    if (isList(value))
        return value.toList();
    if (ValueComparison::isNil(value))
        return {};
    return { value };
}

bool listContains(const QVariantList &list, const QVariant &value, int options)
{
    return std::any_of(list.cbegin(), list.cend(),
                       [&](const QVariant &element) { return ValueComparison::isEqual(element, value, options); });
}

QRegularExpression compiledPattern(const QString &pattern, int options)
{
    // Unicode properties make classes such as \w and \d match letters and digits beyond ASCII.
    QRegularExpression::PatternOptions patternOptions = QRegularExpression::UseUnicodePropertiesOption;
    if (options & ValueComparison::CaseInsensitive)
        patternOptions |= QRegularExpression::CaseInsensitiveOption;
    // Diacritics are folded here and in the subject alike; case is left to the regular expression
    // option.
    const QString text = (options & ValueComparison::DiacriticInsensitive)
        ? ValueComparison::folded(pattern, ValueComparison::DiacriticInsensitive)
        : pattern;
    // anchoredPattern requires the whole string to match: a.c matches abc but not abcd.
    return QRegularExpression(QRegularExpression::anchoredPattern(text), patternOptions);
}

} // namespace

// A missing side becomes a constant holding a null QVariant, and options keep only the case and
// diacritic flags.
ComparisonPredicate::ComparisonPredicate(ExpressionPtr left, ExpressionPtr right, Operator op, Modifier modifier,
                                         Options options)
    : m_left(left ? std::move(left) : Expression::constant({}))
    , m_right(right ? std::move(right) : Expression::constant({}))
    , m_operator(op)
    , m_modifier(modifier)
    , m_options(options & (ValueComparison::CaseInsensitive | ValueComparison::DiacriticInsensitive))
{
    // A constant string is folded once here and reused by foldedRight for every object evaluated.
    if (m_options && m_right->type() == Expression::Type::ConstantValue
        && ValueComparison::isString(m_right->constantValue())) {
        m_foldedConstant = ValueComparison::folded(m_right->constantValue().toString(), m_options);
        m_hasFoldedConstant = true;
    }
    // A constant pattern is compiled and optimized once; an invalid one is still stored and makes
    // MATCHES false.
    if (m_operator == Operator::Matches && m_right->type() == Expression::Type::ConstantValue
        && ValueComparison::isString(m_right->constantValue())) {
        m_constantPattern = compiledPattern(m_right->constantValue().toString(), m_options);
        m_constantPattern.optimize();
        m_hasConstantPattern = true;
    }
}

std::shared_ptr<const ComparisonPredicate> ComparisonPredicate::create(ExpressionPtr left, ExpressionPtr right,
                                                                       Operator op, Modifier modifier, Options options)
{
    return std::make_shared<ComparisonPredicate>(std::move(left), std::move(right), op, modifier, options);
}

bool ComparisonPredicate::evaluate(const QVariant &object, const QVariantMap &variables) const
{
    const QVariant left = m_left->evaluate(object, variables);
    const QVariant right = m_right->evaluate(object, variables);
    switch (m_modifier) {
    case Modifier::Direct:
        return compareValues(left, right);
    case Modifier::Any:
        // ANY over an empty list or nil is false; ALL over them is true, having no element that
        // could fail.
        for (const QVariant &element : elementsOf(left)) {
            if (compareValues(element, right))
                return true;
        }
        return false;
    case Modifier::All:
        for (const QVariant &element : elementsOf(left)) {
            if (!compareValues(element, right))
                return false;
        }
        return true;
    }
    return false;
}

bool ComparisonPredicate::compareValues(const QVariant &left, const QVariant &right) const
{
    using namespace ValueComparison;
    switch (m_operator) {
    case Operator::EqualTo:
        return isEqual(left, right, m_options);
    case Operator::NotEqualTo:
        return !isEqual(left, right, m_options);
    case Operator::LessThan:
    case Operator::LessThanOrEqualTo:
    case Operator::GreaterThan:
    case Operator::GreaterThanOrEqualTo: {
        // When compare cannot rank the two values, every ordering is false, so both a < b and a >=
        // b can be false.
        const std::optional<int> order = compare(left, right, m_options);
        if (!order)
            return false;
        switch (m_operator) {
        case Operator::LessThan:
            return *order < 0;
        case Operator::LessThanOrEqualTo:
            return *order <= 0;
        case Operator::GreaterThan:
            return *order > 0;
        default:
            return *order >= 0;
        }
    }
    case Operator::Matches:
        // A non-string left never matches.
        return isString(left) && matchesRegularExpression(left.toString(), right);
    case Operator::Like:
        return isString(left) && isString(right)
            && matchesWildcard(folded(left.toString(), m_options), foldedRight(right));
    case Operator::BeginsWith:
        return isString(left) && isString(right) && folded(left.toString(), m_options).startsWith(foldedRight(right));
    case Operator::EndsWith:
        return isString(left) && isString(right) && folded(left.toString(), m_options).endsWith(foldedRight(right));
    case Operator::Contains:
        // A list on the left tests element equality under the options; otherwise it is a substring
        // test on two strings.
        if (isList(left))
            return listContains(left.toList(), right, m_options);
        return isString(left) && isString(right) && folded(left.toString(), m_options).contains(foldedRight(right));
    case Operator::In:
        // The reverse of CONTAINS: with a list on the right, left must equal one element; with two
        // strings, left must be a substring of right.
        if (isList(right))
            return listContains(right.toList(), left, m_options);
        return isString(left) && isString(right) && foldedRight(right).contains(folded(left.toString(), m_options));
    case Operator::Between: {
        if (!isList(right))
            return false;
        const QVariantList range = right.toList();
        // Both ends are inclusive, so 5 BETWEEN {1, 5} is true; an end that cannot be compared
        // makes the result false.
        if (range.size() != 2)
            return false;
        const std::optional<int> low = compare(left, range.at(0), m_options);
        const std::optional<int> high = compare(left, range.at(1), m_options);
        return low && high && *low >= 0 && *high <= 0;
    }
    }
    return false;
}

QString ComparisonPredicate::foldedRight(const QVariant &right) const
{
    // The cached value applies only when right was a constant string and options are set;
    // otherwise right is folded on each call.
    return m_hasFoldedConstant ? m_foldedConstant : ValueComparison::folded(right.toString(), m_options);
}

bool ComparisonPredicate::matchesRegularExpression(const QString &text, const QVariant &pattern) const
{
    // The subject gets the same diacritic folding as the pattern, so both are compared in one
    // folded form.
    const QString subject = (m_options & ValueComparison::DiacriticInsensitive)
        ? ValueComparison::folded(text, ValueComparison::DiacriticInsensitive)
        : text;
    if (m_hasConstantPattern)
        return m_constantPattern.isValid() && m_constantPattern.match(subject).hasMatch();
    // A pattern from a non-constant right side is compiled again for each evaluation.
    if (!ValueComparison::isString(pattern))
        return false;
    const QRegularExpression expression = compiledPattern(pattern.toString(), m_options);
    return expression.isValid() && expression.match(subject).hasMatch();
}

QString ComparisonPredicate::operatorText(Operator op)
{
    // These symbols are also the archived operator names that decode looks up, so changing one
    // stops stored predicates from reading back.
    switch (op) {
    case Operator::LessThan:
        return QStringLiteral("<");
    case Operator::LessThanOrEqualTo:
        return QStringLiteral("<=");
    case Operator::GreaterThan:
        return QStringLiteral(">");
    case Operator::GreaterThanOrEqualTo:
        return QStringLiteral(">=");
    case Operator::EqualTo:
        return QStringLiteral("==");
    case Operator::NotEqualTo:
        return QStringLiteral("!=");
    case Operator::Matches:
        return QStringLiteral("MATCHES");
    case Operator::Like:
        return QStringLiteral("LIKE");
    case Operator::BeginsWith:
        return QStringLiteral("BEGINSWITH");
    case Operator::EndsWith:
        return QStringLiteral("ENDSWITH");
    case Operator::In:
        return QStringLiteral("IN");
    case Operator::Contains:
        return QStringLiteral("CONTAINS");
    case Operator::Between:
        return QStringLiteral("BETWEEN");
    }
    return {};
}

QString ComparisonPredicate::predicateFormat() const
{
    QString text;
    if (m_modifier == Modifier::Any)
        text = QStringLiteral("ANY ");
    else if (m_modifier == Modifier::All)
        text = QStringLiteral("ALL ");
    // Example: ANY with CONTAINS and both options gives "ANY " + left + " CONTAINS[cd] " + right,
    // each side in its own format.
    text += m_left->format() + QLatin1Char(' ') + operatorText(m_operator);
    if (m_options) {
        text += QLatin1Char('[');
        if (m_options & ValueComparison::CaseInsensitive)
            text += QLatin1Char('c');
        if (m_options & ValueComparison::DiacriticInsensitive)
            text += QLatin1Char('d');
        text += QLatin1Char(']');
    }
    return text + QLatin1Char(' ') + m_right->format();
}

bool ComparisonPredicate::isEqualTo(const Predicate &other) const
{
    const auto *comparison = dynamic_cast<const ComparisonPredicate *>(&other);
    // Expressions are compared by value through their operator==, not by pointer.
    return comparison && m_operator == comparison->m_operator && m_modifier == comparison->m_modifier
        && m_options == comparison->m_options && *m_left == *comparison->m_left && *m_right == *comparison->m_right;
}

PredicatePtr ComparisonPredicate::predicateByChangingComparisons(const ComparisonChange &change) const
{
    // change receives a copy of this predicate, and its result is returned as it is.
    return change(std::make_shared<ComparisonPredicate>(*this));
}

QString ComparisonPredicate::archiveClassName() const
{
    return QStringLiteral("ComparisonPredicate");
}

void ComparisonPredicate::encodeWithCoder(KeyedArchiver &archiver) const
{
    archiver.encodeObject(m_left.get(), QStringLiteral("left"));
    archiver.encodeObject(m_right.get(), QStringLiteral("right"));
    archiver.encodeString(operatorText(m_operator), QStringLiteral("operator"));
    // Direct and empty options are left out of the archive; decode treats an empty modifier name
    // as Direct.
    if (m_modifier != Modifier::Direct)
        archiver.encodeString(m_modifier == Modifier::Any ? QStringLiteral("ANY") : QStringLiteral("ALL"),
                              QStringLiteral("modifier"));
    if (m_options)
        archiver.encodeInt32(m_options, QStringLiteral("options"));
}

std::shared_ptr<ComparisonPredicate> ComparisonPredicate::decode(KeyedUnarchiver &unarchiver)
{
    ExpressionPtr left = unarchiver.decodeObject<Expression>(QStringLiteral("left"));
    ExpressionPtr right = unarchiver.decodeObject<Expression>(QStringLiteral("right"));
    const QString operatorName = unarchiver.decodeString(QStringLiteral("operator"));
    const QString modifierName = unarchiver.decodeString(QStringLiteral("modifier"));
    const qint32 options = unarchiver.decodeInt32(QStringLiteral("options"));
    if (unarchiver.hasError())
        return nullptr;
    std::optional<Operator> op;
    // Tries each operator from LessThan to Between and keeps the one whose symbol equals the
    // stored name.
    for (int candidate = int(Operator::LessThan); candidate <= int(Operator::Between); ++candidate) {
        if (operatorText(Operator(candidate)) == operatorName)
            op = Operator(candidate);
    }
    Modifier modifier = Modifier::Direct;
    if (modifierName == QLatin1String("ANY"))
        modifier = Modifier::Any;
    else if (modifierName == QLatin1String("ALL"))
        modifier = Modifier::All;
    else if (!modifierName.isEmpty())
        op.reset();
    const int knownOptions = ValueComparison::CaseInsensitive | ValueComparison::DiacriticInsensitive;
    // Missing sides, an unknown operator or modifier, or option bits other than the two known
    // flags all fail the unarchiver and give null.
    if (!left || !right || !op || (options & ~knownOptions)) {
        unarchiver.failWithError(QStringLiteral("a stored comparison is incomplete or unknown."));
        return nullptr;
    }
    return std::make_shared<ComparisonPredicate>(std::move(left), std::move(right), *op, modifier, options);
}
