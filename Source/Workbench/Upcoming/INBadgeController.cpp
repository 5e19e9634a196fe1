/*
 * Keeps the badge total of overdue sent invoices over every open database. refreshBadgeLabel
 * follows each context's changes and gives each context a fresh Counted with a new request number.
 * It then either counts at once in the context or hands the stored part to the background counter.
 * takeCount accepts only the answer to a context's latest request, adds the unsaved rows judged in
 * the context, and shows the sum. The presenter is told only when that sum changes.
 */
#include "Workbench/Upcoming/INBadgeController.h"

#include "Additions/DateAdditions.h"
#include "Model/Controllers/INEntryFinalizeController.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Workbench/Upcoming/INBadgePresenter.h"
#include "Workbench/Workbench/INWorkbench.h"
#include "Workbench/WorkbenchLog.h"

#include <algorithm>

INBadgeController::INBadgeController(INDocumentController &documents, NotificationCenter &documentsCenter,
                                     NotificationCenter &entriesCenter, INBadgePresenter &presenter, Clock now)
    : m_documents(documents)
    , m_presenter(presenter)
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_counter([this](const INSidebarCounter::Wanted &wanted, std::optional<qsizetype> count) {
        takeCount(wanted, count);
    })
{
    // Every notification recounts all open databases, not only the one it concerns.
    const auto recount = [this](const Notification &) { refreshBadgeLabel(); };
    m_added = documentsCenter.observe(INDocumentController::kDidAddDocumentNotification, nullptr, recount);
    m_removed = documentsCenter.observe(INDocumentController::kDidRemoveDocumentNotification, nullptr, recount);
    m_sent = entriesCenter.observe(INEntryFinalizeController::kEntryDidChangeSentStatusNotification, nullptr, recount);
    // A count under way reads a store the window is closing: it ends first. The others are counted again
    // once the database is gone.
    m_windowWillClose = documentsCenter.observe(INWorkbench::kWillCloseNotification, nullptr,
                                                [this](const Notification &) { m_counter.cancel(); });
    // m_count starts at -1, so this first count always reaches the presenter, even with a total of
    // 0.
    refreshBadgeLabel();
}

INBadgeController::~INBadgeController()
{
    // Each followed context's objectsDidChange connection is cut here explicitly.
    for (const QMetaObject::Connection &connection : std::as_const(m_contexts))
        disconnect(connection);
}

namespace {

const QString kEntity = QStringLiteral("Entry");

// The overdue sent invoices of one database as of `now`; null without a document type "Invoice".
PredicatePtr overdueInvoices(ManagedObjectContext &context, const QDateTime &now)
{
    // Null when the database has no entry type of that name, which the callers treat as nothing to
    // count.
    MOEntryType *invoice = MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), context);
    if (!invoice)
        return nullptr;
    // Due dates are compared with the midnight of `now`, so every count on one day uses the same
    // boundary.
    return Predicate::parse(
        QStringLiteral("entryType == %@ AND sentDate != nil AND dueDate < %@ AND paymentStatus == %@"),
        { KeyValue::fromObject(invoice), DateAdditions::midnight(now), QStringLiteral("overdue") });
}

} // namespace

qint64 INBadgeController::overdueInvoiceCount(ManagedObjectContext &context, const QDateTime &now)
{
    const PredicatePtr overdue = overdueInvoices(context, now);
    if (!overdue)
        return 0;
    Error error;
    // Counted synchronously in the caller's context, on the main thread.
    const qsizetype count = context.countForFetchRequest(FetchRequest(kEntity, overdue), &error);
    // A failed count is logged and taken as 0 rather than passed on.
    if (!error.isNull()) {
        WorkbenchLog::warning(QStringLiteral("Overdue invoices not counted: %1").arg(error.toString()));
        return 0;
    }
    return count;
}

void INBadgeController::refreshBadgeLabel()
{
    // Followed first, so payment changes in a database opened since the last count also trigger a
    // recount.
    followContexts();
    const QDateTime now = m_now();
    QHash<const ManagedObjectContext *, Counted> counts;
    for (INPersistentDocument *document : m_documents.documents()) {
        ManagedObjectContext *context = document ? document->managedObjectContext() : nullptr;
        // Documents sharing one context are counted once.
        if (!context || counts.contains(context))
            continue;
        Counted &counted = counts[context];
        // Each count asked gets a new number; takeCount drops answers to older numbers.
        counted.request = ++m_request;
        // The last count stays shown until the new one comes back.
        counted.count = m_counts.value(context).count;
        const PredicatePtr overdue = overdueInvoices(*context, now);
        // No predicate (no "Invoice" type) or no storedPart means the database is counted right
        // here; with no predicate that count is 0.
        const std::optional<PredicatePtr> inStore = overdue ? storedPart(*context, overdue, &counted) : std::nullopt;
        if (!inStore) {
            counted.count = overdueInvoiceCount(*context, now);
            continue;
        }
        // The context's address is the node, so takeCount can find its entry again.
        m_counter.start(*context, { INSidebarCounter::Wanted { context, counted.request, kEntity, *inStore } });
    }
    // Contexts no longer open drop out here, so late answers for them find no entry and are
    // ignored.
    m_counts = std::move(counts);
    showTotal();
}

