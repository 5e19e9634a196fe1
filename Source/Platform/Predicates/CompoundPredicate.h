// AND, OR and NOT of other predicates, in order: "a AND b AND c" is one AND of three. Immutable; safe on
// any thread.
#pragma once

#include "Platform/Predicates/Predicate.h"

#include <QList>

class KeyedUnarchiver;

class CompoundPredicate : public Predicate
{
public:
    enum class Type { Not, And, Or };

    // NOT takes exactly one subpredicate. An AND of none is true, an OR of none false.
    CompoundPredicate(Type type, QList<PredicatePtr> subpredicates);
    static PredicatePtr andPredicate(QList<PredicatePtr> subpredicates);
    static PredicatePtr orPredicate(QList<PredicatePtr> subpredicates);
    static PredicatePtr notPredicate(PredicatePtr subpredicate);

    Type type() const { return m_type; }
    const QList<PredicatePtr> &subpredicates() const { return m_subpredicates; }

    bool evaluate(const QVariant &object, const QVariantMap &variables = {}) const override;
    using Predicate::evaluate;
    QString predicateFormat() const override;
    PredicatePtr predicateByChangingComparisons(const ComparisonChange &change) const override;

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &archiver) const override;
    static std::shared_ptr<CompoundPredicate> decode(KeyedUnarchiver &unarchiver);
    const Predicate &reduced(std::optional<bool> *constant) const override;

protected:
    bool isEqualTo(const Predicate &other) const override;

private:
    Type m_type;
    QList<PredicatePtr> m_subpredicates;
};
