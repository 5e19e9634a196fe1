#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Platform/Predicates/Predicate.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Workbench/Sidebar/INSidebarArchiveSection.h"
#include "Workbench/Sidebar/INSidebarCounter.h"
#include "Workbench/Sidebar/INSidebarOutlineView.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Sidebar/INSidebarTreeModel.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <optional>

using namespace WorkbenchWindowTest;

namespace {

class INWorkbenchSidebarTest : public WorkbenchWindowFixture
{
protected:
    static INWorkbenchSidebarViewController *sidebar(INWorkbench *workbench) { return workbench->sidebarViewController(); }
    static INSidebarItem *node(INWorkbench *workbench, const QString &identifier)
    {
        return sidebar(workbench)->content()->itemForIdentifier(identifier);
    }
    static QStringList titles(const INSidebarItem *parent)
    {
        QStringList found;
        for (const INSidebarItem *child : parent->children())
            found.append(child->title());
        return found;
    }
    static QStringList identifiers(const INSidebarItem *parent)
    {
        QStringList found;
        for (const INSidebarItem *child : parent->children())
            found.append(child->identifier());
        return found;
    }
    static QDateTime at(int year, int month, int day, int hour = 0)
    {
        return QDateTime(QDate(year, month, day), QTime(hour, 0));
    }
    // A new database with a document sent in March 2014 and one in April, saved.
    INWorkbench *openWithMarchAndApril()
    {
        INWorkbench *workbench = openNew();
        if (!workbench)
            return nullptr;
        makeEntry(workbench, "RE-1", at(2014, 3, 15), at(2014, 3, 16));
        makeEntry(workbench, "RE-2", at(2014, 4, 1), at(2014, 4, 2));
        EXPECT_TRUE(save(workbench));
        settle();
        return workbench;
    }
};

const QStringList kGeneralNodes{ "INSidebarClients", "INSidebarProjects", "INSidebarDrafts", "INSidebarUpcoming",
                                 "INSidebarLayouts", "INSidebarReports", "INSidebarSettings" };

} // namespace

TEST_F(INWorkbenchSidebarTest, ANewDatabase_ShowsTheSixSectionsInOrderAllOpen_AndOpensTheFirstNodeWithAPane)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    INSidebarRootItem *root = sidebar(workbench)->content();
    EXPECT_EQ(identifiers(root),
              (QStringList{ "general", "documents", "sent", "smartfolders", "catalog", "smartcatalogs" }));
    EXPECT_EQ(titles(root), (QStringList{ "GENERAL", "DOCUMENTS", "SENT", "SMART FOLDERS", "INVENTORY", "SMART CATALOG" }));
    EXPECT_EQ(identifiers(node(workbench, "general")), kGeneralNodes);
    EXPECT_EQ(titles(node(workbench, "general")),
              (QStringList{ "Contacts", "Projects", "Drafts", "Upcoming", "Layouts", "Reports", "Settings" }));
    EXPECT_FALSE(node(workbench, "documents")->children().isEmpty());

    // Contacts come first, but have no pane yet: the first node that has one opens, so the window never
    // shows an empty list.
    ASSERT_NE(sidebar(workbench)->selectedItem(), nullptr);
    EXPECT_EQ(sidebar(workbench)->selectedItem()->identifier(), QStringLiteral("INSidebarDrafts"));
    ASSERT_NE(workbench->currentContentController(), nullptr);
    EXPECT_EQ(workbench->currentContentController()->controllerKey(), QString::fromLatin1(INWorkbench::kEntryControllerKey));
    INSidebarTreeModel *model = sidebar(workbench)->treeModel();
    for (INSidebarItem *section : root->children()) {
        if (!section->children().isEmpty()) {
            EXPECT_TRUE(sidebar(workbench)->outlineView()->isExpanded(model->indexForItem(section)))
                << section->identifier().toStdString();
        }
        EXPECT_FALSE(model->flags(model->indexForItem(section)) & Qt::ItemIsSelectable);
    }
}

