#include "Workbench/Documents/INEntriesTotalsCalculator.h"

#include "Additions/ContextAdditions.h"
#include "Model/Derived/INKeptAmounts.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/GroupedAggregates.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PredicateTransfer.h"
#include "Platform/Predicates/CompoundPredicate.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

using FiguresByCode = INEntriesTotalsCalculator::FiguresByCode;

// The request narrowed by more conditions.
FetchRequest narrowed(const FetchRequest &request, QList<PredicatePtr> conditions)
{
    FetchRequest result(request.entityName);
    if (request.predicate)
        conditions.prepend(request.predicate);
    result.predicate = conditions.size() == 1 ? conditions.first() : CompoundPredicate::andPredicate(conditions);
    return result;
}

FetchRequest without(const FetchRequest &request, const QVariantList &objects)
{
    return objects.isEmpty()
        ? request
        : narrowed(request, { Predicate::parse(QStringLiteral("NOT (SELF IN %@)"), { QVariant(objects) }) });
}

// Reads the documents `request` fetches and adds up the figures each computes.
bool addComputed(ManagedObjectContext &context, FetchRequest request, FiguresByCode &figures, Error *error)
{
    request.relationshipKeyPathsForPrefetching = { QStringLiteral("lineItems.itemGroup"), QStringLiteral("currency") };
    Error readError;
    for (ManagedObject *object : context.executeFetchRequest(request, &readError)) {
        if (const auto *entry = dynamic_cast<const MOEntry *>(object)) {
            INEntriesTotalsCalculator::Figures &sums = figures[entry->valueForKeyPath(QStringLiteral("currency.code")).toString()];
            ++sums.count;
            sums.net += entry->net();
            sums.gross += entry->gross();
        }
    }
    return readError.isNull() || Error::set(error, readError);
}

// Adds up the documents `request` fetches where no unsaved change reaches their figures: the kept figures
// that stand for their documents added up by the store per currency code in one query, the others read
// and computed.
bool addStored(ManagedObjectContext &context, const FetchRequest &request, FiguresByCode &figures, Error *error)
{
    Error readError;
    const auto addGroups = [&figures](const QList<FetchedGroup> &groups) {
        for (const FetchedGroup &group : groups) {
            INEntriesTotalsCalculator::Figures &sums = figures[group.keys.value(0).toString()];
            sums.count += group.count;
            sums.net += group.sums.value(0);
            sums.gross += group.sums.value(1);
        }
    };
    const auto grouped = [&](const FetchRequest &narrowedRequest) {
        return groupedAggregatesForFetchRequest(context, narrowedRequest, { QStringLiteral("currency.code") },
                                                { QStringLiteral("keptNet"), QStringLiteral("keptGross") }, &readError);
    };
    const QList<FetchedGroup> groups = grouped(request);
    if (!readError.isNull())
        return Error::set(error, readError);
    const bool everyFigureKept = std::all_of(groups.begin(), groups.end(), [](const FetchedGroup &group) {
        return group.summed.value(0) == group.count && group.summed.value(1) == group.count;
    });
    if (everyFigureKept) {
        addGroups(groups);
        return true;
    }
    addGroups(grouped(narrowed(request, { Predicate::parse(QStringLiteral("keptNet != nil AND keptGross != nil")) })));
    if (!readError.isNull())
        return Error::set(error, readError);
    return addComputed(context, narrowed(request, { Predicate::parse(QStringLiteral("keptNet == nil OR keptGross == nil")) }),
                       figures, error);
}

QVariantList objectValues(const QList<ManagedObject *> &objects)
{
    QVariantList values;
    for (ManagedObject *object : objects)
        values.append(KeyValue::fromObject(object));
    return values;
}

// Whether the store groups the documents by the currency codes they have here: no unsaved change moves a
// stored currency's code. The documents any other change reaches are told (ManagedObjectContext::unsavedRows:
// a changed document, the invoice of a payment, every document where a tax rate changed), a document given a
// new currency among them.
bool storedCodesStand(const ManagedObjectContext &context)
{
    const QList<ManagedObject *> updated = context.updatedObjects();
    return std::none_of(updated.cbegin(), updated.cend(), [](const ManagedObject *object) {
        return object->entity().name() == QLatin1String(MOCurrency::kEntityName)
            && object->changedValues().contains(QStringLiteral("code"));
    });
}

} // namespace

// A background read of the store's part of the figures. Filled on the main thread before the read starts
// (with the figures of the documents that have unsaved changes), then by the read, then taken on the
// main thread.
struct INEntriesTotalsCalculator::Reading
{
    QString entityName;
    PredicatePtr predicate; // objects as their IDs
    QList<ManagedObjectID> unsaved; // stored documents whose figures the main thread computed
    QString defaultCode;
    INEntriesTotalsCalculator *owner = nullptr; // main thread; null once its figures are no longer wanted
    std::atomic<bool> cancelled { false };

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    FiguresByCode figures; // those the main thread computed, then with the store's added
    FiguresByCode stored;
    Error error;

    // On the reader's thread: what the store holds, added up in a read context of its own.
    void read(ManagedObjectContext &context)
    {
        stored.clear();
        error = Error();
        if (cancelled.load())
            return;
        QList<ManagedObject *> excluded;
        for (const ManagedObjectID &id : std::as_const(unsaved)) {
            if (ManagedObject *object = context.objectWithID(id))
                excluded.append(object);
        }
        const FetchRequest request(entityName, PredicateTransfer::withObjectsOf(predicate, context));
        addStored(context, without(request, objectValues(excluded)), stored, &error);
    }

