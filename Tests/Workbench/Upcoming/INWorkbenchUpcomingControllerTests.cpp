#include "Workbench/Catalog/PanesWindowFixture.h"

#include "Additions/DateAdditions.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Controllers/INEntryRecurringController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/INPersistentDocument.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Upcoming/INBadgeController.h"
#include "Workbench/Upcoming/INBadgePresenter.h"
#include "Workbench/Upcoming/INUpcomingGeneralViewController.h"
#include "Workbench/Upcoming/INWorkbenchUpcomingController.h"

#include <QDir>
#include <QLocale>
#include <QMainWindow>
#include <QTest>

#include <functional>
#include <utility>

namespace {

using namespace WorkbenchWindowTest;

class RecordingBadge : public INBadgePresenter
{
public:
    void setBadgeCount(qint64 count) override { counts.append(count); }
    QList<qint64> counts;
};

class INWorkbenchUpcomingControllerTest : public PanesWindowFixture
{
protected:
    // A monthly recurring invoice dated `entryDate`: its next document is due a month later.
    static MOEntry *recurring(ManagedObjectContext &context, const char *subject, const QDateTime &entryDate)
    {
        MOEntry *entry = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        entry->setSubject(QString::fromLatin1(subject));
        entry->setEntryDate(entryDate);
        entry->setRecurringMode(INEntryRecurringController::kMonthly);
        entry->setRecurringPeriod(1);
        return entry;
    }
    // A sent invoice of 100 due on `dueDate`.
    static MOEntry *sentInvoice(ManagedObjectContext &context, const QDateTime &dueDate)
    {
        MOEntry *entry = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        MOLineItem *line = INEntryLineItemController(context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, entry);
        line->setQuantity1(Decimal(1));
        line->setPrice(Decimal(100));
        entry->setEntryDate(dueDate.addDays(-30));
        entry->setSentDate(dueDate.addDays(-30));
        entry->setDueDate(dueDate);
        return entry;
    }
    static QDateTime daysFromNow(int days) { return QDateTime::currentDateTime().addDays(days); }
    static void payInFull(MOEntry *invoice)
    {
        auto *payment = invoice->managedObjectContext()->insertNewObject<MOPayment>(QStringLiteral("Payment"));
        payment->setAmount(invoice->gross());
        payment->setPaymentDate(QDateTime::currentDateTime());
        payment->setEntry(invoice);
    }
    // Two databases open side by side, "North" and "South", from the files at northPath and southPath.
    std::pair<INWorkbench *, INWorkbench *> openNorthAndSouth()
    {
        northPath = copyNewDatabase(QStringLiteral("North"));
        southPath = copyNewDatabase(QStringLiteral("South"));
        return { open(northPath), open(southPath) };
    }
    // Waits for the badge's counts taken on another thread.
    static void waitForCounts(const INBadgeController &badge)
    {
        if (!QTest::qWaitFor([&badge] { return !badge.isCounting(); }, 10000))
            ADD_FAILURE() << "the badge's count never came back";
    }

    QString northPath;
    QString southPath;
};

// "Next 2 months" holds a series whose next date has passed and one due in 7 weeks, not one in 3 months;
// every filter starts at 1970.
TEST_F(INWorkbenchUpcomingControllerTest, Filters_IncludePassedDates_AndEndMonthsAhead)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    const QDateTime now = QDateTime::currentDateTime();
    MOEntry *passed = recurring(context, "Passed", now.addMonths(-3));
    MOEntry *soon = recurring(context, "Soon", now.addDays(49).addMonths(-1));
    MOEntry *later = recurring(context, "Later", now.addMonths(2).addDays(1));
    const INWorkbenchContentController::FilterGroups groups = INWorkbenchUpcomingController::filterGroups(now);
    ASSERT_EQ(groups.size(), 1);
    ASSERT_EQ(groups.first().size(), 5);
    QStringList titles;
    for (const auto &filter : groups.first())
        titles.append(filter.title);
    EXPECT_EQ(titles, (QStringList { "Next 2 months", "Next 3 months", "Next 6 months", "Next 12 months", "Next 24 months" }));
    const PredicatePtr twoMonths = groups.first().first().predicate;
    EXPECT_TRUE(twoMonths->evaluate(passed));
    EXPECT_TRUE(twoMonths->evaluate(soon));
    EXPECT_FALSE(twoMonths->evaluate(later));
    EXPECT_TRUE(groups.first().at(2).predicate->evaluate(later));

