/*
 * Fills the clients report. Every client of the collection goes under "clients" and gets an Item
 * row, between a Lead row and the Total and EndNote summary rows.
 */
#include "Layout/DataSources/INClientsLayoutSource.h"

#include "Layout/DataSources/ILDataSource.h"
#include "Layout/DataSources/ReportGroups.h"
#include "Model/Entities/MOCurrency.h"
#include "Platform/KeyValue/KeyValueCoding.h"

void INClientsLayoutSource::prepareDataSource(ILDataSource &dataSource)
{
    INReportLayoutSource::prepareDataSource(dataSource);
    // Rows carry no formatter of their own, so all amounts use the default locale's.
    dataSource.setNumberFormatter(formatterOf(MOCurrency::defaultLocale(managedObjectContext())));
    const QList<ManagedObject *> clients = entities();
    dataSource.addValue(ReportGroups::variantList(clients), QStringLiteral("clients"));
    dataSource.addRowWithID(QStringLiteral("Lead"), {}, ILDataSourceRow::Lead);
    for (ManagedObject *client : clients)
        dataSource.addItemRowWithID(QStringLiteral("Item"),
                                    { { QStringLiteral("client"), KeyValue::fromObject(client) } });
    // Total and EndNote carry no objects of their own; only the source's values, such as
    // "clients", are there for them.
    dataSource.addSummaryRowWithID(QStringLiteral("Total"));
    dataSource.addSummaryRowWithID(QStringLiteral("EndNote"));
}
