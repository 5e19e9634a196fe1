// The application's badge: the number of overdue sent invoices of every open database, counted in each
// database's store (sent documents of the type "Invoice" due before today's midnight whose payment status
// is "overdue"). It counts again when a database opens or closes, a document is sent or un-sent, and a
// payment is added, changed or deleted; other changes (a due date, midnight passing) show at the next
// count. One per application; main thread only.
#pragma once

#include "Platform/Foundation/NotificationCenter.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <functional>

class INBadgePresenter;
class INDocumentController;
class INPersistentDocument;
class ManagedObjectContext;
struct ObjectsChange;

class INBadgeController : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // `documentsCenter` is the document controller's; sending posts on `entriesCenter`.
    INBadgeController(INDocumentController &documents, NotificationCenter &documentsCenter,
                      NotificationCenter &entriesCenter, INBadgePresenter &presenter, Clock now = {});
    ~INBadgeController() override;

    // The overdue sent invoices of one database as of `now`; 0 without a document type "Invoice".
    static qint64 overdueInvoiceCount(ManagedObjectContext &context, const QDateTime &now);

    // Counts every open database again and shows the total.
    void refreshBadgeLabel();
    qint64 count() const { return m_count; }

private:
    void followContexts();
    void contextDidChange(const ObjectsChange &change);

    INDocumentController &m_documents;
    INBadgePresenter &m_presenter;
    Clock m_now;
    qint64 m_count = -1;
    NotificationCenter::Observation m_added;
    NotificationCenter::Observation m_removed;
    NotificationCenter::Observation m_sent;
    QHash<ManagedObjectContext *, QMetaObject::Connection> m_contexts;
};