    // The pane lists the series of the node and makes the next document from the overview.
    settle();
    workbench->selectSidebarNodeWithIdentifier(QStringLiteral("INSidebarUpcoming"));
    settle();
    auto *pane = dynamic_cast<INWorkbenchUpcomingController *>(workbench->currentContentController());
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->arrayController()->count(), 3);
    EXPECT_EQ(pane->sortDescriptors().first().keyPath(), QStringLiteral("upcomingInstantiationDate"));
    pane->selectObject(KeyValue::fromObject(passed));
    settle();
    MOEntry *next = pane->overviewController()->createUpcomingEntry();
    settle();
    ASSERT_TRUE(next);
    EXPECT_NE(next, passed);
    auto *documents = dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
    ASSERT_TRUE(documents);
    ASSERT_EQ(documents->selectedObjects().size(), 1);
    EXPECT_EQ(KeyValue::object(documents->selectedObjects().first()), next);
}

// The badge adds the overdue sent invoices of every open database, follows a database closing and a
// payment settling an invoice; an invoice due today is not overdue, and a database without the type
// "Invoice" adds nothing.
TEST_F(INWorkbenchUpcomingControllerTest, Badge_CountsOverdueSentInvoicesOfOpenDatabases)
{
    RecordingBadge badge;
    INBadgeController controller(m_controller, m_center, NotificationCenter::defaultCenter(), badge);
    EXPECT_EQ(controller.count(), 0);

    const auto [north, south] = openNorthAndSouth();
    ASSERT_TRUE(north && south);
    ManagedObjectContext &northContext = *north->managedObjectContext();
    QList<MOEntry *> northInvoices;
    for (int i = 0; i < 2; ++i)
        northInvoices.append(sentInvoice(northContext, daysFromNow(-1 - i)));
    sentInvoice(northContext, DateAdditions::midnight(QDateTime::currentDateTime()));
    for (int i = 0; i < 3; ++i)
        sentInvoice(*south->managedObjectContext(), daysFromNow(-5));
    settle();
    EXPECT_EQ(INBadgeController::overdueInvoiceCount(northContext, QDateTime::currentDateTime()), 2);
    controller.refreshBadgeLabel();
    waitForCounts(controller);
    EXPECT_EQ(controller.count(), 5);
    EXPECT_EQ(badge.counts.last(), 5);

    ASSERT_TRUE(m_documents->closeDocumentAtPath(southPath));
    settle();
    waitForCounts(controller);
    EXPECT_EQ(controller.count(), 2);

    for (MOEntry *invoice : northInvoices) {
        payInFull(invoice);
        settle();
    }
    waitForCounts(controller);
    EXPECT_EQ(controller.count(), 0);
    EXPECT_EQ(badge.counts.last(), 0);

    sentInvoice(northContext, daysFromNow(-3));
    MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), northContext)->setTypeName(QStringLiteral("Bill"));
    settle();
    EXPECT_EQ(INBadgeController::overdueInvoiceCount(northContext, QDateTime::currentDateTime()), 0);
}