    // Once read (or not: `openError`), before the figures are handed back.
    void finish(const Error &openError)
    {
        {
            std::lock_guard lock(mutex);
            if (!openError.isNull())
                error = openError;
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                Figures &sums = figures[it.key()];
                sums.count += it->count;
                sums.net += it->net;
                sums.gross += it->gross;
            }
            done = true;
        }
        finished.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
};

INEntriesTotalsCalculator::INEntriesTotalsCalculator()
    : m_reader("ambrel.documents.sum-bar")
{
}

INEntriesTotalsCalculator::~INEntriesTotalsCalculator()
{
    // Reads no longer wanted are skipped; one under way ends before the store it reads may close.
    cancel();
}

void INEntriesTotalsCalculator::setContent(ManagedObjectContext *context, const FetchRequest &request,
                                           const QString &defaultCode)
{
    cancel();
    m_context = context;
    m_request = request;
    update(m_selectedCode.isEmpty() ? defaultCode : m_selectedCode);
}

void INEntriesTotalsCalculator::startAddingUp(ManagedObjectContext *context, const FetchRequest &request,
                                              const QString &defaultCode, std::function<void()> done)
{
    cancel();
    m_context = context;
    m_request = request;
    m_done = std::move(done);
    const auto addUpHere = [&] {
        update(m_selectedCode.isEmpty() ? defaultCode : m_selectedCode);
        if (const std::function<void()> shown = m_done)
            shown();
    };
    if (!listsDocuments())
        return addUpHere();
    // The store adds up the documents no unsaved change reaches. Those the changes reach (changed, new or
    // deleted, of a payment edited, or whose kept figures they may have moved) are added up here from the
    // objects that hold the changes. Where that cannot be told (a tax rate changed reaches every document's
    // figures), or a currency's code the sums are grouped by changed, the main context adds up everything.
    const std::optional<PredicatePtr> predicate = PredicateTransfer::withObjectIDs(request.predicate);
    if (!predicate || !storedCodesStand(*context))
        return addUpHere();
    Error unsavedError;
    const std::optional<ManagedObjectContext::UnsavedRows> unsaved = context->unsavedRows(request, &unsavedError);
    if (!unsaved)
        return addUpHere();

    auto reading = std::make_shared<Reading>();
    reading->entityName = request.entityName;
    reading->predicate = *predicate;
    reading->defaultCode = defaultCode;
    reading->owner = this;
    if (!unsaved->matching.isEmpty()) {
        Error error;
        if (!addComputed(*context, narrowed(request, { Predicate::parse(QStringLiteral("SELF IN %@"),
                                                                        { QVariant(objectValues(unsaved->matching)) }) }),
                         reading->figures, &error)) {
            reading->error = error;
            return take(reading);
        }
    }
    reading->unsaved = unsaved->stored;
    m_pending = reading;
    m_reader.read(
        context->sharedCoordinator(), [reading](ManagedObjectContext &store) { reading->read(store); },
        [reading](const Error &error) {
            reading->finish(error);
            DispatchQueue::main()->async([reading] {
                if (reading->owner)
                    reading->owner->take(reading);
            });
        });
}

void INEntriesTotalsCalculator::waitForFigures()
{
    if (const std::shared_ptr<Reading> reading = m_pending) {
        reading->wait();
        take(reading);
    }
}

void INEntriesTotalsCalculator::cancel()
{
    if (m_pending) {
        m_pending->cancelled = true;
        m_pending->owner = nullptr;
        m_pending.reset();
    }
}

void INEntriesTotalsCalculator::take(const std::shared_ptr<Reading> &reading)
{
    if (m_pending && m_pending != reading)
        return;
    m_pending.reset();
    reading->owner = nullptr;
    if (m_selectedCode.isEmpty())
        m_selectedCode = reading->defaultCode;
    finish(std::move(reading->figures), reading->error);
    if (const std::function<void()> shown = m_done)
        shown();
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
    m_selectedCode = std::move(wanted);
    if (!listsDocuments()) {
        m_codes.clear();
        m_figures.clear();
        m_error = Error();
        return;
    }
    FiguresByCode figures;
    Error error;
    ManagedObjectContext &context = *m_context;
    const INKeptAmounts::UnsavedDocuments unsaved = INKeptAmounts::documentsWithUnsavedChanges(context);
    if (unsaved.everyDocument) {
        addComputed(context, m_request, figures, &error);
    } else {
        const QVariantList changed = objectValues(unsaved.documents);
        if (addStored(context, without(m_request, changed), figures, &error) && !changed.isEmpty())
            addComputed(context, narrowed(m_request, { Predicate::parse(QStringLiteral("SELF IN %@"), { QVariant(changed) }) }),
                        figures, &error);
    }
    finish(std::move(figures), error);
}

void INEntriesTotalsCalculator::finish(FiguresByCode figures, const Error &error)
{
    m_figures = std::move(figures);
    m_error = error;
    m_codes.clear();
    // Sums half added up would mislead: the bar shows none, and the log says why.
    if (!m_error.isNull()) {
        ContextAdditions::logError(m_error);
        m_figures.clear();
    }
    for (auto it = m_figures.cbegin(); it != m_figures.cend(); ++it) {
        if (!it.key().isEmpty())
            m_codes.append(it.key());
    }
    selectListedCode();
}
