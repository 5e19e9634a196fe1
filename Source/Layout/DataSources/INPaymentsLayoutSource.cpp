/*
 * Builds the payments report. The earliest and latest payment dates go into the "report" value.
 * Then each payment-type group gets a title row and, for each currency within it, one row per
 * payment carrying the running sum so far, followed by a total row listing that currency's
 * payments. An end note closes the report.
 */
#include "Layout/DataSources/INPaymentsLayoutSource.h"

#include "Layout/DataSources/ILDataSource.h"
#include "Layout/DataSources/ReportGroups.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentType.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"

void INPaymentsLayoutSource::prepareDataSource(ILDataSource &dataSource)
{
    INReportLayoutSource::prepareDataSource(dataSource);
    const QList<MOPayment *> payments = typedEntities<MOPayment>();
    // Both dates stay null when no payment has a valid date, so fromDate and toDate are then null
    // values.
    QDateTime from;
    QDateTime to;
    for (const MOPayment *payment : payments) {
        const QDateTime date = payment->paymentDate();
        // Payments without a valid date are still listed but do not widen the date range.
        if (!date.isValid())
            continue;
        if (!from.isValid() || date < from)
            from = date;
        if (!to.isValid() || date > to)
            to = date;
    }
    addReportValues(dataSource, { { QStringLiteral("fromDate"), from }, { QStringLiteral("toDate"), to } });

    dataSource.addRowWithID(QStringLiteral("Lead"), {}, ILDataSourceRow::Lead);
    const auto byType = ReportGroups::groupBy<MOPaymentType, MOPayment>(
        payments, [](const MOPayment *payment) { return payment->paymentType(); },
        [](const MOPaymentType *type) { return type->name(); });
    for (const auto &[type, ofType] : byType) {
        const QString title = type ? type->name() : localizedAppString(QStringLiteral("No Payment Type"));
        addTitleRow(dataSource, title, ofType.size());
        for (const auto &[currency, inCurrency] : ReportGroups::byCurrency(ofType)) {
            // One formatter per currency group, shared by its payment rows and its total row.
            const auto formatter = formatterOfGroup(currency, inCurrency);
            // The sum restarts for each currency group, so amounts in different currencies are
            // never added together. For example, amounts 10 and 5 give rows with currentAmount 10
            // and then 15.
            Decimal sum;
            for (MOPayment *payment : inCurrency) {
                // A payment without a balancer, or whose amount is nil, adds zero here.
                sum += ReportGroups::decimalAt(payment->balancer(), QStringLiteral("amount"));
                dataSource
                    .addItemRowWithID(
                        QStringLiteral("Item"),
                        { { QStringLiteral("payment"), KeyValue::fromObject(payment) },
                          { QStringLiteral("item"),
                            QVariantMap { { QStringLiteral("currentAmount"), QVariant::fromValue(sum) } } } })
                    ->setNumberFormatter(formatter);
            }
            QVariantMap total { { QStringLiteral("payments"), ReportGroups::variantList(inCurrency) } };
            if (currency)
                total.insert(QStringLiteral("currency"), KeyValue::fromObject(currency));
            dataSource.addItemRowWithID(QStringLiteral("Total"), total)->setNumberFormatter(formatter);
        }
    }
    dataSource.addSummaryRowWithID(QStringLiteral("EndNote"));
}