TEST_F(INWorkbenchSidebarTest, DraggingLayoutsAboveContacts_IsTheOrderTheDatabaseOpensWithNextTime)
{
    const QString path = copyNewDatabase();
    INWorkbench *workbench = open(path);
    ASSERT_TRUE(workbench);
    INSidebarTreeModel *model = sidebar(workbench)->treeModel();
    const QModelIndex general = model->indexForItem(node(workbench, "general"));
    std::unique_ptr<QMimeData> drag(model->mimeData({ model->indexForItem(node(workbench, "INSidebarLayouts")) }));
    ASSERT_TRUE(model->canDropMimeData(drag.get(), Qt::MoveAction, 0, 0, general));
    // The node moves in the tree itself (the outline is not to remove a dragged row).
    model->dropMimeData(drag.get(), Qt::MoveAction, 0, 0, general);
    const QStringList dragged{ "INSidebarLayouts", "INSidebarClients", "INSidebarProjects", "INSidebarDrafts",
                               "INSidebarUpcoming", "INSidebarReports", "INSidebarSettings" };
    EXPECT_EQ(identifiers(node(workbench, "general")), dragged);

    // A node cannot leave its parent: Layouts dropped among the sections is refused.
    std::unique_ptr<QMimeData> stray(model->mimeData({ model->indexForItem(node(workbench, "INSidebarLayouts")) }));
    EXPECT_FALSE(model->canDropMimeData(stray.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();

    INWorkbench *again = open(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(identifiers(node(again, "general")), dragged);
}

TEST_F(INWorkbenchSidebarTest, WithAPaneShownNodesAlone_CanBeSelected)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    INSidebarTreeModel *model = sidebar(workbench)->treeModel();
    // The documents pane is the only one the application has.
    const QStringList withPane{ "INSidebarDrafts" };
    for (const QString &identifier : kGeneralNodes) {
        SCOPED_TRACE(identifier.toStdString());
        const Qt::ItemFlags flags = model->flags(model->indexForItem(node(workbench, identifier)));
        EXPECT_EQ(bool(flags & Qt::ItemIsSelectable), withPane.contains(identifier));
        EXPECT_EQ(bool(flags & Qt::ItemIsEnabled), withPane.contains(identifier)) << "dimmed without a pane";
    }
    for (INSidebarItem *type : node(workbench, "documents")->children())
        EXPECT_TRUE(model->flags(model->indexForItem(type)) & Qt::ItemIsSelectable);
}

// What the sidebar selects is what the workbench shows: a node without a pane, clicked or selected by its
// identifier, leaves the pane shown and its node selected.
TEST_F(INWorkbenchSidebarTest, ANodeWithoutAPane_ClickedOrSelected_LeavesThePaneShownAndItsNode)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    INSidebarItem *drafts = node(workbench, "INSidebarDrafts");
    sidebar(workbench)->selectNode(drafts);
    settle();
    INWorkbenchContentController *shown = workbench->currentContentController();
    ASSERT_TRUE(shown);
    ASSERT_EQ(sidebar(workbench)->selectedItem(), drafts);

    INSidebarOutlineView *outline = sidebar(workbench)->outlineView();
    outline->window()->show();
    INSidebarTreeModel *model = sidebar(workbench)->treeModel();
    for (const char *identifier : { "INSidebarClients", "INSidebarProjects", "INSidebarSettings" }) {
        SCOPED_TRACE(identifier);
        const QRect row = outline->visualRect(model->indexForItem(node(workbench, identifier)));
        ASSERT_FALSE(row.isEmpty());
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, row.center());
        sidebar(workbench)->selectNodeWithIdentifier(identifier);
        settle();
        EXPECT_EQ(sidebar(workbench)->selectedItem(), drafts);
        EXPECT_EQ(workbench->currentContentController(), shown);
    }
    // Saves a picture of the window when screenshots are asked for (AMBREL_SCREENSHOT_DIR).
    if (const QString folder = WorkbenchTest::screenshotFolder(); !folder.isEmpty()) {
        workbench->window()->resize(1180, 720);
        QTest::qWait(2 * INWorkbenchSidebarViewController::kCountRefreshDelayMilliseconds);
        EXPECT_TRUE(QTest::qWaitFor([workbench] { return sidebar(workbench)->countsAreCurrent(); }, 20000));
        settle();
        workbench->window()->grab().save(QDir(folder).filePath(QStringLiteral("SidebarNodesWithoutAPane.png")));
    }

    // Once the application has the pane, the same click selects the node and shows its pane.
    const StandInPane contacts(INWorkbench::kClientControllerKey);
    const QRect row = outline->visualRect(model->indexForItem(node(workbench, "INSidebarClients")));
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, row.center());
    settle();
    EXPECT_EQ(sidebar(workbench)->selectedItem(), node(workbench, "INSidebarClients"));
    ASSERT_TRUE(workbench->currentContentController());
    EXPECT_EQ(workbench->currentContentController()->controllerKey(), QString::fromLatin1(INWorkbench::kClientControllerKey));
}

TEST_F(INWorkbenchSidebarTest, DraggingADocumentType_GivesEveryTypeOfTheSectionItsPosition)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    INSidebarItem *documents = node(workbench, "documents");
    ASSERT_GE(documents->children().size(), 3);
    INSidebarItem *last = documents->children().last();
    const QVariant moved = last->representedObject();
    ASSERT_TRUE(documents->moveChild(last, 0));
    settle();
    const QList<INSidebarItem *> children = documents->children();
    EXPECT_EQ(children.first()->representedObject(), moved);
    for (qsizetype position = 0; position < children.size(); ++position) {
        auto *type = dynamic_cast<MOEntryType *>(KeyValue::object(children.at(position)->representedObject()));
        ASSERT_TRUE(type);
        EXPECT_EQ(type->sidebarOrder(), position);
    }
    // The month nodes of sent documents are not dragged.
    makeEntry(workbench, "RE-1", at(2014, 3, 15), at(2014, 3, 20));
    ASSERT_TRUE(save(workbench));
    ASSERT_TRUE(node(workbench, "2014_3"));
    EXPECT_FALSE(node(workbench, "2014_3")->reordersByDragging());
    EXPECT_FALSE(node(workbench, "2014")->reordersByDragging());
}

TEST_F(INWorkbenchSidebarTest, SentDocuments_AreListedByYearAndMonth_AndTheNodesFollowTheData)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    MOEntry *march = makeEntry(workbench, "RE-1", at(2014, 3, 15, 10), at(2014, 3, 16));
    makeEntry(workbench, "RE-2", at(2014, 4, 1), at(2014, 4, 2)); // at the first instant of April
    makeEntry(workbench, "RE-3", at(2015, 1, 5), at(2015, 1, 6));
    makeEntry(workbench, "RE-4", at(2015, 2, 5)); // a draft: under no year
    ASSERT_TRUE(save(workbench));

    INSidebarItem *sent = node(workbench, "sent");
    EXPECT_EQ(identifiers(sent), (QStringList{ "2014", "2015" }));
    EXPECT_EQ(titles(sent), (QStringList{ "2014", "2015" }));
    EXPECT_EQ(identifiers(node(workbench, "2014")), (QStringList{ "2014_3", "2014_4" }));
    EXPECT_EQ(identifiers(node(workbench, "2015")), (QStringList{ "2015_1" }));
    EXPECT_EQ(node(workbench, "2014")->representedObject().toInt(), 2014);
    EXPECT_EQ(node(workbench, "2014_3")->representedObject().toInt(), 3);
    EXPECT_EQ(node(workbench, "2014_3")->title(), QLocale().standaloneMonthName(3));

    // A month's list: from its first instant up to the next month's, so a document dated at the first
    // instant of April is listed under April alone.
    const auto count = [workbench](const QString &identifier) {
        return sidebar(workbench)->countForItem(node(workbench, identifier)).value_or(-1);
    };
    EXPECT_EQ(count("2014_3"), 1);
    EXPECT_EQ(count("2014_4"), 1);
    EXPECT_EQ(count("2014"), 2);

    // The month whose documents are gone leaves, and so does an empty year.
    workbench->managedObjectContext()->deleteObject(march);
    ASSERT_TRUE(save(workbench));
    EXPECT_EQ(identifiers(node(workbench, "2014")), (QStringList{ "2014_4" }));
    const QList<ManagedObject *> april = workbench->managedObjectContext()->executeFetchRequest(
        FetchRequest(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("nr == \"RE-2\""))));
    ASSERT_EQ(april.size(), 1);
    dynamic_cast<MOEntry *>(april.first())->setSentDate({});
    ASSERT_TRUE(save(workbench));
    EXPECT_EQ(identifiers(node(workbench, "sent")), (QStringList{ "2015" }));
}

