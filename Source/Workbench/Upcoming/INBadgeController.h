// The application's badge: the number of overdue sent invoices of every open database, counted in each
// database's store (sent documents of the type "Invoice" due before today's midnight whose payment status
// is "overdue"). It counts again when a database opens or closes, a document is sent or un-sent, and a
// payment is added, changed or deleted; other changes (a due date, midnight passing) show at the next
// count. Each database is counted in its store on another thread (an open of a large database does not
// wait for its count): with unsaved changes, the store counts the invoices they do not reach, and those
// they reach are judged at once in the window's context (ManagedObjectContext::unsavedRows); where what
// they reach cannot be told, the database is counted at once in its context. A database keeps its last
// count until the new one is back. One per application; main thread only.
#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Workbench/Sidebar/INSidebarCounter.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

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

    // `documentsCenter` is the document controller's (the windows post their closing there too); sending
    // posts on `entriesCenter`.
    INBadgeController(INDocumentController &documents, NotificationCenter &documentsCenter,
                      NotificationCenter &entriesCenter, INBadgePresenter &presenter, Clock now = {});
    ~INBadgeController() override;

    // The overdue sent invoices of one database as of `now`; 0 without a document type "Invoice".
    static qint64 overdueInvoiceCount(ManagedObjectContext &context, const QDateTime &now);

    // Counts every open database again and shows the total.
    void refreshBadgeLabel();
    qint64 count() const { return m_count; }
    // Whether a count taken on another thread is not back yet.
    bool isCounting() const { return m_counter.isCounting(); }

private:
    // The latest count asked of a database, and its last count back.
    struct Counted
    {
        quint64 request = 0;
        qint64 count = 0;
        qint64 unsavedMatching = 0; // judged here, added to the store's count of the request
        qint64 savesWhenAsked = -1; // the store's saves then, where some rows were judged here
    };

    void followContexts();
    void contextDidChange(const ObjectsChange &change);
    void takeCount(const INSidebarCounter::Wanted &wanted, std::optional<qsizetype> count);
    // What the store counts on another thread of the overdue invoices of `context`, the unsaved rows that
    // count added to `counted`; none where it is counted here.
    static std::optional<PredicatePtr> storedPart(ManagedObjectContext &context, const PredicatePtr &overdue,
                                                  Counted *counted);
    void showTotal();
    // The context of an open database, by its address; null once the database is closed.
    const ManagedObjectContext *openContext(const void *context) const;

    INDocumentController &m_documents;
    INBadgePresenter &m_presenter;
    Clock m_now;
    qint64 m_count = -1;
    NotificationCenter::Observation m_added;
    NotificationCenter::Observation m_removed;
    NotificationCenter::Observation m_sent;
    NotificationCenter::Observation m_windowWillClose;
    QHash<ManagedObjectContext *, QMetaObject::Connection> m_contexts;
    QHash<const ManagedObjectContext *, Counted> m_counts; // of the open databases
    quint64 m_request = 0;
    // Last: it goes first, so that no count comes back into a controller going away.
    INSidebarCounter m_counter;
};
