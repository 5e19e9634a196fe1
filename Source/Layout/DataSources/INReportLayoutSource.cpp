/*
 * Holds the common behaviour of the report providers. It fetches the smart collection's objects,
 * logs fetch errors, optionally sorts the objects, and keeps a "report" map value that subclasses
 * extend through addReportValues.
 */
#include "Layout/DataSources/INReportLayoutSource.h"

#include "Layout/DataSources/ILDataSource.h"
#include "Layout/DataSources/ReportGroups.h"
#include "Layout/Document/LayoutLog.h"
#include "Model/Entities/MOSmartCollection.h"

namespace {
const QString kReportKey = QStringLiteral("report");
}

INReportLayoutSource::INReportLayoutSource(ManagedObjectContext &context)
    : INDataSourceProvider(context)
{ }

QList<ManagedObject *> INReportLayoutSource::entities() const
{
    if (!m_collection)
        return {};
    // A failed fetch is only logged. The report still renders with whatever list the fetch
    // returned.
    Error error;
    QList<ManagedObject *> objects = m_collection->fetchEntities(&error);
    if (!error.isNull())
        LayoutLog::error(QStringLiteral("Report '%1': %2").arg(m_collection->title(), error.localizedDescription()));
    // sortedObjects is stable, so objects the descriptor ranks equal keep their fetch order.
    return m_sortDescriptor ? ReportGroups::sortedObjects(objects, *m_sortDescriptor) : objects;
}

void INReportLayoutSource::prepareDataSource(ILDataSource &dataSource)
{
    INDataSourceProvider::prepareDataSource(dataSource);
    // Without a collection, the title is a null string.
    dataSource.addValue(QVariantMap { { QStringLiteral("title"), m_collection ? m_collection->title() : QString() } },
                        kReportKey);
}

void INReportLayoutSource::addReportValues(ILDataSource &dataSource, const QVariantMap &values)
{
    // The new entries are merged into the existing map, so the title set by prepareDataSource
    // survives. A key already present is overwritten by the one in `values`.
    QVariantMap report = dataSource.values().value(kReportKey).toMap();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        report.insert(it.key(), it.value());
    dataSource.addValue(report, kReportKey);
}

void INReportLayoutSource::addTitleRow(ILDataSource &dataSource, const QString &title, qsizetype count)
{
    dataSource.addItemRowWithID(
        QStringLiteral("Title"),
        { { QStringLiteral("item"),
            QVariantMap { { QStringLiteral("title"), title }, { QStringLiteral("count"), qint64(count) } } } });
}