// The months are read a step of the date index at a time; they are exactly those of the sent documents'
// dates, read one by one, across empty months, a year's end, documents without a date and unsaved changes.
TEST_F(INWorkbenchSidebarTest, SentMonths_AreThoseOfEverySentDocumentsDate_SavedOrNot)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext *context = workbench->managedObjectContext();
    makeEntry(workbench, "RE-1", at(2013, 12, 31, 23), at(2014, 1, 2)); // the last hour of a year
    makeEntry(workbench, "RE-2", at(2014, 1, 1), at(2014, 1, 2)); // the first instant of the next
    MOEntry *june = makeEntry(workbench, "RE-3", at(2014, 6, 30, 23), at(2014, 7, 1)); // after empty months
    makeEntry(workbench, "RE-4", at(2014, 3, 5)); // a draft
    makeEntry(workbench, "RE-5", QDateTime(), at(2014, 4, 1)); // sent, without a date
    makeEntry(workbench, "RE-6", at(2016, 7, 1), at(2016, 7, 1)); // after an empty year
    ASSERT_TRUE(save(workbench));

    auto *section = dynamic_cast<INSidebarArchiveSection *>(node(workbench, "sent"));
    ASSERT_TRUE(section);
    const auto everySentMonth = [context] {
        QList<std::pair<int, int>> months;
        for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QStringLiteral("Entry")))) {
            const auto *entry = dynamic_cast<MOEntry *>(object);
            const QDate date = entry->entryDate().date();
            if (entry->sentDate().isValid() && date.isValid())
                months.append({ date.year(), date.month() });
        }
        std::sort(months.begin(), months.end());
        months.erase(std::unique(months.begin(), months.end()), months.end());
        return months;
    };
    struct Step
    {
        const char *change;
        std::function<void()> make;
        QList<std::pair<int, int>> months;
    };
    const QList<Step> steps {
        { "saved", [] {}, { { 2013, 12 }, { 2014, 1 }, { 2014, 6 }, { 2016, 7 } } },
        { "an unsaved document, sent, in an empty year",
          [workbench] { makeEntry(workbench, "RE-7", at(2015, 2, 28, 23), at(2015, 3, 1)); },
          { { 2013, 12 }, { 2014, 1 }, { 2014, 6 }, { 2015, 2 }, { 2016, 7 } } },
        { "a month's only document deleted, unsaved",
          [context, june] { context->deleteObject(june); },
          { { 2013, 12 }, { 2014, 1 }, { 2015, 2 }, { 2016, 7 } } },
        { "the oldest document's date taken away, unsaved",
          [context] {
              const QList<ManagedObject *> found = context->executeFetchRequest(
                  FetchRequest(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("nr == \"RE-1\""))));
              dynamic_cast<MOEntry *>(found.value(0))->setEntryDate({});
          },
          { { 2014, 1 }, { 2015, 2 }, { 2016, 7 } } },
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        EXPECT_EQ(section->fetchMonths(), step.months);
        EXPECT_EQ(section->fetchMonths(), everySentMonth());
    }
    ASSERT_TRUE(save(workbench));
    EXPECT_EQ(identifiers(node(workbench, "sent")), (QStringList { "2014", "2015", "2016" }));
    EXPECT_EQ(identifiers(node(workbench, "2014")), (QStringList { "2014_1" }));
    EXPECT_EQ(identifiers(node(workbench, "2015")), (QStringList { "2015_2" }));
}