// A database is counted on another thread: the count asked for comes back through the event loop, the last
// one standing meanwhile. A database closed while it is counted adds nothing.
// While a change waits for its save (a payment edited), the store still counts on another thread: the
// invoices the unsaved changes reach are judged in the window's context, the others counted in the store,
// which gives the window's own count for every kind of change, a document deleted too (what its links
// reached is told by them as saved).
TEST_F(INWorkbenchUpcomingControllerTest, Badge_WithUnsavedChanges_CountsInTheStore_JudgingWhatTheyReachHere)
{
    RecordingBadge badge;
    INBadgeController controller(m_controller, m_center, NotificationCenter::defaultCenter(), badge);
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    QList<MOEntry *> overdue;
    for (int i = 0; i < 5; ++i)
        overdue.append(sentInvoice(context, daysFromNow(-2 - i)));
    MOEntry *paid = sentInvoice(context, daysFromNow(-3));
    payInFull(paid);
    // Overdue, but cancelled by a credit note of its whole amount.
    MOEntry *credited = sentInvoice(context, daysFromNow(-4));
    MOEntry *creditNote = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("CreditNote"));
    MOLineItem *line = INEntryLineItemController(context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, creditNote);
    line->setQuantity1(Decimal(1));
    line->setPrice(Decimal(100));
    creditNote->setSentDate(daysFromNow(-4));
    credited->addDestinationEntry(creditNote);
    ASSERT_TRUE(context.save());
    settle();
    controller.refreshBadgeLabel();
    waitForCounts(controller);
    ASSERT_EQ(controller.count(), 5);

    const struct {
        const char *name;
        std::function<void()> change;
        qint64 count;
        bool inStore;
    } cases[] = {
        { "a payment in full", [&] { payInFull(overdue[0]); }, 4, true },
        { "the payment of a paid invoice deleted", [&] { context.deleteObject(paid->payments().first()); }, 5, true },
        { "a new overdue invoice", [&] { sentInvoice(context, daysFromNow(-9)); }, 6, true },
        { "a due date moved ahead", [&] { overdue[1]->setDueDate(daysFromNow(5)); }, 5, true },
        { "an overdue invoice deleted", [&] { context.deleteObject(overdue[2]); }, 4, true },
        { "a credit note deleted: its invoice is overdue again", [&] { context.deleteObject(creditNote); }, 5, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        context.processPendingChanges();
        ASSERT_TRUE(context.hasChanges());
        const qint64 here = INBadgeController::overdueInvoiceCount(context, QDateTime::currentDateTime());
        EXPECT_EQ(here, c.count);
        controller.refreshBadgeLabel();
        EXPECT_EQ(controller.isCounting(), c.inStore);
        waitForCounts(controller);
        EXPECT_EQ(controller.count(), here);
        // Saved, the store counts it alike.
        ASSERT_TRUE(context.save());
        settle();
        controller.refreshBadgeLabel();
        waitForCounts(controller);
        EXPECT_EQ(controller.count(), c.count);
    }
}

TEST_F(INWorkbenchUpcomingControllerTest, Badge_CountsASavedDatabaseOnAnotherThread)
{
    RecordingBadge badge;
    INBadgeController controller(m_controller, m_center, NotificationCenter::defaultCenter(), badge);
    const auto [north, south] = openNorthAndSouth();
    ASSERT_TRUE(north && south);
    ManagedObjectContext &northContext = *north->managedObjectContext();
    ManagedObjectContext &southContext = *south->managedObjectContext();
    for (int i = 0; i < 2; ++i)
        sentInvoice(northContext, daysFromNow(-1 - i));
    for (int i = 0; i < 3; ++i)
        sentInvoice(southContext, daysFromNow(-4));
    ASSERT_TRUE(northContext.save());
    ASSERT_TRUE(southContext.save());
    settle();
    controller.refreshBadgeLabel();
    waitForCounts(controller);
    ASSERT_EQ(controller.count(), 5);

    sentInvoice(northContext, daysFromNow(-6));
    ASSERT_TRUE(northContext.save());
    controller.refreshBadgeLabel();
    EXPECT_TRUE(controller.isCounting());
    EXPECT_EQ(controller.count(), 5);
    waitForCounts(controller);
    EXPECT_EQ(controller.count(), 6);
    EXPECT_EQ(badge.counts.last(), 6);

    // Unsaved: the store counts what it holds there, and the new invoice is judged here.
    sentInvoice(southContext, daysFromNow(-2));
    southContext.processPendingChanges();
    ASSERT_TRUE(southContext.hasChanges());
    controller.refreshBadgeLabel();
    EXPECT_TRUE(controller.isCounting());
    waitForCounts(controller);
    EXPECT_EQ(controller.count(), 7);
    ASSERT_TRUE(southContext.save());

    controller.refreshBadgeLabel();
    ASSERT_TRUE(controller.isCounting());
    ASSERT_TRUE(m_documents->closeDocumentAtPath(southPath));
    waitForCounts(controller);
    settle();
    EXPECT_EQ(controller.count(), 3);
    EXPECT_EQ(badge.counts.last(), 3);
}

