#include "Workbench/Upcoming/INBadgeController.h"

#include "Additions/DateAdditions.h"
#include "Model/Controllers/INEntryFinalizeController.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Workbench/Upcoming/INBadgePresenter.h"
#include "Workbench/WorkbenchLog.h"

#include <algorithm>

INBadgeController::INBadgeController(INDocumentController &documents, NotificationCenter &documentsCenter,
                                     NotificationCenter &entriesCenter, INBadgePresenter &presenter, Clock now)
    : m_documents(documents)
    , m_presenter(presenter)
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); }))
{
    const auto recount = [this](const Notification &) { refreshBadgeLabel(); };
    m_added = documentsCenter.observe(INDocumentController::kDidAddDocumentNotification, nullptr, recount);
    m_removed = documentsCenter.observe(INDocumentController::kDidRemoveDocumentNotification, nullptr, recount);
    m_sent = entriesCenter.observe(INEntryFinalizeController::kEntryDidChangeSentStatusNotification, nullptr, recount);
    refreshBadgeLabel();
}

INBadgeController::~INBadgeController()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_contexts))
        disconnect(connection);
}

qint64 INBadgeController::overdueInvoiceCount(ManagedObjectContext &context, const QDateTime &now)
{
    MOEntryType *invoice = MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), context);
    if (!invoice)
        return 0;
    const FetchRequest request(
        QStringLiteral("Entry"),
        Predicate::parse(QStringLiteral("entryType == %@ AND sentDate != nil AND dueDate < %@ AND paymentStatus == %@"),
                         { KeyValue::fromObject(invoice), DateAdditions::midnight(now), QStringLiteral("overdue") }));
    Error error;
    const qsizetype count = context.countForFetchRequest(request, &error);
    if (!error.isNull()) {
        WorkbenchLog::warning(QStringLiteral("Overdue invoices not counted: %1").arg(error.toString()));
        return 0;
    }
    return count;
}

void INBadgeController::refreshBadgeLabel()
{
    followContexts();
    const QDateTime now = m_now();
    qint64 total = 0;
    for (INPersistentDocument *document : m_documents.documents())
        if (ManagedObjectContext *context = document ? document->managedObjectContext() : nullptr)
            total += overdueInvoiceCount(*context, now);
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
    const auto isPayment = [](const ManagedObject *object) { return dynamic_cast<const MOPayment *>(object) != nullptr; };
    for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
        if (std::any_of(objects->cbegin(), objects->cend(), isPayment)) {
            refreshBadgeLabel();
            return;
        }
    }
}