// An opening window reads its months on another thread and shows them a moment later, the same months,
// opened as the user left them; a window closed on a month opens on it; changes are followed at once.
TEST_F(INWorkbenchSidebarTest, AnOpeningWindowsMonths_ComeFromAnotherThread_AsTheyWouldAtOnce)
{
    const QString path = copyNewDatabase();
    const auto openUnsettled = [this, &path]() -> INWorkbench * {
        Error error;
        INWorkbench *opened = m_documents->openDocument(path, nullptr, &error);
        EXPECT_TRUE(opened) << error.toString().toStdString();
        return opened;
    };
    const auto archive = [](INWorkbench *workbench) { return dynamic_cast<INSidebarArchiveSection *>(node(workbench, "sent")); };
    const auto waitForMonths = [&archive](INWorkbench *workbench) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !archive(workbench)->isReadingMonths(); }, 20000));
    };
    const auto isExpanded = [](INWorkbench *workbench, const char *identifier) {
        return sidebar(workbench)->outlineView()->isExpanded(sidebar(workbench)->treeModel()->indexForItem(node(workbench, identifier)));
    };

    // An empty store: read there, no months.
    INWorkbench *workbench = openUnsettled();
    ASSERT_TRUE(workbench);
    ASSERT_TRUE(archive(workbench));
    EXPECT_TRUE(archive(workbench)->isReadingMonths());
    waitForMonths(workbench);
    EXPECT_TRUE(node(workbench, "sent")->children().isEmpty());
    waitForPane(workbench);

    // Documents in several years and months; 2014 left open, 2016 closed.
    makeEntry(workbench, "RE-1", at(2013, 12, 31, 23), at(2014, 1, 2));
    makeEntry(workbench, "RE-2", at(2014, 1, 1), at(2014, 1, 2));
    makeEntry(workbench, "RE-3", at(2014, 6, 30, 23), at(2014, 7, 1));
    makeEntry(workbench, "RE-4", at(2014, 3, 5)); // a draft
    makeEntry(workbench, "RE-5", at(2016, 7, 1), at(2016, 7, 1));
    ASSERT_TRUE(save(workbench));
    settle();
    const QList<std::pair<int, int>> months { { 2013, 12 }, { 2014, 1 }, { 2014, 6 }, { 2016, 7 } };
    ASSERT_EQ(archive(workbench)->fetchMonths(), months);
    INSidebarOutlineView *outline = sidebar(workbench)->outlineView();
    outline->setExpanded(sidebar(workbench)->treeModel()->indexForItem(node(workbench, "2014")), true);
    outline->setExpanded(sidebar(workbench)->treeModel()->indexForItem(node(workbench, "2016")), false);
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();

    // Opened again: no month at first, then the same ones, opened as left.
    workbench = openUnsettled();
    ASSERT_TRUE(workbench);
    EXPECT_TRUE(archive(workbench)->isReadingMonths());
    EXPECT_TRUE(node(workbench, "sent")->children().isEmpty());
    waitForMonths(workbench);
    EXPECT_EQ(identifiers(node(workbench, "sent")), (QStringList { "2013", "2014", "2016" }));
    EXPECT_EQ(identifiers(node(workbench, "2014")), (QStringList { "2014_1", "2014_6" }));
    EXPECT_EQ(archive(workbench)->fetchMonths(), months);
    EXPECT_TRUE(isExpanded(workbench, "2014"));
    EXPECT_FALSE(isExpanded(workbench, "2016"));
    waitForPane(workbench);

    // A document in a new month: its node comes at once, unsaved and saved.
    makeEntry(workbench, "RE-6", at(2015, 2, 28, 23), at(2015, 3, 1));
    settle();
    EXPECT_FALSE(archive(workbench)->isReadingMonths());
    EXPECT_EQ(identifiers(node(workbench, "2015")), QStringList { "2015_2" });
    ASSERT_TRUE(save(workbench));
    settle();
    EXPECT_EQ(identifiers(node(workbench, "sent")), (QStringList { "2013", "2014", "2015", "2016" }));

    // Closed on a month: it opens on that month and shows its documents.
    sidebar(workbench)->selectNode(node(workbench, "2014_6"));
    settle();
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();
    workbench = openUnsettled();
    ASSERT_TRUE(workbench);
    ASSERT_TRUE(sidebar(workbench)->selectedItem());
    EXPECT_EQ(sidebar(workbench)->selectedItem()->identifier(), QStringLiteral("2014_6"));
    INWorkbenchContentController *pane = waitForPane(workbench);
    ASSERT_TRUE(pane);
    EXPECT_EQ(columnTexts(pane, QStringLiteral("nr")), QStringList { QStringLiteral("RE-3") });
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();
}

// The counts the outline shows are taken on another thread: a node keeps the count it had until the new
// one is in, and a node that leaves the tree while its count is being taken is not reached by it.
TEST_F(INWorkbenchSidebarTest, Counts_AreTakenOffTheMainThread_KeepingTheOldUntilTheNewAreIn)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    MOEntry *march = makeEntry(workbench, "RE-1", at(2014, 3, 15), at(2014, 3, 16));
    makeEntry(workbench, "RE-2", at(2014, 4, 1), at(2014, 4, 2));
    makeEntry(workbench, "RE-3", at(2014, 4, 8), at(2014, 4, 9));
    ASSERT_TRUE(save(workbench));
    INSidebarTreeModel *model = sidebar(workbench)->treeModel();
    const auto shown = [&](const char *identifier) {
        const INSidebarItem *item = node(workbench, identifier);
        return item ? model->indexForItem(item).data(INSidebarTreeModel::CountRole) : QVariant(QStringLiteral("gone"));
    };
    const auto waitForCounts = [&] { EXPECT_TRUE(QTest::qWaitFor([workbench] { return sidebar(workbench)->countsAreCurrent(); }, 20000)); };
    // The outline asks as it paints; the answers come on a later turn of the event loop.
    for (const char *identifier : { "2014", "2014_3", "2014_4" })
        shown(identifier);
    waitForCounts();
    EXPECT_EQ(shown("2014"), QVariant(qint64(3)));
    EXPECT_EQ(shown("2014_3"), QVariant(qint64(1)));
    EXPECT_EQ(shown("2014_4"), QVariant(qint64(2)));

    // Every count asked again, then March's only document deleted before the counts are in: its node
    // leaves, the year keeps showing 3 until its new count is in.
    model->invalidateCounts();
    EXPECT_EQ(shown("2014"), QVariant(qint64(3)));
    EXPECT_GT(model->countsAwaited(), 0);
    EXPECT_FALSE(sidebar(workbench)->countsAreCurrent());
    workbench->managedObjectContext()->deleteObject(march);
    ASSERT_TRUE(save(workbench));
    EXPECT_EQ(shown("2014_3"), QVariant(QStringLiteral("gone")));
    waitForCounts();
    EXPECT_EQ(shown("2014"), QVariant(qint64(2)));
    EXPECT_EQ(shown("2014_4"), QVariant(qint64(2)));
    EXPECT_EQ(sidebar(workbench)->countForItem(node(workbench, "2014")), 2);
}

