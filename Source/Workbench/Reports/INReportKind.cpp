/*
 * Builds the one table of report kinds and finds a kind by its entity name. The helper `kind`
 * packs its arguments into an INReportKind in field order and derives the field list path from the
 * entity name through CSVFieldInfo. Each instantiation of `makeSource` gives a kind a factory for
 * its preview's layout source, which is bound to a context only when called. all() builds the
 * table once, on first call, as a function-local static, so references and pointers into it stay
 * valid for the rest of the program; forTargetEntityName scans that table.
 */
#include "Workbench/Reports/INReportKind.h"

#include "Interchange/CSV/CSVFieldInfo.h"
#include "Layout/DataSources/INClientsLayoutSource.h"
#include "Layout/DataSources/INEntriesLayoutSource.h"
#include "Layout/DataSources/INItemsLayoutSource.h"
#include "Layout/DataSources/INPaymentsLayoutSource.h"

namespace {

// Instantiated once per layout source class, so each kind holds a plain function pointer and gets
// the context only when the preview asks for its source.
template<class Source> std::unique_ptr<INReportLayoutSource> makeSource(ManagedObjectContext &context)
{
    return std::make_unique<Source>(context);
}

// The parameters follow the field order of INReportKind because the brace list below fills the
// struct by position; reordering either side would silently swap the four same-typed key path
// lists.
INReportKind kind(const QString &entity, const char *title, const QString &scope, const QString &paramKey,
                  QStringList sortKeyPaths, QStringList dateKeyPaths, QStringList boolKeyPaths,
                  QStringList textKeyPaths, bool sidebar,
                  std::function<std::unique_ptr<INReportLayoutSource>(ManagedObjectContext &)> source)
{
    return { entity,
             title,
             scope,
             paramKey,
             std::move(sortKeyPaths),
             std::move(dateKeyPaths),
             std::move(boolKeyPaths),
             std::move(textKeyPaths),
             sidebar,
             CSVFieldInfo::fieldListPathForEntityName(entity),
             std::move(source) };
}

} // namespace

const QList<INReportKind> &INReportKind::all()
{
    // The order here is the order the pane offers the kinds, and addSmartCollectionBySenderTag
    // indexes it by tag (0 Entry, 1 Item, 2 Payment, 3 Client). An empty list leaves the filter
    // without those rows: items and clients get no date rows, items and payments no true/false
    // rows.
    static const QList<INReportKind> kinds{
        kind(QStringLiteral("Entry"), "Documents", QStringLiteral("EntriesReport"), QStringLiteral("INLayoutEntryReport"),
             { QStringLiteral("entryDate"), QStringLiteral("sentDate"), QStringLiteral("latestPaymentDate"),
               QStringLiteral("client.primaryName") },
             { QStringLiteral("entryDate"), QStringLiteral("sentDate"), QStringLiteral("dueDate"),
               QStringLiteral("actionDateFrom"), QStringLiteral("actionDateTo"), QStringLiteral("latestPaymentDate") },
             { QStringLiteral("isSent"), QStringLiteral("isDraft") },
             { QStringLiteral("nr"), QStringLiteral("subject"), QStringLiteral("comments") }, true, &makeSource<INEntriesLayoutSource>),
        kind(QStringLiteral("Item"), "Items", QStringLiteral("CatalogReport"), QStringLiteral("INLayoutCatalogReport"),
             { QStringLiteral("title"), QStringLiteral("sumOfAvailableItemsInStock") }, {}, {},
             { QStringLiteral("nr"), QStringLiteral("title"), QStringLiteral("desc") }, true,
             &makeSource<INItemsLayoutSource>),
        kind(QStringLiteral("Payment"), "Payments", QStringLiteral("PaymentsReport"),
             QStringLiteral("INLayoutPaymentReport"), { QStringLiteral("paymentDate"), QStringLiteral("amount") },
             { QStringLiteral("paymentDate") }, {}, { QStringLiteral("slip") }, false, &makeSource<INPaymentsLayoutSource>),
        kind(QStringLiteral("Client"), "Clients", QStringLiteral("ClientReport"), QStringLiteral("INLayoutClientReport"),
             { QStringLiteral("nr"), QStringLiteral("primaryName"), QStringLiteral("secondaryName"),
               QStringLiteral("nativeOpenBalance") },
             {}, { QStringLiteral("isClient"), QStringLiteral("isSupplier"), QStringLiteral("isCompany") },
             { QStringLiteral("nr"), QStringLiteral("company"), QStringLiteral("comments") }, false,
             &makeSource<INClientsLayoutSource>),
    };
    return kinds;
}

const INReportKind *INReportKind::forTargetEntityName(const QString &name)
{
    // Exact, case-sensitive match, so "entry" gives null; the pointer returned points into the
    // static table.
    for (const INReportKind &candidate : all()) {
        if (candidate.targetEntityName == name)
            return &candidate;
    }
    return nullptr;
}
