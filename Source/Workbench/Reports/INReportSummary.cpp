#include "Workbench/Reports/INReportSummary.h"

#include "Additions/DecimalAdditions.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Workbench/Documents/INEntriesTotalsCalculator.h"

#include <QMap>

#include <algorithm>

namespace {

// Adds up one kind's groups; the first failure of the store ends it.
class Summing
{
public:
    Summing(ManagedObjectContext &context, QString entityName, PredicatePtr predicate)
        : m_context(context)
        , m_entityName(std::move(entityName))
        , m_predicate(std::move(predicate))
    { }

    FetchRequest request(const PredicatePtr &condition = {}) const
    {
        QList<PredicatePtr> parts;
        for (const PredicatePtr &part : { m_predicate, condition }) {
            if (part)
                parts.append(part);
        }
        return FetchRequest(m_entityName,
                            parts.isEmpty()        ? PredicatePtr()
                                : parts.size() == 1 ? parts.first()
                                                    : CompoundPredicate::andPredicate(parts));
    }

    qsizetype count(const PredicatePtr &condition = {})
    {
        if (!error.isNull())
            return 0;
        const qsizetype counted = m_context.countForFetchRequest(request(condition), &error);
        return error.isNull() ? counted : 0;
    }

    Decimal sum(const QString &key, const PredicatePtr &condition)
    {
        if (!error.isNull())
            return Decimal::zero();
        const Decimal value = DecimalAdditions::decimalFromValue(
            m_context.aggregateForFetchRequest(request(condition), QStringLiteral("@sum.") + key, &error));
        return error.isNull() && !value.isNaN() ? value : Decimal::zero();
    }

    // The database's currencies by code (several objects may share one).
    QMap<QString, QVariantList> currenciesByCode()
    {
        QMap<QString, QVariantList> byCode;
        const QList<ManagedObject *> currencies
            = m_context.executeFetchRequest(FetchRequest(QString::fromLatin1(MOCurrency::kEntityName)), &error);
        for (ManagedObject *currency : currencies) {
            const QString code = currency->valueForKey(QStringLiteral("code")).toString();
            if (!code.isEmpty())
                byCode[code].append(KeyValue::fromObject(currency));
        }
        return byCode;
    }

    ManagedObjectContext &m_context;
    QString m_entityName;
    PredicatePtr m_predicate;
    Error error;
};

void addEntryGroups(Summing &summing, INReportSummary &summary)
{
    // The documents pane's sums: kept figures added up by the store, the documents with unsaved changes
    // computed; one currency at a time, as amounts of different currencies do not add up.
    INEntriesTotalsCalculator totals;
    totals.setContent(&summing.m_context, summing.request());
    if (!totals.error().isNull()) {
        summing.error = totals.error();
        return;
    }
    const QStringList codes = totals.codes();
    for (const QString &code : codes) {
        totals.setSelectedCode(code);
        if (!totals.error().isNull()) {
            summing.error = totals.error();
            return;
        }
        summary.groups.append({ code,
                                totals.count(),
                                { { "Net", totals.net() },
                                  { "Tax", totals.gross() - totals.net() },
                                  { "Gross", totals.gross() } } });
    }
    // Documents without a currency are rare (made by scripts or old imports): they are read and added up
    // one by one, so that the report never leaves them out.
    const QList<ManagedObject *> without = summing.m_context.executeFetchRequest(
        summing.request(Predicate::parse(QStringLiteral("currency == nil"))), &summing.error);
    if (without.isEmpty() || !summing.error.isNull())
        return;
    Decimal net;
    Decimal gross;
    for (ManagedObject *object : without) {
        if (const auto *entry = dynamic_cast<const MOEntry *>(object)) {
            net = net + entry->net();
            gross = gross + entry->gross();
        }
    }
    summary.groups.append({ {}, without.size(), { { "Net", net }, { "Tax", gross - net }, { "Gross", gross } } });
}

void addPaymentGroups(Summing &summing, INReportSummary &summary)
{
    const QMap<QString, QVariantList> byCode = summing.currenciesByCode();
    for (auto it = byCode.cbegin(); it != byCode.cend() && summing.error.isNull(); ++it) {
        const PredicatePtr inCurrency
            = Predicate::parse(QStringLiteral("currency IN %@ OR (currency == nil AND entry.currency IN %@)"),
                               { QVariant(it.value()), QVariant(it.value()) });
        const qsizetype count = summing.count(inCurrency);
        if (count > 0)
            summary.groups.append({ it.key(), count, { { "Amount", summing.sum(QStringLiteral("amount"), inCurrency) } } });
    }
    const PredicatePtr withoutCurrency
        = Predicate::parse(QStringLiteral("currency == nil AND (entry == nil OR entry.currency == nil)"));
    const qsizetype without = summing.count(withoutCurrency);
    if (without > 0)
        summary.groups.append({ {}, without, { { "Amount", summing.sum(QStringLiteral("amount"), withoutCurrency) } } });
}

void addItemGroups(Summing &summing, INReportSummary &summary)
{
    QList<ManagedObject *> categories
        = summing.m_context.executeFetchRequest(FetchRequest(QStringLiteral("Category")), &summing.error);
    QList<std::pair<QString, ManagedObject *>> titled;
    for (ManagedObject *category : categories)
        titled.append({ category->valueForKey(QStringLiteral("title")).toString(), category });
    std::stable_sort(titled.begin(), titled.end(), [](const auto &a, const auto &b) {
        return QString::localeAwareCompare(a.first, b.first) < 0;
    });
    for (const auto &[title, category] : titled) {
        const qsizetype count
            = summing.count(Predicate::parse(QStringLiteral("category == %@"), { KeyValue::fromObject(category) }));
        if (count > 0)
            summary.groups.append({ title, count, {} });
    }
    const qsizetype without = summing.count(Predicate::parse(QStringLiteral("category == nil")));
    if (without > 0)
        summary.groups.append({ {}, without, {} });
}

} // namespace

INReportSummary INReportSummary::compute(ManagedObjectContext &context, const QString &entityName,
                                         const PredicatePtr &predicate)
{
    INReportSummary summary;
    Summing summing(context, entityName, predicate);
    if (entityName == QLatin1String("Entry")) {
        addEntryGroups(summing, summary);
    } else if (entityName == QLatin1String("Payment")) {
        addPaymentGroups(summing, summary);
    } else if (entityName == QLatin1String("Item")) {
        addItemGroups(summing, summary);
    } else {
        const qsizetype count = summing.count();
        if (count > 0)
            summary.groups.append({ {}, count, {} });
    }
    if (!summing.error.isNull()) {
        summary.groups.clear();
        summary.error = summing.error;
    }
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
        if (!group.title.isEmpty() || groups.size() > 1)
            parts << (group.title.isEmpty() ? localizedAppString(QStringLiteral("Other")) : group.title);
        parts << localizedAppString(QStringLiteral("%1 ") + noun).arg(group.count);
        const INPriceFormatter formatter({}, amounts ? group.title : QString());
        for (const Figure &figure : group.figures) {
            parts << QStringLiteral("%1 %2").arg(localizedAppString(QString::fromLatin1(figure.title)),
                                                 formatter.stringForObjectValue(QVariant::fromValue(figure.value)));
        }
        lines << parts.join(QStringLiteral("   "));
    }
    return lines.join(QLatin1Char('\n'));
}