// Each count is handed back as it is taken, in the order asked, not once the whole round is counted: the
// counter is still counting when it hands back all but the last.
TEST_F(INWorkbenchSidebarTest, Counter_HandsBackEachCountAsItIsTaken_InTheOrderAsked)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    makeEntry(workbench, "RE-1", at(2014, 3, 15), at(2014, 3, 16));
    makeEntry(workbench, "RE-2", at(2014, 4, 1), at(2014, 4, 2));
    makeEntry(workbench, "AN-3", at(2014, 4, 8), at(2014, 4, 9));
    ASSERT_TRUE(save(workbench));
    struct Handed
    {
        const void *node;
        std::optional<qsizetype> count;
        bool stillCounting;
    };
    QList<Handed> handed;
    INSidebarCounter *counter = nullptr;
    INSidebarCounter counting([&handed, &counter](const INSidebarCounter::Wanted &wanted, std::optional<qsizetype> count) {
        handed.append({ wanted.node, count, counter->isCounting() });
    });
    counter = &counting;
    const int all = 0, re = 1, april = 2;
    counting.start(*workbench->managedObjectContext(),
                   { { &all, 1, QStringLiteral("Entry"), Predicate::parse(QStringLiteral("entryDate != nil")) },
                     { &re, 2, QStringLiteral("Entry"), Predicate::parse(QStringLiteral("nr BEGINSWITH 'RE'")) },
                     { &april, 3, QStringLiteral("Entry"),
                       Predicate::parse(QStringLiteral("sentDate >= %@"), { at(2014, 4, 1) }) } });
    EXPECT_TRUE(counting.isCounting());
    ASSERT_TRUE(QTest::qWaitFor([&counting] { return !counting.isCounting(); }, 20000));
    ASSERT_EQ(handed.size(), 3);
    EXPECT_EQ(handed[0].node, &all);
    EXPECT_EQ(handed[0].count, 3);
    EXPECT_TRUE(handed[0].stillCounting);
    EXPECT_EQ(handed[1].node, &re);
    EXPECT_EQ(handed[1].count, 2);
    EXPECT_TRUE(handed[1].stillCounting);
    EXPECT_EQ(handed[2].node, &april);
    EXPECT_EQ(handed[2].count, 2);
    EXPECT_FALSE(handed[2].stillCounting);
}

// The selected node's count is taken first of all the outline asks for (its pane may wait for it), and
// right after an edit every node shows its new count.
TEST_F(INWorkbenchSidebarTest, Counts_TheSelectedNodesFirst_AndRightAfterAnEditTheNewOnes)
{
    INWorkbench *workbench = openWithMarchAndApril();
    ASSERT_TRUE(workbench);
    INSidebarTreeModel *model = sidebar(workbench)->treeModel();
    const QStringList months{ "2014", "2014_3", "2014_4" };
    const auto shown = [&](const QString &identifier) {
        return model->indexForItem(node(workbench, identifier)).data(INSidebarTreeModel::CountRole);
    };
    const auto waitForCounts = [&] { EXPECT_TRUE(QTest::qWaitFor([workbench] { return sidebar(workbench)->countsAreCurrent(); }, 20000)); };
    for (const QString &identifier : months)
        shown(identifier);
    waitForCounts();
    sidebar(workbench)->selectNode(node(workbench, "2014_4"));
    settle();
    waitForCounts();

    // An edit in each month: every count changes, the selected month's is in first.
    makeEntry(workbench, "RE-3", at(2014, 3, 20), at(2014, 3, 21));
    makeEntry(workbench, "RE-4", at(2014, 4, 20), at(2014, 4, 21));
    ASSERT_TRUE(save(workbench));
    QStringList changed;
    const QMetaObject::Connection recording
        = QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &index, const QModelIndex &, const QList<int> &roles) {
              if (roles.contains(INSidebarTreeModel::CountRole))
                  changed.append(model->itemForIndex(index)->identifier());
          });
    model->invalidateCounts();
    waitForCounts();
    QObject::disconnect(recording);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.first(), QStringLiteral("2014_4")) << changed.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(shown("2014"), QVariant(qint64(4)));
    EXPECT_EQ(shown("2014_3"), QVariant(qint64(2)));
    EXPECT_EQ(shown("2014_4"), QVariant(qint64(2)));
}

// Counts asked for while an edit waits for its automatic save are taken once it is saved; where the store
// refuses that save, they are taken with the changes it left unsaved, not left waiting for the next edit.
TEST_F(INWorkbenchSidebarTest, CountsThatWaitedForASaveThatFails_AreTakenWithTheUnsavedChanges)
{
    INWorkbench *workbench = openWithMarchAndApril();
    ASSERT_TRUE(workbench);
    INSidebarTreeModel *model = sidebar(workbench)->treeModel();
    const auto shown = [&](const char *identifier) {
        return model->indexForItem(node(workbench, identifier)).data(INSidebarTreeModel::CountRole);
    };
    const auto waitForCounts
        = [&] { return QTest::qWaitFor([workbench] { return sidebar(workbench)->countsAreCurrent(); }, 20000); };
    for (const char *identifier : { "2014", "2014_3" })
        shown(identifier);
    ASSERT_TRUE(waitForCounts());
    ASSERT_EQ(shown("2014_3"), QVariant(qint64(1)));

    // A document for March, and one without its mandatory status, which no save can store. The counts,
    // asked for before the change is told (and its automatic save scheduled), wait for that save.
    makeEntry(workbench, "RE-3", at(2014, 3, 20), at(2014, 3, 21));
    ManagedObject *invalid = workbench->managedObjectContext()->insertNewObject(QStringLiteral("Entry"));
    invalid->setValueForKey(QVariant(), QStringLiteral("status"));
    model->invalidateCounts();
    for (const char *identifier : { "2014", "2014_3" })
        shown(identifier);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(workbench->document()->hasScheduledSave());
    ASSERT_TRUE(QTest::qWaitFor([workbench] { return !workbench->document()->hasScheduledSave(); }, 20000));
    EXPECT_TRUE(workbench->managedObjectContext()->hasChanges());
    // Taken at once with the unsaved changes, not with the next change (the refresh this change asks for
    // comes 300 ms after it).
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown("2014_3") == QVariant(qint64(2)); }, 200));
    EXPECT_TRUE(waitForCounts());
    EXPECT_EQ(shown("2014"), QVariant(qint64(3)));
    EXPECT_EQ(shown("2014_3"), QVariant(qint64(2)));

    invalid->setValueForKey(0, QStringLiteral("status"));
    EXPECT_TRUE(save(workbench));
}

