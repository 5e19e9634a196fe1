// The four kinds of report, keyed by the target entity name of their smart collection ("Entry",
// "Item", "Payment", "Client"): what the reports pane, its table page and its preview need to know of
// each, in one table. Plain constant data; any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class INReportLayoutSource;
class ManagedObjectContext;

struct INReportKind
{
    QString targetEntityName; // also the entity the report lists
    const char *title; // English, a key of the default string table: "Documents", "Items" ...
    QString layoutScope; // the one layout scope of its preview ("EntriesReport" ...)
    QString paramKey; // the per-database parameter that keeps the chosen layout
    QStringList previewSortKeyPaths; // the sort keys the preview offers
    QStringList dateKeyPaths; // filter rows by period, day and before/after
    QStringList boolKeyPaths; // filter rows true/false
    QStringList textKeyPaths; // filter rows contains / begins with / is (stored texts, so SQL filters them)
    bool allowsSidebarRepresentation; // whether its collections may show in the sidebar too
    QString fieldListPath; // the columns: a CSV field list (":/FieldLists/<Entity>CSVFields.json")
    std::function<std::unique_ptr<INReportLayoutSource>(ManagedObjectContext &)> makeLayoutSource;

    // The user default that keeps the preview's sort order of every collection of the kind.
    QString userDefaultsSortingKey() const { return QStringLiteral("SortingReport%1").arg(targetEntityName); }

    // The kinds in the order the pane offers them.
    static const QList<INReportKind> &all();
    // The kind of the entity name; null for any other name.
    static const INReportKind *forTargetEntityName(const QString &name);
};
