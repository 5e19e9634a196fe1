#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Logging/LGLog.h"
#include "Logging/RecordingLogger.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/Predicates/Predicate.h"
#include "Platform/Predicates/SortDescriptor.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Content/BackgroundFilterFetch.h"

#include <QTest>

#include <functional>
#include <memory>

namespace {

// Saved invoices sent 40 days ago: O1..O6 overdue, P1..P3 paid in full, N1 not due for ten days.
class BackgroundFilterFetchTest : public DocumentsTest
{
protected:
    void SetUp() override
    {
        DocumentsTest::SetUp();
        LGLog::addLogger(m_log);
        for (const char *subject : { "O4", "O2", "O6", "O1", "O5", "O3" })
            sent(subject, -10);
        for (const char *subject : { "P2", "P1", "P3" })
            payInFull(sent(subject, -10));
        sent("N1", 10);
        Error error;
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
        settle();
    }
    void TearDown() override
    {
        LGLog::removeLogger(m_log);
        DocumentsTest::TearDown();
    }

    // An invoice of 100 sent 40 days ago, due `dueInDays` from today.
    MOEntry *sent(const char *subject, int dueInDays)
    {
        MOEntry *entry = makeInvoice({ { QStringLiteral("Work"), QStringLiteral("1"), QStringLiteral("100") } });
        entry->setSubject(QString::fromLatin1(subject));
        entry->setSentDate(QDateTime(QDate::currentDate().addDays(-40), QTime(9, 0)));
        dueIn(entry, dueInDays);
        return entry;
    }
    static void dueIn(MOEntry *entry, int days) { entry->setDueDate(QDateTime(QDate::currentDate().addDays(days), QTime(9, 0))); }
    MOPayment *payInFull(MOEntry *entry)
    {
        auto *payment = insert<MOPayment>();
        payment->setAmount(entry->gross());
        payment->setCurrency(entry->currency());
        payment->setPaymentDate(QDateTime::currentDateTime());
        payment->setEntry(entry);
        return payment;
    }
    MOEntry *named(const char *subject)
    {
        FetchRequest request(QString::fromLatin1(MOEntry::kEntityName),
                             Predicate::parse(QStringLiteral("subject == %@"), { QString::fromLatin1(subject) }));
        const QList<ManagedObject *> found = context->executeFetchRequest(request);
        return found.size() == 1 ? static_cast<MOEntry *>(found.first()) : nullptr;
    }
    static QStringList subjects(const QList<ManagedObject *> &objects)
    {
        QStringList listed;
        for (ManagedObject *object : objects)
            listed.append(static_cast<MOEntry *>(object)->subject());
        return listed;
    }
    QStringList fetchedHereLogged() const { return m_log->textsHolding(QStringLiteral("fetched here")); }

    std::shared_ptr<RecordingLogger> m_log = std::make_shared<RecordingLogger>();
};

} // namespace

// A filter read in the background while edits wait for their save: the read sees the store alone, and the
// window's unsaved changes are placed into its rows as a change is placed, so the list is the window's own
// fetch for every kind of change, in the list's order, and the read's answer is taken. A change whose reach
// the documents cannot tell (a document deleted: its links are gone until the save) has the list fetched
// here, and says so.
TEST_F(BackgroundFilterFetchTest, FilterReadWithUnsavedChanges_ListsWhatTheWindowFetches_TheChangesPlaced)
{
    const struct {
        const char *name;
        std::function<void()> change;
        qsizetype overdue;
        bool fetchedHere;
    } cases[] = {
        { "nothing unsaved", [] {}, 6, false },
        { "a due date moved ahead: O2 leaves", [&] { dueIn(named("O2"), 5); }, 5, false },
        { "a due date passed: N1 comes", [&] { dueIn(named("N1"), -1); }, 7, false },
        { "a subject edited: O1 moves to the end", [&] { named("O1")->setSubject(QStringLiteral("Z")); }, 6, false },
        { "a new payment in full: O3 leaves", [&] { payInFull(named("O3")); }, 5, false },
        { "a payment deleted: P1 comes",
          [&] { context->deleteObject(named("P1")->payments().first()); }, 7, false },
        { "a new overdue invoice comes first", [&] { sent("A", -3); }, 7, false },
        { "a document deleted: fetched here", [&] { context->deleteObject(named("O4")); }, 5, true },
    };
    const PredicatePtr overdue = Predicate::parse(QStringLiteral("paymentStatus like 'overdue'"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ArrayController list;
        Error error;
        ASSERT_TRUE(list.setFetch(context, QString::fromLatin1(MOEntry::kEntityName), {}, &error))
            << error.toString().toStdString();
        list.setSortDescriptors({ SortDescriptor(QStringLiteral("subject")) });
        BackgroundFilterFetch fetch(list);
        c.change();
        context->processPendingChanges();
        const qsizetype loggedBefore = fetchedHereLogged().size();

        ASSERT_TRUE(fetch.start(overdue, {}, BackgroundFilterFetch::When::Always));
        ASSERT_TRUE(QTest::qWaitFor([&fetch] { return !fetch.isFetching(); }, 20000));
        QList<ManagedObject *> listed;
        for (const QVariant &row : list.arrangedObjects())
            listed.append(ManagedObject::fromVariant(row));
        const QStringList here = subjects(context->executeFetchRequest(list.fetchRequestWithFilter(overdue)));
        EXPECT_EQ(subjects(listed), here);
        EXPECT_EQ(listed.size(), c.overdue) << subjects(listed).join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(fetchedHereLogged().size() - loggedBefore, c.fetchedHere ? 1 : 0);
        EXPECT_EQ(context->hasChanges(), std::string(c.name) != "nothing unsaved");

        // The list follows the next edit as it follows any.
        if (!listed.isEmpty()) {
            dueIn(static_cast<MOEntry *>(listed.first()), 30);
            context->processPendingChanges();
            EXPECT_EQ(list.arrangedObjects().size(), c.overdue - 1);
        }
        context->rollback();
        settle();
    }
}