TEST_F(INWorkbenchSidebarTest, ANewSmartCollection_AddsANodeWhenShownInTheSidebar_AndTheNodeFollowsIt)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext *context = workbench->managedObjectContext();
    const auto makeCollection = [context](const QString &title, bool shown) {
        auto *collection = context->insertNewObject<MOSmartCollection>(QStringLiteral("SmartCollection"));
        collection->setTitle(title);
        collection->setTargetEntityName(QStringLiteral("Entry"));
        collection->setShowsInSidebar(shown);
        collection->setPredicate(Predicate::parse(QStringLiteral("nr BEGINSWITH \"RE\"")));
        return collection;
    };
    MOSmartCollection *shown = makeCollection(QStringLiteral("Invoices"), true);
    makeCollection(QStringLiteral("Hidden"), false);
    ASSERT_TRUE(save(workbench));
    INSidebarItem *folders = node(workbench, "smartfolders");
    ASSERT_EQ(titles(folders), QStringList{ "Invoices" });
    INSidebarItem *folder = folders->children().first();
    EXPECT_TRUE(sidebar(workbench)->outlineView()->isExpanded(sidebar(workbench)->treeModel()->indexForItem(folders)));
    EXPECT_TRUE(folder->allowsDeletion());
    EXPECT_TRUE(folder->allowsEditingTitle());

    // Renamed in place, the collection is renamed; its predicate changed elsewhere, the node's follows.
    INSidebarTreeModel *model = sidebar(workbench)->treeModel();
    ASSERT_TRUE(model->setData(model->indexForItem(folder), QStringLiteral("Open Invoices"), Qt::EditRole));
    EXPECT_EQ(shown->title(), QStringLiteral("Open Invoices"));
    shown->setPredicate(Predicate::parse(QStringLiteral("nr BEGINSWITH \"AN\"")));
    ASSERT_TRUE(folder->predicate());
    EXPECT_EQ(folder->predicate()->predicateFormat(), Predicate::parse(QStringLiteral("nr BEGINSWITH \"AN\""))->predicateFormat());
    // Not shown any more: the node goes.
    shown->setShowsInSidebar(false);
    ASSERT_TRUE(save(workbench));
    EXPECT_TRUE(node(workbench, "smartfolders")->children().isEmpty());
}

TEST_F(INWorkbenchSidebarTest, ItemsDroppedOnACategory_MoveIntoIt_AndADropWithoutItemsIsRefused)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext *context = workbench->managedObjectContext();
    auto *tools = context->insertNewObject<MOCategory>(QStringLiteral("Category"));
    tools->setTitle(QStringLiteral("Tools"));
    QList<MOItem *> items;
    for (const char *title : { "Saw", "Plane" }) {
        auto *item = context->insertNewObject<MOItem>(QStringLiteral("Item"));
        item->setTitle(QString::fromLatin1(title));
        items.append(item);
    }
    ASSERT_TRUE(save(workbench));
    INSidebarItem *category = node(workbench, "catalog")->itemForRepresentedObject(KeyValue::fromObject(tools));
    ASSERT_TRUE(category);

    QMimeData empty;
    empty.setUrls({ QUrl(QStringLiteral("file:///tmp/not-an-item")) });
    EXPECT_EQ(category->validateDrop(empty), Qt::IgnoreAction);
    EXPECT_FALSE(category->acceptDrop(empty));

    QMimeData dragged;
    dragged.setUrls({ QUrl(items.at(0)->objectID().uriRepresentation()), QUrl(items.at(1)->objectID().uriRepresentation()) });
    INSidebarTreeModel *model = sidebar(workbench)->treeModel();
    ASSERT_TRUE(model->canDropMimeData(&dragged, Qt::MoveAction, -1, 0, model->indexForItem(category)));
    EXPECT_TRUE(model->dropMimeData(&dragged, Qt::MoveAction, -1, 0, model->indexForItem(category)));
    for (MOItem *item : items)
        EXPECT_EQ(item->category(), tools);
    // Other nodes take no drops.
    EXPECT_FALSE(model->canDropMimeData(&dragged, Qt::MoveAction, -1, 0,
                                        model->indexForItem(node(workbench, "INSidebarClients"))));
}

