/*
 * Implements the constant predicate: each method answers from the one stored bool, and the archive
 * keeps it under the key value.
 */
#include "Platform/Predicates/BooleanPredicate.h"

#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"

bool BooleanPredicate::evaluate(const QVariant &, const QVariantMap &) const
{
    // object and variables are ignored.
    return m_value;
}

QString BooleanPredicate::predicateFormat() const
{
    return m_value ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
}

bool BooleanPredicate::isEqualTo(const Predicate &other) const
{
    const auto *boolean = dynamic_cast<const BooleanPredicate *>(&other);
    return boolean && boolean->m_value == m_value;
}

PredicatePtr BooleanPredicate::predicateByChangingComparisons(const ComparisonChange &) const
{
    // There are no comparisons to change, so the result is a new predicate with the same value and
    // change is never called.
    return std::make_shared<BooleanPredicate>(m_value);
}

const Predicate &BooleanPredicate::reduced(std::optional<bool> *constant) const
{
    *constant = m_value;
    // Always reports the value as constant and returns this same object.
    return *this;
}

QString BooleanPredicate::archiveClassName() const
{
    return QStringLiteral("BooleanPredicate");
}

void BooleanPredicate::encodeWithCoder(KeyedArchiver &archiver) const
{
    archiver.encodeBool(m_value, QStringLiteral("value"));
}

std::shared_ptr<BooleanPredicate> BooleanPredicate::decode(KeyedUnarchiver &unarchiver)
{
    const bool value = unarchiver.decodeBool(QStringLiteral("value"));
    // Null when the value could not be read, so a failed read does not turn into FALSEPREDICATE.
    return unarchiver.hasError() ? nullptr : std::make_shared<BooleanPredicate>(value);
}
