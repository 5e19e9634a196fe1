#include "Workbench/Documents/INEntriesTotalsCalculator.h"

#include "Additions/ContextAdditions.h"
#include "Additions/DecimalAdditions.h"
#include "Model/Derived/INKeptAmounts.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/CompoundPredicate.h"

#include <QHash>
#include <QMap>

namespace {

// The request narrowed by more conditions.
FetchRequest narrowed(const FetchRequest &request, QList<PredicatePtr> conditions)
{
    FetchRequest result(request.entityName);
    if (request.predicate)
        conditions.prepend(request.predicate);
    result.predicate = conditions.size() == 1 ? conditions.first() : CompoundPredicate::andPredicate(conditions);
    return result;
}

} // namespace

void INEntriesTotalsCalculator::setContent(ManagedObjectContext *context, const FetchRequest &request,
                                           const QString &defaultCode)
{
    m_context = context;
    m_request = request;
    update(m_selectedCode.isEmpty() ? defaultCode : m_selectedCode);
}

void INEntriesTotalsCalculator::setSelectedCode(const QString &code)
{
    update(code);
}

void INEntriesTotalsCalculator::update(const QString &wanted)
{
    const auto clearSums = [this] {
        m_codes.clear();
        m_count = 0;
        m_net = Decimal::zero();
        m_gross = Decimal::zero();
    };
    clearSums();
    m_error = Error();
    m_selectedCode = wanted;
    if (!m_context || m_request.entityName.isEmpty())
        return;
    // Sums half added up would mislead: the bar shows none, and the log says why.
    if (!addUp(&m_error)) {
        ContextAdditions::logError(m_error);
        clearSums();
    }
}

bool INEntriesTotalsCalculator::addUp(Error *error)
{
    ManagedObjectContext &context = *m_context;
    // The codes of the listed documents: of the few currencies, those some listed document is in. A
    // document names its currency object, so a code stands for the objects that have it (the store's
    // index of the documents' currencies answers at once).
    QMap<QString, QVariantList> currenciesByCode;
    Error readError;
    const QList<ManagedObject *> currencies
        = context.executeFetchRequest(FetchRequest(QString::fromLatin1(MOCurrency::kEntityName)), &readError);
    if (!readError.isNull())
        return Error::set(error, readError);
    for (ManagedObject *currency : currencies) {
        const QString code = currency->valueForKey(QStringLiteral("code")).toString();
        if (!code.isEmpty())
            currenciesByCode[code].append(KeyValue::fromObject(currency));
    }
    const auto inCurrency = [&currenciesByCode](const QString &code) {
        return Predicate::parse(QStringLiteral("currency IN %@"), { QVariant(currenciesByCode.value(code)) });
    };
    QHash<QString, qsizetype> counts;
    for (auto it = currenciesByCode.cbegin(); it != currenciesByCode.cend(); ++it) {
        const qsizetype count = context.countForFetchRequest(narrowed(m_request, { inCurrency(it.key()) }), &readError);
        if (!readError.isNull())
            return Error::set(error, readError);
        if (count > 0) {
            m_codes.append(it.key());
            counts.insert(it.key(), count);
        }
    }
    m_selectedCode = m_codes.contains(m_selectedCode) ? m_selectedCode : m_codes.value(0);
    if (m_selectedCode.isEmpty())
        return true;
    m_count = counts.value(m_selectedCode);

    // The kept figures that stand for their documents, added up by the store; the others read and computed.
    const PredicatePtr chosen = inCurrency(m_selectedCode);
    const INKeptAmounts::UnsavedDocuments unsaved = INKeptAmounts::documentsWithUnsavedChanges(context);
    FetchRequest computed = narrowed(m_request, { chosen });
    if (!unsaved.everyDocument) {
        QVariantList changed;
        for (ManagedObject *document : unsaved.documents)
            changed.append(KeyValue::fromObject(document));
        PredicatePtr keptKnown = Predicate::parse(QStringLiteral("keptNet != nil AND keptGross != nil"));
        PredicatePtr keptUnknown = Predicate::parse(QStringLiteral("keptNet == nil OR keptGross == nil"));
        if (!changed.isEmpty()) {
            keptKnown = CompoundPredicate::andPredicate(
                { keptKnown, Predicate::parse(QStringLiteral("NOT (SELF IN %@)"), { QVariant(changed) }) });
            keptUnknown = CompoundPredicate::orPredicate(
                { keptUnknown, Predicate::parse(QStringLiteral("SELF IN %@"), { QVariant(changed) }) });
        }
        const FetchRequest kept = narrowed(m_request, { chosen, keptKnown });
        m_net = DecimalAdditions::decimalFromValue(
            context.aggregateForFetchRequest(kept, QStringLiteral("@sum.keptNet"), &readError));
        if (readError.isNull())
            m_gross = DecimalAdditions::decimalFromValue(
                context.aggregateForFetchRequest(kept, QStringLiteral("@sum.keptGross"), &readError));
        if (!readError.isNull())
            return Error::set(error, readError);
        if (m_net.isNaN())
            m_net = Decimal::zero();
        if (m_gross.isNaN())
            m_gross = Decimal::zero();
        computed = narrowed(m_request, { chosen, keptUnknown });
    }
    computed.relationshipKeyPathsForPrefetching = { QStringLiteral("lineItems.itemGroup") };
    const QList<ManagedObject *> documents = context.executeFetchRequest(computed, &readError);
    if (!readError.isNull())
        return Error::set(error, readError);
    for (ManagedObject *object : documents) {
        if (const auto *entry = dynamic_cast<const MOEntry *>(object)) {
            m_net = m_net + entry->net();
            m_gross = m_gross + entry->gross();
        }
    }
    return true;
}