// The sidebar never names a pane that is not shown: a pane made current by its key (a document shown
// from elsewhere, a test opening the documents pane) takes the selection off a node of another pane, and
// leaves a node of its own selected.
TEST_F(INWorkbenchSidebarTest, APaneShownByItsKey_TakesTheSelectionOffANodeOfAnotherPane)
{
    const StandInPane contacts(INWorkbench::kClientControllerKey);
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    settle();
    ASSERT_TRUE(sidebar(workbench)->selectedItem());
    ASSERT_EQ(sidebar(workbench)->selectedItem()->identifier(), QStringLiteral("INSidebarClients"));
    const QString documents = QString::fromLatin1(INWorkbench::kEntryControllerKey);

    workbench->selectContentControllerWithKey(documents);
    settle();
    ASSERT_TRUE(workbench->currentContentController());
    EXPECT_EQ(workbench->currentContentController()->controllerKey(), documents);
    EXPECT_EQ(sidebar(workbench)->selectedItem(), nullptr) << "Contacts stayed selected over the documents";
    EXPECT_TRUE(sidebar(workbench)->outlineView()->selectionModel()->selectedRows().isEmpty());

    INSidebarItem *drafts = node(workbench, "INSidebarDrafts");
    sidebar(workbench)->selectNode(drafts);
    settle();
    workbench->selectContentControllerWithKey(documents);
    settle();
    EXPECT_EQ(sidebar(workbench)->selectedItem(), drafts) << "a node of the pane shown stays";
}

TEST_F(INWorkbenchSidebarTest, ClickingTheSelectedDraftsNode_AppliesItsPredicateAgain)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    INSidebarItem *drafts = node(workbench, "INSidebarDrafts");
    sidebar(workbench)->selectNode(drafts);
    settle();
    INWorkbenchContentController *pane = workbench->currentContentController();
    ASSERT_TRUE(pane);
    ASSERT_EQ(pane->contentPredicate(), drafts->predicate());

    // The list moved on (a document shown elsewhere), then the selected node is clicked.
    pane->setContentPredicate(Predicate::parse(QStringLiteral("nr == \"RE-1\"")));
    INSidebarOutlineView *outline = sidebar(workbench)->outlineView();
    emit outline->rowPressed(sidebar(workbench)->treeModel()->indexForItem(drafts));
    EXPECT_EQ(pane->contentPredicate(), drafts->predicate());
    EXPECT_EQ(pane->representedObject(), QVariant());
}

TEST_F(INWorkbenchSidebarTest, ACollapsedSection_StaysCollapsedWhenTheDatabaseOpensAgain)
{
    const QString path = copyNewDatabase();
    INWorkbench *workbench = open(path);
    ASSERT_TRUE(workbench);
    INSidebarOutlineView *outline = sidebar(workbench)->outlineView();
    INSidebarTreeModel *model = sidebar(workbench)->treeModel();
    outline->collapse(model->indexForItem(node(workbench, "documents")));
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();

    INWorkbench *again = open(path);
    ASSERT_TRUE(again);
    EXPECT_FALSE(sidebar(again)->outlineView()->isExpanded(sidebar(again)->treeModel()->indexForItem(node(again, "documents"))));
    EXPECT_TRUE(sidebar(again)->outlineView()->isExpanded(sidebar(again)->treeModel()->indexForItem(node(again, "general"))));

    // Another database starts with everything open.
    INWorkbench *other = open(copyNewDatabase(QStringLiteral("Other")));
    ASSERT_TRUE(other);
    EXPECT_TRUE(sidebar(other)->outlineView()->isExpanded(sidebar(other)->treeModel()->indexForItem(node(other, "documents"))));
}

TEST_F(INWorkbenchSidebarTest, Removing_DeletesADeletableNodesObject_AndSelectsTheNearestNodeAbove)
{
    const StandInPane catalogue(INWorkbench::kCatalogControllerKey);
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    ManagedObjectContext *context = workbench->managedObjectContext();
    auto *category = context->insertNewObject<MOCategory>(QStringLiteral("Category"));
    category->setTitle(QStringLiteral("Zzz Last"));
    category->setSidebarOrder(1000);
    ASSERT_TRUE(save(workbench));
    INSidebarItem *catalog = node(workbench, "catalog");
    INSidebarItem *added = catalog->itemForRepresentedObject(KeyValue::fromObject(category));
    ASSERT_TRUE(added);
    ASSERT_EQ(catalog->children().last(), added);
    INSidebarItem *above = catalog->children().at(catalog->children().size() - 2);
    sidebar(workbench)->selectNode(added);
    settle();
    sidebar(workbench)->remove();
    ASSERT_TRUE(save(workbench));
    EXPECT_EQ(catalog->itemForRepresentedObject(KeyValue::fromObject(category)), nullptr);
    EXPECT_EQ(sidebar(workbench)->selectedItem(), above);

    // A fixed node is not deletable: nothing changes but the selection stays on a node.
    sidebar(workbench)->selectNode(node(workbench, "INSidebarDrafts"));
    settle();
    sidebar(workbench)->remove();
    EXPECT_TRUE(node(workbench, "INSidebarDrafts"));
    EXPECT_EQ(sidebar(workbench)->selectedItem(), node(workbench, "INSidebarDrafts"));
}

// A database opens again on the node the user had last, and a node that is gone gives way to the first
// node with a pane.
TEST_F(INWorkbenchSidebarTest, AReopenedDatabase_ShowsTheNodeTheUserHadElseTheFirstWithAPane)
{
    const QString path = copyNewDatabase();
    INWorkbench *workbench = open(path);
    ASSERT_TRUE(workbench);
    // A node of the database's own objects (a document type, not the first): it has no fixed identifier.
    INSidebarItem *estimates = node(workbench, "documents")->children().at(1);
    ASSERT_TRUE(estimates->identifier().isEmpty());
    const QString chosen = estimates->title();
    sidebar(workbench)->selectNode(estimates);
    settle();
    ASSERT_EQ(sidebar(workbench)->selectedItem(), estimates);
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();

    INWorkbench *again = open(path);
    ASSERT_TRUE(again);
    ASSERT_NE(sidebar(again)->selectedItem(), nullptr);
    EXPECT_EQ(sidebar(again)->selectedItem()->title(), chosen);
    INWorkbenchContentController *shown = again->currentContentController();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->representedObject(), sidebar(again)->selectedItem()->representedObject());
    const QString savedKey = again->filePath() + QStringLiteral("/sidebarSelection");
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();

    // The node is gone (its key names nothing now): the first node with a pane.
    m_defaults.setValue(QStringLiteral("no such node"), savedKey);
    INWorkbench *third = open(path);
    ASSERT_TRUE(third);
    ASSERT_NE(sidebar(third)->selectedItem(), nullptr);
    EXPECT_EQ(sidebar(third)->selectedItem()->identifier(), QStringLiteral("INSidebarDrafts"));
}

