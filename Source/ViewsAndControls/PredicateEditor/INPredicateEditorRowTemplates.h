// The row templates of report filters for dates and booleans. Each shows the user pop-ups and a date
// picker but stores an evaluable predicate of a shape of its own, which it alone claims:
//
//   template      shows                      stores
//   date range    <key> is <period>          key BETWEEN FUNCTION(now(), "rangeForCurrentMonth")
//   exact date    <key> is exactly <day>     key BETWEEN FUNCTION(<day>, "rangeForCurrentDay")
//   compare date  <key> is before <day>      key < <day> 00:00
//                 <key> is after <day>       key >= <day + 1> 00:00
//   boolean       <key> is / is not True     key == YES / key != YES
//
// Stored periods are computed when the filter runs, so "this month" stays this month. Main thread only.
#pragma once

#include "ViewsAndControls/PredicateEditor/PredicateRowTemplate.h"

class INPredicateEditorDateRangeRowTemplate : public PredicateRowTemplate
{
public:
    // "rangeForCurrentDay", "rangeForPreviousDay", "rangeForCurrentMonth", "rangeForPreviousMonth",
    // "rangeForCurrentYear", "rangeForPreviousYear".
    static const QStringList kRangeFunctions;

    explicit INPredicateEditorDateRangeRowTemplate(QStringList keyPaths);

    double matchForPredicate(const Predicate &predicate) const override;
    PredicatePtr predicateForRow(const RowValues &values) const override;
    RowValues rowValuesForPredicate(const ComparisonPredicate &predicate) const override;
};

class INPredicateEditorExactDateRowTemplate : public PredicateRowTemplate
{
public:
    explicit INPredicateEditorExactDateRowTemplate(QStringList keyPaths);

    double matchForPredicate(const Predicate &predicate) const override;
    PredicatePtr predicateForRow(const RowValues &values) const override;
    RowValues rowValuesForPredicate(const ComparisonPredicate &predicate) const override;
};

class INPredicateEditorCompareDateRowTemplate : public PredicateRowTemplate
{
public:
    explicit INPredicateEditorCompareDateRowTemplate(QStringList keyPaths);

    double matchForPredicate(const Predicate &predicate) const override;
    PredicatePtr predicateForRow(const RowValues &values) const override;
    RowValues rowValuesForPredicate(const ComparisonPredicate &predicate) const override;
    // The day a stored comparison shows: its date, the day before for "is after".
    static QDateTime shownDate(const ComparisonPredicate &predicate);
};

class INPredicateEditorBoolRowTemplate : public PredicateRowTemplate
{
public:
    explicit INPredicateEditorBoolRowTemplate(QStringList keyPaths);

    double matchForPredicate(const Predicate &predicate) const override;
};
