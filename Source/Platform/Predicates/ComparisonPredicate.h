// A comparison of two expressions: "client.name BEGINSWITH[c] 'a'", "ANY lineItems.quantity > 5",
// "entryDate BETWEEN FUNCTION(now(), 'rangeForCurrentMonth')". Immutable; safe on any thread.
#pragma once

#include "Platform/Predicates/Expression.h"
#include "Platform/Predicates/Predicate.h"

#include <QRegularExpression>

class KeyedUnarchiver;

class ComparisonPredicate : public Predicate
{
public:
    enum class Operator {
        LessThan,
        LessThanOrEqualTo,
        GreaterThan,
        GreaterThanOrEqualTo,
        EqualTo,
        NotEqualTo,
        Matches, // regular expression, whole string
        Like, // * and ? wildcards
        BeginsWith,
        EndsWith,
        In, // left is an element of the right list, or a substring of the right string
        Contains, // right is an element of the left list, or a substring of the left string
        Between, // right is a two-element list {low, high}, both ends included
    };

    enum class Modifier {
        Direct,
        Any, // ANY / SOME: some element of the left list satisfies the comparison
        All, // ALL: every element does (true for an empty list). NONE is NOT ANY.
    };

    // Combined with |: ValueComparison::CaseInsensitive ([c]) and ValueComparison::DiacriticInsensitive ([d]).
    using Options = int;

    ComparisonPredicate(ExpressionPtr left, ExpressionPtr right, Operator op, Modifier modifier = Modifier::Direct,
                        Options options = 0);
    static std::shared_ptr<const ComparisonPredicate> create(ExpressionPtr left, ExpressionPtr right, Operator op,
                                                             Modifier modifier = Modifier::Direct, Options options = 0);

    const ExpressionPtr &leftExpression() const { return m_left; }
    const ExpressionPtr &rightExpression() const { return m_right; }
    Operator operatorType() const { return m_operator; }
    Modifier modifier() const { return m_modifier; }
    Options options() const { return m_options; }

    bool evaluate(const QVariant &object, const QVariantMap &variables = {}) const override;
    using Predicate::evaluate;
    QString predicateFormat() const override;
    PredicatePtr predicateByChangingComparisons(const ComparisonChange &change) const override;

    QString archiveClassName() const override;
    void encodeWithCoder(KeyedArchiver &archiver) const override;
    static std::shared_ptr<ComparisonPredicate> decode(KeyedUnarchiver &unarchiver);

protected:
    bool isEqualTo(const Predicate &other) const override;

    // The operator as written: "==", "BEGINSWITH", ...
    static QString operatorText(Operator op);

private:
    bool compareValues(const QVariant &left, const QVariant &right) const;
    bool matchesRegularExpression(const QString &text, const QVariant &pattern) const;
    // The right-hand text with the options applied: folded once when it is a constant.
    QString foldedRight(const QVariant &right) const;

    ExpressionPtr m_left;
    ExpressionPtr m_right;
    Operator m_operator;
    Modifier m_modifier;
    Options m_options;
    // A constant right-hand text is folded for [c] and [d] once, not for every object.
    QString m_foldedConstant;
    bool m_hasFoldedConstant = false;
    // MATCHES against a constant pattern compiles it once.
    QRegularExpression m_constantPattern;
    bool m_hasConstantPattern = false;
};
