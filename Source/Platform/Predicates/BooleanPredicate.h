// TRUEPREDICATE and FALSEPREDICATE: a predicate that answers the same for every object. Immutable; safe
// on any thread.
#pragma once

#include "Platform/Predicates/Predicate.h"

class KeyedUnarchiver;

// Holds one bool that every override answers from: evaluation, the format text, equality, the
// archive and reduced all use only it.
class BooleanPredicate : public Predicate
{
public:
    explicit BooleanPredicate(bool value)
        : m_value(value)
    { }

    bool value() const { return m_value; }

    bool evaluate(const QVariant &object, const QVariantMap &variables = {}) const override;
    using Predicate::evaluate;
    QString predicateFormat() const override;
    PredicatePtr predicateByChangingComparisons(const ComparisonChange &change) const override;

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &archiver) const override;
    static std::shared_ptr<BooleanPredicate> decode(KeyedUnarchiver &unarchiver);
    // Sets *constant to the value every time and returns this object itself.
    const Predicate &reduced(std::optional<bool> *constant) const override;

protected:
    // Equal only to another BooleanPredicate with the same value.
    bool isEqualTo(const Predicate &other) const override;

private:
    bool m_value;
};