void INBadgeController::takeCount(const INSidebarCounter::Wanted &wanted, std::optional<qsizetype> count)
{
    // A database closed since, or counted again, keeps what it has; one not counted (the log says why)
    // keeps its last count.
    const auto counted = m_counts.find(static_cast<const ManagedObjectContext *>(wanted.node));
    // A null count means the store could not count; the previous count stays.
    if (counted == m_counts.end() || counted->request != wanted.request || !count)
        return;
    // A save while the store counted may have stored the new objects judged here, which the store then
    // counted too: counted again.
    if (counted->savesWhenAsked >= 0) {
        const ManagedObjectContext *context = openContext(wanted.node);
        // E.g. saves were 4 when asked and are now 5: an automatic save committed meanwhile may
        // have stored the rows judged here, so they could be counted twice; a fresh request
        // replaces this one.
        if (!context || context->persistentStoreCoordinator()->savesCommitted() != counted->savesWhenAsked) {
            refreshBadgeLabel();
            return;
        }
    }
    // E.g. the store counted 12 and 2 unsaved rows matched here: the database shows 14.
    counted->count = *count + counted->unsavedMatching;
    showTotal();
}

const ManagedObjectContext *INBadgeController::openContext(const void *context) const
{
    // Only addresses are compared; a closed context's address is never dereferenced.
    for (INPersistentDocument *document : m_documents.documents()) {
        if (document && document->managedObjectContext() == context)
            return document->managedObjectContext();
    }
    return nullptr;
}

std::optional<PredicatePtr> INBadgeController::storedPart(ManagedObjectContext &context, const PredicatePtr &overdue,
                                                          Counted *counted)
{
    // Reset before any early return, so a database counted here carries no unsaved addend and no
    // save check.
    counted->unsavedMatching = 0;
    counted->savesWhenAsked = -1;
    // Predicates the background counter cannot run are counted in the context instead.
    if (!INSidebarCounter::canCount(overdue))
        return std::nullopt;
    // Without unsaved changes the store counts the whole predicate, and savesWhenAsked stays -1,
    // so takeCount skips its save check.
    if (!context.hasChanges())
        return overdue;
    // Taken before the unsaved rows are judged, so any save after this point shows up as a
    // mismatch in takeCount.
    counted->savesWhenAsked = context.persistentStoreCoordinator()->savesCommitted();
    // A payment edited stays unsaved until the automatic save: the store counts the invoices no unsaved
    // change reaches, and those the changes reach (the paid invoice) are judged here, as the count here
    // would judge them. Counting every invoice here held the window for hundreds of milliseconds.
    Error error;
    const std::optional<ManagedObjectContext::UnsavedRows> unsaved
        = context.unsavedRows(FetchRequest(kEntity, overdue), &error);
    // When the unsaved rows cannot be told apart, the database is counted at once in the context.
    if (!unsaved)
        return std::nullopt;
    counted->unsavedMatching = unsaved->matching.size();
    // No stored row is reached by the changes, so the store can count the plain predicate.
    if (unsaved->stored.isEmpty())
        return overdue;
    QVariantList reached;
    reached.reserve(unsaved->stored.size());
    // Stored rows the context cannot give back are left out of the exclusion list.
    for (const ManagedObjectID &id : unsaved->stored) {
        if (ManagedObject *object = context.objectWithID(id))
            reached.append(object->toVariant());
    }
    // E.g. 20 overdue invoices are stored and one has an unsaved payment that makes it paid: the
    // store counts the other 19, nothing unsaved matches, and the database shows 19.
    return CompoundPredicate::andPredicate(
        { overdue, Predicate::parse(QStringLiteral("NOT (SELF IN %@)"), { QVariant(reached) }) });
}

void INBadgeController::showTotal()
{
    qint64 total = 0;
    // The sum covers only m_counts, so closed databases no longer add to it.
    for (const Counted &counted : std::as_const(m_counts))
        total += counted.count;
    // An unchanged total never calls the presenter.
    if (total == m_count)
        return;
    m_count = total;
    m_presenter.setBadgeCount(total);
}

void INBadgeController::followContexts()
{
    QHash<ManagedObjectContext *, QMetaObject::Connection> followed;
    for (INPersistentDocument *document : m_documents.documents()) {
        ManagedObjectContext *context = document ? document->managedObjectContext() : nullptr;
        if (!context || followed.contains(context))
            continue;
        // An existing connection is moved over rather than made again, so no context is connected
        // twice; what remains in m_contexts afterwards belongs to closed databases.
        followed.insert(context, m_contexts.contains(context)
                                     ? m_contexts.take(context)
                                     : connect(context, &ManagedObjectContext::objectsDidChange, this,
                                               &INBadgeController::contextDidChange));
    }
    for (const QMetaObject::Connection &gone : std::as_const(m_contexts))
        disconnect(gone);
    m_contexts = std::move(followed);
}

void INBadgeController::contextDidChange(const ObjectsChange &change)
{
    // Only payments matter; changes to any other object leave the count alone.
    const auto isPayment = [](const ManagedObject *object) { return dynamic_cast<const MOPayment *>(object) != nullptr; };
    for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
        // The first payment found in inserted, updated or deleted triggers one recount, and the
        // loop stops there.
        if (std::any_of(objects->cbegin(), objects->cend(), isPayment)) {
            refreshBadgeLabel();
            return;
        }
    }
}
