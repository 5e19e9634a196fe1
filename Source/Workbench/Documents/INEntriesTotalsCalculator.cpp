#include "Workbench/Documents/INEntriesTotalsCalculator.h"

#include "Additions/ContextAdditions.h"
#include "Model/Derived/INKeptAmounts.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/GroupedAggregates.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/CompoundPredicate.h"

#include <algorithm>
#include <utility>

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
    // Every listed currency's figures are at hand: choosing one asks the store nothing, and leaves
    // codes() as it is for a caller walking it.
    m_selectedCode = code;
    if (listsDocuments())
        selectListedCode();
}

bool INEntriesTotalsCalculator::listsDocuments() const
{
    return m_context && !m_request.entityName.isEmpty();
}

void INEntriesTotalsCalculator::selectListedCode()
{
    if (!m_codes.contains(m_selectedCode))
        m_selectedCode = m_codes.value(0);
}

// By value: the wanted code may be one of the codes cleared here.
void INEntriesTotalsCalculator::update(QString wanted)
{
    const auto clearSums = [this] {
        m_codes.clear();
        m_figures.clear();
    };
    clearSums();
    m_error = Error();
    m_selectedCode = std::move(wanted);
    if (!listsDocuments())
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
    Error readError;
    const auto addGroups = [this](const QList<FetchedGroup> &groups) {
        for (const FetchedGroup &group : groups) {
            Figures &figures = m_figures[group.keys.value(0).toString()];
            figures.count += group.count;
            figures.net += group.sums.value(0);
            figures.gross += group.sums.value(1);
        }
    };
    const auto addComputed = [&](FetchRequest request) {
        request.relationshipKeyPathsForPrefetching = { QStringLiteral("lineItems.itemGroup"), QStringLiteral("currency") };
        for (ManagedObject *object : context.executeFetchRequest(request, &readError)) {
            if (const auto *entry = dynamic_cast<const MOEntry *>(object)) {
                Figures &figures = m_figures[entry->valueForKeyPath(QStringLiteral("currency.code")).toString()];
                ++figures.count;
                figures.net += entry->net();
                figures.gross += entry->gross();
            }
        }
        return readError.isNull();
    };
    const auto grouped = [&](const FetchRequest &request) {
        return groupedAggregatesForFetchRequest(context, request, { QStringLiteral("currency.code") },
                                                { QStringLiteral("keptNet"), QStringLiteral("keptGross") }, &readError);
    };

    // The kept figures that stand for their documents, added up by the store per currency code in one
    // query; the others read and computed.
    const INKeptAmounts::UnsavedDocuments unsaved = INKeptAmounts::documentsWithUnsavedChanges(context);
    if (unsaved.everyDocument) {
        if (!addComputed(m_request))
            return Error::set(error, readError);
    } else {
        QVariantList changed;
        for (ManagedObject *document : unsaved.documents)
            changed.append(KeyValue::fromObject(document));
        const FetchRequest stored = changed.isEmpty()
            ? m_request
            : narrowed(m_request, { Predicate::parse(QStringLiteral("NOT (SELF IN %@)"), { QVariant(changed) }) });
        const QList<FetchedGroup> groups = grouped(stored);
        if (!readError.isNull())
            return Error::set(error, readError);
        const bool everyFigureKept = std::all_of(groups.begin(), groups.end(), [](const FetchedGroup &group) {
            return group.summed.value(0) == group.count && group.summed.value(1) == group.count;
        });
        if (everyFigureKept) {
            addGroups(groups);
        } else {
            addGroups(grouped(narrowed(stored, { Predicate::parse(QStringLiteral("keptNet != nil AND keptGross != nil")) })));
            if (!readError.isNull()
                || !addComputed(narrowed(stored, { Predicate::parse(QStringLiteral("keptNet == nil OR keptGross == nil")) })))
                return Error::set(error, readError);
        }
        if (!changed.isEmpty()
            && !addComputed(narrowed(m_request, { Predicate::parse(QStringLiteral("SELF IN %@"), { QVariant(changed) }) })))
            return Error::set(error, readError);
    }
    for (auto it = m_figures.cbegin(); it != m_figures.cend(); ++it) {
        if (!it.key().isEmpty())
            m_codes.append(it.key());
    }
    selectListedCode();
    return true;
}
