// One kind of row of the predicate editor: the key paths it offers on the left, its operators, and what
// the right-hand side takes (a choice of constants, text, a number or a date). It turns a row's choices
// into a predicate and back, and says how well it claims a stored predicate (0: not at all). Templates
// with a shape of their own override the three conversions. Immutable once made; main thread only
// (titles come from the string tables).
#pragma once

#include "Platform/Predicates/ComparisonPredicate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class PredicateRowTemplate
{
public:
    enum class RightKind { Constants, Text, Number, Date };

    struct Operator {
        ComparisonPredicate::Operator type;
        QString title; // English, looked up in the default string table
    };

    // What a row of this template has chosen.
    struct RowValues {
        int leftIndex = 0;
        int operatorIndex = 0;
        // The constant's index for Constants; the text, number or date otherwise.
        QVariant rightValue;
        bool operator==(const RowValues &other) const;
    };

    // `constants` with their English titles (looked up in "Internal", then the default table).
    // Rows compare with `options` ([c], [d]) and claim only stored comparisons with the same options
    // and the direct modifier, which they can show without losing anything.
    PredicateRowTemplate(QStringList keyPaths, QList<Operator> operators, RightKind rightKind,
                         QVariantList constants = {}, QStringList constantTitles = {},
                         ComparisonPredicate::Options options = 0);
    virtual ~PredicateRowTemplate() = default;

    const QStringList &keyPaths() const { return m_keyPaths; }
    const QList<Operator> &operators() const { return m_operators; }
    RightKind rightKind() const { return m_rightKind; }
    const QVariantList &constants() const { return m_constants; }
    ComparisonPredicate::Options options() const { return m_options; }

    // The titles users see: each key path looked up in the string table "Internal" and then in the
    // default table; the operators' and the constants' titles likewise.
    QStringList leftTitles() const;
    virtual QStringList operatorTitles() const;
    QStringList constantTitles() const;

    // A row's right value when it is first chosen: the first constant, empty text, 0, today at midnight.
    QVariant defaultRightValue() const;

    // How strongly this template claims a stored predicate: 0 when it cannot show it. The plain
    // template claims comparisons of its key paths, operators and right-hand kind with 1; templates
    // with a stored shape of their own claim exactly that shape with the highest value.
    virtual double matchForPredicate(const Predicate &predicate) const;
    // The stored predicate of a row ("predicateWithSubpredicates").
    virtual PredicatePtr predicateForRow(const RowValues &values) const;
    // The row that shows a claimed predicate ("setPredicate").
    virtual RowValues rowValuesForPredicate(const ComparisonPredicate &predicate) const;

    static constexpr double kHighestMatch = 1.7976931348623157e308; // the largest finite double

protected:
    // The plain comparison the row's pop-ups say: key path, operator and right value as a constant.
    std::shared_ptr<const ComparisonPredicate> plainPredicateForRow(const RowValues &values) const;
    // Whether the comparison's modifier and options are those rows of this template make.
    bool hasRowModifierAndOptions(const ComparisonPredicate &predicate) const;
    // The index of the comparison's left key path among ours, or -1.
    int leftIndexOf(const ComparisonPredicate &predicate) const;
    int operatorIndexOf(ComparisonPredicate::Operator type) const;

private:
    QStringList m_keyPaths;
    QList<Operator> m_operators;
    RightKind m_rightKind;
    QVariantList m_constants;
    QStringList m_constantTitles;
    ComparisonPredicate::Options m_options;
};
