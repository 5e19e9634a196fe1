/*
 * Adds up the objects a report lists, choosing one of three grouped store queries or a plain count
 * by the entity name. Each path builds its result from one FetchRequest of the entity and
 * predicate, appends groups to the summary and writes any store error into it. compute then drops
 * every group once an error is set, so a summary is either filled or empty with its error. byTitle
 * merges and orders the grouped rows for payments and items, and text() turns the groups into the
 * lines the page shows, formatting amounts in the group's currency.
 */
#include "Workbench/Reports/INReportSummary.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/GroupedAggregates.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Workbench/Documents/INEntriesTotalsCalculator.h"

#include <QLocale>
#include <QMap>

#include <algorithm>
#include <functional>

namespace {

void addEntryGroups(ManagedObjectContext &context, const FetchRequest &request, INReportSummary &summary)
{
    // The documents pane's sums: kept figures added up by the store, the documents with unsaved changes
    // computed; per currency, as amounts of different currencies do not add up.
    INEntriesTotalsCalculator totals;
    totals.setContent(&context, request);
    summary.error = totals.error();
    QStringList codes = totals.codes();
    codes.append(QString()); // the documents without a currency, last
    for (const QString &code : std::as_const(codes)) {
        const INEntriesTotalsCalculator::Figures figures = totals.figures(code);
        // A currency with no listed documents adds no group; the code appended above adds the
        // documents without a currency last, and only when there are some.
        if (figures.count > 0)
            summary.groups.append({ code,
                                    figures.count,
                                    { { "Net", figures.net },
                                      { "Tax", figures.gross - figures.net },
                                      { "Gross", figures.gross } } });
    }
}

// The groups of a grouped count and sum, by their first key's text, sorted, the group without one last;
// several keys of one text (two currency objects of one code) make one group.
QList<std::pair<QString, FetchedGroup>> byTitle(const QList<FetchedGroup> &groups,
                                                const std::function<QString(const FetchedGroup &)> &titleOf)
{
    // Rows of one title add up: "EUR" with count 2 and sums {10} plus "EUR" with count 3 and sums
    // {5} become one "EUR" with count 5 and sums {15}. A title's first row starts from a default
    // FetchedGroup.
    QMap<QString, FetchedGroup> merged;
    for (const FetchedGroup &group : groups) {
        FetchedGroup &into = merged[titleOf(group)];
        into.count += group.count;
        // Sizes the merged sums to the incoming row's before adding place by place; new places
        // start at zero.
        into.sums.resize(group.sums.size(), Decimal::zero());
        for (qsizetype index = 0; index < group.sums.size(); ++index)
            into.sums[index] += group.sums.at(index);
    }
    QList<std::pair<QString, FetchedGroup>> sorted;
    for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
        if (!it.key().isEmpty())
            sorted.append({ it.key(), it.value() });
    }
    // QMap orders its keys by code point; re-sorting with localeAwareCompare puts the titles in
    // the user's alphabetical order. The empty title is held back in the loop above so that it can
    // be appended last.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    if (merged.contains(QString()))
        sorted.append({ QString(), merged.value(QString()) });
    return sorted;
}

void addPaymentGroups(ManagedObjectContext &context, const FetchRequest &request, INReportSummary &summary)
{
    // A payment's own currency, else its document's.
    const QList<FetchedGroup> groups = groupedAggregatesForFetchRequest(
        context, request, { QStringLiteral("currency.code"), QStringLiteral("entry.currency.code") },
        { QStringLiteral("amount") }, &summary.error);
    const auto codeOf = [](const FetchedGroup &group) {
        const QString own = group.keys.value(0).toString();
        // Own code first, else the document's: keys ("", "USD") give "USD"; with both empty the
        // payment falls into the untitled group.
        return own.isEmpty() ? group.keys.value(1).toString() : own;
    };
    for (const auto &[code, group] : byTitle(groups, codeOf))
        summary.groups.append({ code, qsizetype(group.count), { { "Amount", group.sums.value(0) } } });
}

void addItemGroups(ManagedObjectContext &context, const FetchRequest &request, INReportSummary &summary)
{
    // By the category's title: two categories of one title read as one to the user.
    const QList<FetchedGroup> groups
        = groupedAggregatesForFetchRequest(context, request, { QStringLiteral("category.title") }, {}, &summary.error);
    const auto titleOf = [](const FetchedGroup &group) { return group.keys.value(0).toString(); };
    for (const auto &[title, group] : byTitle(groups, titleOf))
        summary.groups.append({ title, qsizetype(group.count), {} });
}

} // namespace

INReportSummary INReportSummary::compute(ManagedObjectContext &context, const QString &entityName,
                                         const PredicatePtr &predicate)
{
    INReportSummary summary;
    const FetchRequest request(entityName, predicate);
    // Any other entity name, Client included, takes the plain count, which gives one untitled
    // group or none when the count is zero.
    if (entityName == QLatin1String("Entry")) {
        addEntryGroups(context, request, summary);
    } else if (entityName == QLatin1String("Payment")) {
        addPaymentGroups(context, request, summary);
    } else if (entityName == QLatin1String("Item")) {
        addItemGroups(context, request, summary);
    } else {
        const qsizetype count = context.countForFetchRequest(request, &summary.error);
        if (count > 0)
            summary.groups.append({ {}, count, {} });
    }
    // A failed query may have appended groups before failing; clearing them keeps the summary from
    // showing part of a result.
    if (!summary.error.isNull())
        summary.groups.clear();
    return summary;
}

QString INReportSummary::text(const QString &entityName) const
{
    const bool amounts = entityName == QLatin1String("Entry") || entityName == QLatin1String("Payment");
    const QString noun = entityName == QLatin1String("Entry") ? QStringLiteral("documents")
        : entityName == QLatin1String("Payment")              ? QStringLiteral("payments")
        : entityName == QLatin1String("Item")                 ? QStringLiteral("items")
                                                              : QStringLiteral("clients");
    QStringList lines;
    for (const Group &group : groups) {
        QStringList parts;
        // The title is left out only for a lone untitled group, so a client summary reads as just
        // its count; among several groups the untitled one reads as the localized "Other".
        if (!group.title.isEmpty() || groups.size() > 1)
            parts << (group.title.isEmpty() ? localizedAppString(QStringLiteral("Other")) : group.title);
        // The noun is part of the localized key ("%1 documents"), so each translation words its
        // own count; the number is formatted in the current locale.
        parts << localizedAppString(QStringLiteral("%1 ") + noun).arg(QLocale().toString(group.count));
        // For documents and payments the group title is the currency code, so the amounts are
        // shown in that currency; item and client groups have no figures to format.
        const INPriceFormatter formatter({}, amounts ? group.title : QString());
        for (const Figure &figure : group.figures) {
            parts << QStringLiteral("%1 %2").arg(localizedAppString(QString::fromLatin1(figure.title)),
                                                 formatter.stringForObjectValue(QVariant::fromValue(figure.value)));
        }
        lines << parts.join(QStringLiteral("   "));
    }
    return lines.join(QLatin1Char('\n'));
}