TEST_F(INWorkbenchUpcomingControllerTest, LauncherTitle_NamesTheCountOnlyWhenThereIsOne)
{
    EXPECT_EQ(INLauncherBadgePresenter::displayNameForCount(QStringLiteral("Ambrel"), 0), QString());
    EXPECT_EQ(INLauncherBadgePresenter::displayNameForCount(QStringLiteral("Ambrel"), 3), QStringLiteral("Ambrel (3 overdue)"));
    // A count in the locale's grouping, as every count shown.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const QString many = INLauncherBadgePresenter::displayNameForCount(QStringLiteral("Ambrel"), 12345);
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(many, QStringLiteral("Ambrel (12,345 overdue)"));
}

// By keys alone: F6 from the list of series reaches the series' pages (Overview with its buttons,
// Reference), and Tab reaches every control of each.
TEST_F(INWorkbenchUpcomingControllerTest, ByKeyboard_EveryControlOfTheSeriesPagesIsReached)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *series = recurring(context, "Web hosting", daysFromNow(-3));
    QMainWindow *window = workbench->window();
    window->resize(1180, 760);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    workbench->selectSidebarNodeWithIdentifier(QStringLiteral("INSidebarUpcoming"));
    settle();
    auto *pane = dynamic_cast<INWorkbenchUpcomingController *>(workbench->currentContentController());
    ASSERT_TRUE(pane);
    pane->selectObject(KeyValue::fromObject(series));
    settle();
    const QStringList misses = keyboardWalkMisses(workbench, pane);
    EXPECT_TRUE(misses.isEmpty()) << misses.join(u'\n').toStdString();
}

// With AMBREL_SCREENSHOT_DIR set: the upcoming pane over three series, one of them selected, in a 1180×760
// window, saved there to be looked at.
TEST_F(INWorkbenchUpcomingControllerTest, Screenshot_UpcomingPane)
{
    const QString folder = WorkbenchTest::screenshotFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "AMBREL_SCREENSHOT_DIR not set";
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOClient *client = WorkbenchTest::companyClient(context, QStringLiteral("Hartmann Property Management"));
    MOEntry *selected = nullptr;
    for (const auto &[subject, daysAgo] : { std::pair { "Monthly maintenance, Main Street 12", 20 },
                                            { "Cleaning of the stairwell", 45 }, { "Web hosting", 3 } }) {
        MOEntry *entry = recurring(context, subject, daysFromNow(-daysAgo));
        entry->setClient(client);
        selected = selected ? selected : entry;
    }
    QMainWindow *window = workbench->window();
    window->resize(1180, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    workbench->selectSidebarNodeWithIdentifier(QStringLiteral("INSidebarUpcoming"));
    settle();
    auto *pane = dynamic_cast<INWorkbenchUpcomingController *>(workbench->currentContentController());
    ASSERT_TRUE(pane);
    pane->selectObject(KeyValue::fromObject(selected));
    settle();
    window->grab().save(QDir(folder).filePath(QStringLiteral("UpcomingPane.png")));
}

} // namespace