// The window shows its frame and sidebar before the pane of the node it opens on: that pane and its list
// come on the next turn of the event loop. A node chosen or a pane shown meanwhile is what stays, and a
// window closed meanwhile shows nothing.
TEST_F(INWorkbenchSidebarTest, AnOpeningWindow_ShowsItsNodesPaneAfterItsFirstPaint_UnlessAnotherComesFirst)
{
    const StandInPane contacts(INWorkbench::kClientControllerKey);
    const QString path = copyNewDatabase();
    INWorkbench *workbench = open(path);
    ASSERT_TRUE(workbench);
    INSidebarItem *estimates = node(workbench, "documents")->children().at(1);
    const QString chosen = estimates->title();
    MOEntry *estimate = makeEntry(workbench, QStringLiteral("AN-1"), at(2024, 3, 1));
    estimate->setEntryType(dynamic_cast<MOEntryType *>(KeyValue::object(estimates->representedObject())));
    makeEntry(workbench, QStringLiteral("RE-1"), at(2024, 3, 2));
    ASSERT_TRUE(save(workbench));
    sidebar(workbench)->selectNode(estimates);
    settle();
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();

    // As the open returns: the window shows, its node is selected, its pane is still to come.
    const auto openUnsettled = [this, &path, &chosen]() -> INWorkbench * {
        Error error;
        INWorkbench *opened = m_documents->openDocument(path, nullptr, &error);
        EXPECT_TRUE(opened) << error.toString().toStdString();
        if (!opened)
            return nullptr;
        EXPECT_TRUE(opened->window()->isVisible());
        EXPECT_TRUE(sidebar(opened)->selectedItem() && sidebar(opened)->selectedItem()->title() == chosen);
        EXPECT_TRUE(sidebar(opened)->isRestoringPane());
        EXPECT_EQ(opened->currentContentController(), nullptr) << "the pane was made inside the open";
        return opened;
    };
    INWorkbench *again = openUnsettled();
    ASSERT_TRUE(again);
    // The window paints before the pane is made, and the pane comes on a later pass of the event loop.
    struct PaintWatch : QObject
    {
        INWorkbench *workbench = nullptr;
        int paints = 0;
        bool paneAtFirstPaint = false;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && paints++ == 0)
                paneAtFirstPaint = workbench->currentContentController() != nullptr;
            return QObject::eventFilter(watched, event);
        }
    } watch;
    watch.workbench = again;
    sidebar(again)->outlineView()->viewport()->installEventFilter(&watch);
    QElapsedTimer waited;
    waited.start();
    while (watch.paints == 0 && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_GT(watch.paints, 0) << "the window never painted";
    EXPECT_FALSE(watch.paneAtFirstPaint);
    EXPECT_EQ(again->currentContentController(), nullptr) << "the pane came in the pass that painted";
    INWorkbenchContentController *pane = waitForPane(again);
    sidebar(again)->outlineView()->viewport()->removeEventFilter(&watch);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->controllerKey(), QString::fromLatin1(INWorkbench::kEntryControllerKey));
    EXPECT_EQ(pane->representedObject(), sidebar(again)->selectedItem()->representedObject());
    EXPECT_EQ(columnTexts(pane, QStringLiteral("nr")), QStringList{ QStringLiteral("AN-1") });
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();

    // The user picks another node before the pane came: that node's pane shows, and stays.
    again = openUnsettled();
    ASSERT_TRUE(again);
    INSidebarItem *drafts = node(again, "INSidebarDrafts");
    sidebar(again)->selectNode(drafts);
    EXPECT_FALSE(sidebar(again)->isRestoringPane());
    settle();
    ASSERT_TRUE(again->currentContentController());
    EXPECT_EQ(sidebar(again)->selectedItem(), drafts);
    EXPECT_EQ(again->currentContentController()->contentPredicate(), drafts->predicate());
    QStringList listed = columnTexts(again->currentContentController(), QStringLiteral("nr"));
    listed.sort();
    EXPECT_EQ(listed, (QStringList{ QStringLiteral("AN-1"), QStringLiteral("RE-1") }));
    // Back on the estimates, the node the next openings start on.
    sidebar(again)->selectNode(node(again, "documents")->children().at(1));
    settle();
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();

    // A pane of another key is shown before: it stays, and no node names another pane.
    again = openUnsettled();
    ASSERT_TRUE(again);
    again->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kClientControllerKey));
    settle();
    ASSERT_TRUE(again->currentContentController());
    EXPECT_EQ(again->currentContentController()->controllerKey(), QString::fromLatin1(INWorkbench::kClientControllerKey));
    EXPECT_EQ(sidebar(again)->selectedItem(), nullptr);
    EXPECT_FALSE(sidebar(again)->isRestoringPane());
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();

    // Closed before its pane came: nothing is shown afterwards, and it opens again on its node.
    again = openUnsettled();
    ASSERT_TRUE(again);
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();
    EXPECT_TRUE(m_documents->workbenches().isEmpty());
    again = open(path);
    ASSERT_TRUE(again && sidebar(again)->selectedItem());
    EXPECT_EQ(sidebar(again)->selectedItem()->title(), chosen);
    ASSERT_TRUE(again->currentContentController());
    EXPECT_EQ(again->currentContentController()->representedObject(), sidebar(again)->selectedItem()->representedObject());
}
