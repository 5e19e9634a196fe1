/*
 * Checks the content pane of a workbench window. It covers how the list's predicate is built from
 * the filter, content and search parts, which parts selecting a hidden object clears, the sort
 * order and how it carries to the next window, sort and filter menu entries, right-click row
 * commands, and the need for a workbench. Each test opens a workbench through the window fixture
 * and switches panes with selectContentControllerWithKey. It then calls settle() so queued
 * updates, such as the list rearranging, have landed before it reads results. The fixture's two
 * helpers fetch the documents pane and read the numbers the list shows, in arranged order.
 */
#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Additions/UserDefaultsAdditions.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/Predicate.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controls/INSortPopUpButton.h"
#include "Workbench/Catalog/INWorkbenchCatalogController.h"
#include "Workbench/Contacts/INWorkbenchClientController.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Layouts/INWorkbenchLayoutController.h"
#include "Workbench/Projects/INWorkbenchProjectController.h"
#include "Workbench/Reports/INWorkbenchReportController.h"
#include "Workbench/Settings/INWorkbenchSettingsController.h"
#include "Workbench/Upcoming/INWorkbenchUpcomingController.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QMenu>

using namespace WorkbenchWindowTest;

namespace {

// Adds two helpers to the window fixture: one reaches the documents pane and one reads what its
// list shows.
class INWorkbenchContentControllerTest : public WorkbenchWindowFixture
{
protected:
    // Takes the pane registered under the entry key, makes it current and settles, so its list is
    // arranged before the caller reads it.
    INWorkbenchContentController *documentsPane(INWorkbench *workbench)
    {
        const QString key = QString::fromLatin1(INWorkbench::kEntryControllerKey);
        INWorkbenchContentController *pane = workbench->contentControllerForKey(key);
        workbench->selectContentControllerWithKey(key);
        settle();
        return pane;
    }

    // Reads each arranged object's nr in list order, so a test compares what the list shows after
    // filtering and sorting, not what the store holds.
    static QStringList listedNumbers(INWorkbenchContentController *pane)
    {
        QStringList numbers;
        for (const QVariant &object : pane->arrayController()->arrangedObjects())
            numbers.append(KeyValue::object(object)->valueForKey(QStringLiteral("nr")).toString());
        return numbers;
    }
};

} // namespace

// The five rows cover no part, the content part alone, all three parts, and two of the pairs. The
// expected text always keeps the order filter, content, search.
TEST_F(INWorkbenchContentControllerTest, ThePredicateOfTheList_IsFilterThenContentThenSearch_AndASinglePartAlone)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    INWorkbenchContentController *pane = documentsPane(workbench);
    const PredicatePtr filter = Predicate::parse(QStringLiteral("sentDate != nil"));
    const PredicatePtr content = Predicate::parse(QStringLiteral("nr BEGINSWITH \"RE\""));
    const PredicatePtr search = Predicate::parse(QStringLiteral("subject CONTAINS \"oak\""));
    // Each row says which of the three parts are set and gives the format expected; an empty
    // format means no predicate at all.
    const struct {
        bool filter, content, search;
        const char *format; // "" for none
    } cases[] = {
        { false, false, false, "" },
        { false, true, false, "nr BEGINSWITH \"RE\"" },
        { true, true, true, "sentDate != nil AND nr BEGINSWITH \"RE\" AND subject CONTAINS \"oak\"" },
        { false, true, true, "nr BEGINSWITH \"RE\" AND subject CONTAINS \"oak\"" },
        { true, false, true, "sentDate != nil AND subject CONTAINS \"oak\"" },
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.format);
        // All three setters run for every row, passing null for an absent part, so nothing set by
        // the previous row remains.
        pane->setSelectedFilterPredicate(entry.filter ? filter : nullptr);
        pane->setContentPredicate(entry.content ? content : nullptr);
        pane->setSearchPredicate(entry.search ? search : nullptr);
        const PredicatePtr predicate = pane->predicate();
        // With no part set, both the pane's predicate and the array controller's filter must be
        // null rather than an empty compound.
        if (QByteArray(entry.format).isEmpty()) {
            EXPECT_EQ(predicate, nullptr);
            EXPECT_EQ(pane->arrayController()->filterPredicate(), nullptr);
            continue;
        }
        ASSERT_TRUE(predicate);
        // Both sides go through parse and predicateFormat, so they are compared in the same
        // printed form rather than as raw strings.
        EXPECT_EQ(predicate->predicateFormat(), Predicate::parse(QString::fromUtf8(entry.format))->predicateFormat());
        // Only the second row has the content part alone; there the pane must hand back that very
        // predicate object, compared by pointer.
        if (entry.content && !entry.filter && !entry.search) {
            EXPECT_EQ(predicate, content); // the predicate itself, not a compound of one
        }
        // The list is filtered by it.
        ASSERT_TRUE(pane->arrayController()->filterPredicate());
        // The array controller's filter must print the same as the pane's predicate, so the list
        // shows exactly what the pane composed.
        EXPECT_EQ(pane->arrayController()->filterPredicate()->predicateFormat(), predicate->predicateFormat());
    }
}

// Each row sets the RE content predicate, the drafts filter and a search that matches nothing,
// then selects one object. Selecting drops the search, then the filter if the object is still
// hidden, and never the content predicate.
TEST_F(INWorkbenchContentControllerTest, SelectingAHiddenObject_ClearsTheSearchThenTheFilter_NeverTheContentPredicate)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    // Both RE entries pass the content predicate and AN-1 does not. Sent gets a second date, and
    // the second row expects the drafts filter to hide it.
    MOEntry *draft = makeEntry(workbench, QStringLiteral("RE-1"), QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    MOEntry *sent = makeEntry(workbench, QStringLiteral("RE-2"), QDateTime(QDate(2024, 3, 2), QTime(9, 0)),
                              QDateTime(QDate(2024, 3, 2), QTime(10, 0)));
    MOEntry *other = makeEntry(workbench, QStringLiteral("AN-1"), QDateTime(QDate(2024, 3, 3), QTime(9, 0)));
    ASSERT_TRUE(save(workbench));
    INWorkbenchContentController *pane = documentsPane(workbench);
    // The test controller's filter groups are made available so the selected drafts filter is one
    // of them; drafts is the first filter of the first group.
    pane->setAvailableFilterPredicates(TestEntryController::filters());
    const PredicatePtr drafts = TestEntryController::filters().first().first().predicate;
    const PredicatePtr content = Predicate::parse(QStringLiteral("nr BEGINSWITH \"RE\""));

    // searchKept and filterKept are the expected states after selecting; selected says whether the
    // object ends up as the selection.
    const struct {
        const char *name;
        ManagedObject *object;
        bool searchKept, filterKept;
        bool selected;
    } cases[] = {
        { "the search hides it, the filter does not", draft, false, true, true },
        { "the search and the filter hide it", sent, false, false, true },
        { "the content predicate hides it", other, false, false, false },
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // All three parts are set again for every row, since the previous row's selection may have
        // cleared the search or the filter.
        pane->setContentPredicate(content);
        pane->setSelectedFilterPredicate(drafts);
        // This text matches no subject, so the search hides every object and is always the first
        // part dropped.
        pane->setSearchText(QStringLiteral("nothing like it"));
        ASSERT_TRUE(pane->searchPredicate());
        pane->selectObject(KeyValue::fromObject(entry.object));
        EXPECT_EQ(pane->searchPredicate() != nullptr, entry.searchKept);
        EXPECT_EQ(pane->selectedFilterPredicate() != nullptr, entry.filterKept);
        EXPECT_EQ(pane->contentPredicate(), content);
        // The selection itself follows once the list has rearranged.
        settle();
        const QVariantList selected = pane->selectedObjects();
        if (entry.selected) {
            ASSERT_EQ(selected.size(), 1);
            EXPECT_EQ(KeyValue::object(selected.first()), static_cast<KeyValueCoding *>(entry.object));
        } else {
            // An object that the content predicate hides cannot be shown, so either nothing is
            // selected or something else is.
            EXPECT_TRUE(selected.isEmpty() || KeyValue::object(selected.first()) != entry.object);
        }
    }
}

TEST_F(INWorkbenchContentControllerTest, TheSortOrder_StartsWithTheFirstKeyInNaturalOrder_AndIsKeptForTheNextWindow)
{
    // A copied database file is opened by path, not openNew, so the same file can be closed and
    // reopened to see what the next window starts with.
    const QString path = copyNewDatabase();
    INWorkbench *workbench = open(path);
    ASSERT_TRUE(workbench);
    for (const char *nr : { "RE-10", "RE-9", "RE-100" })
        makeEntry(workbench, QString::fromLatin1(nr), QDateTime(QDate(2024, 1, QByteArray(nr).size()), QTime(8, 0)));
    ASSERT_TRUE(save(workbench));
    INWorkbenchContentController *pane = documentsPane(workbench);
    // A fresh pane sorts by the first key, nr, ascending.
    EXPECT_EQ(pane->selectedSortDescriptorKeyPath(), QStringLiteral("nr"));
    EXPECT_TRUE(pane->ascending());
    settle();
    // Natural order compares the digits as numbers, 9 < 10 < 100; plain string order would give
    // RE-10, RE-100, RE-9.
    EXPECT_EQ(listedNumbers(pane), (QStringList{ "RE-9", "RE-10", "RE-100" }));

    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("entryDate"));
    pane->setAscending(false);
    settle();
    // Descending by entry date puts day 6, RE-100, first.
    EXPECT_EQ(listedNumbers(pane).first(), QStringLiteral("RE-100"));
    // The window on this path is closed; the next open of the same path must start with entry date
    // descending, not the default nr ascending.
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();

    INWorkbench *again = open(path);
    ASSERT_TRUE(again);
    INWorkbenchContentController *reopened = documentsPane(again);
    EXPECT_EQ(reopened->selectedSortDescriptorKeyPath(), QStringLiteral("entryDate"));
    EXPECT_FALSE(reopened->ascending());
    // The reopened pane's descriptors hold exactly one entry, and it is descending too.
    ASSERT_EQ(reopened->sortDescriptors().size(), 1);
    EXPECT_FALSE(reopened->sortDescriptors().first().ascending());
}

// A pane's sort menu names an order by a column as the column's title names it ("Total", not another
// word for the same figure), and every other order in words, in every pane.
TEST_F(INWorkbenchContentControllerTest, EveryPanesSortMenu_NamesTheOrderOfAColumnAsTheColumnIsTitled)
{
    // Every pane controller is registered before the workbench opens, so each key below yields a
    // current pane.
    INWorkbenchSettingsController::registerController();
    INWorkbenchEntryController::registerController();
    INWorkbenchClientController::registerController();
    INWorkbenchCatalogController::registerController();
    INWorkbenchProjectController::registerController();
    INWorkbenchUpcomingController::registerController();
    INWorkbenchReportController::registerController();
    INWorkbenchLayoutController::registerController();
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    // Counts sort entries checked against a column title. The final check needs at least three, so
    // the test cannot pass by comparing nothing.
    int compared = 0;
    for (const char *key :
         { INWorkbench::kEntryControllerKey, INWorkbench::kClientControllerKey, INWorkbench::kProjectControllerKey,
           INWorkbench::kCatalogControllerKey, INWorkbench::kUpcomingControllerKey, INWorkbench::kLayoutControllerKey,
           INWorkbench::kReportControllerKey, INWorkbench::kSettingsControllerKey }) {
        SCOPED_TRACE(key);
        workbench->selectContentControllerWithKey(QString::fromLatin1(key));
        settle();
        INWorkbenchContentController *pane = workbench->currentContentController();
        ASSERT_TRUE(pane);
        ASSERT_TRUE(pane->sortPopUpButton());
        QHash<QString, QString> columnTitles;
        // Maps each column's key path to its localized title, the text a sort entry for that key
        // must show.
        for (const ArrangedColumn &column : pane->columns())
            columnTitles.insert(column.keyPath, localizedAppString(column.title));
        for (const QAction *entry : pane->sortPopUpButton()->menu()->actions()) {
            // Only actions whose data is a string are taken as sort orders; any other action gets
            // an empty key path and is skipped.
            const QString keyPath = entry->data().typeId() == QMetaType::QString ? entry->data().toString() : QString();
            if (keyPath.isEmpty())
                continue;
            // Every order is named, in words: not an empty entry, not the key path itself.
            EXPECT_FALSE(entry->text().isEmpty()) << keyPath.toStdString();
            EXPECT_NE(entry->text(), keyPath);
            // An order with no column of its own only has to be named in words; one with a column
            // must match that column's title exactly.
            if (!columnTitles.contains(keyPath))
                continue;
            EXPECT_EQ(entry->text(), columnTitles.value(keyPath)) << keyPath.toStdString();
            ++compared;
        }
    }
    EXPECT_GE(compared, 3) << "the documents' number, type and total at least";
}

TEST_F(INWorkbenchContentControllerTest, TheFilterMenu_HoldsAllAndTheGroups_AndAFilterRebuiltFromTheDateStaysChosen)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    INWorkbenchContentController *pane = documentsPane(workbench);
    // The window opened on a sidebar node (Drafts); the list here stands without the node's filter.
    pane->setContentPredicate(nullptr);
    // Without filters: the title entry, "All" (chosen) and a separator.
    QList<QAction *> entries = pane->filterMenu()->actions();
    // Three entries only, so the window's opening filter is not listed and All is the choice.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.at(1)->text(), QStringLiteral("All"));
    EXPECT_TRUE(entries.at(1)->isChecked());
    EXPECT_TRUE(entries.at(2)->isSeparator());

    // A filter of the next months, built again a month later: the chosen entry takes the new dates.
    const auto nextMonths = [](int month) {
        // Builds one group holding one Next Month filter bounded by the first day of the given
        // month; calling it with 3 and then 4 stands for rebuilding a month later.
        return INWorkbenchContentController::FilterGroups{ { { QStringLiteral("Next Month"),
                                                               Predicate::parse(QStringLiteral("entryDate < %@"),
                                                                                { QDateTime(QDate(2024, month, 1), QTime(0, 0)) }) } } };
    };
    pane->setAvailableFilterPredicates(nextMonths(3));
    pane->setSelectedFilterPredicate(nextMonths(3).first().first().predicate);
    // Rebuilding replaces the available predicates. The chosen filter must follow to the rebuilt
    // Next Month predicate, with its new date, rather than being dropped or keeping the old one.
    pane->setAvailableFilterPredicates(nextMonths(4));
    ASSERT_TRUE(pane->selectedFilterPredicate());
    EXPECT_EQ(pane->selectedFilterPredicate()->predicateFormat(),
              nextMonths(4).first().first().predicate->predicateFormat());
    // The list is filtered by the new predicate too, not just the pane's record of the choice.
    EXPECT_EQ(pane->arrayController()->filterPredicate()->predicateFormat(),
              pane->selectedFilterPredicate()->predicateFormat());
    entries = pane->filterMenu()->actions();
    // Four entries now, one more than before, because the filter group adds its Next Month entry
    // at index 3; it is checked and All is not.
    ASSERT_EQ(entries.size(), 4);
    EXPECT_TRUE(entries.at(3)->isChecked());
    EXPECT_FALSE(entries.at(1)->isChecked());
}

TEST_F(INWorkbenchContentControllerTest, CommandsOfARightClickedRow_ActOnThatRowAlone_UnlessItIsSelected)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    for (const char *nr : { "RE-1", "RE-2", "RE-3" })
        makeEntry(workbench, QString::fromLatin1(nr), QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
    ASSERT_TRUE(save(workbench));
    INWorkbenchContentController *pane = documentsPane(workbench);
    ArrayController *list = pane->arrayController();
    ASSERT_EQ(list->count(), 3);
    // Rows 0 and 1 are selected and row 2 is not.
    list->setSelectedObjects({ list->objectAt(0), list->objectAt(1) });

    // A right-click on an unselected row makes the commands act on that row alone.
    pane->setClickedRow(2);
    EXPECT_EQ(pane->selectedObjectsByRecognizingTableRowClick(), QVariantList{ list->objectAt(2) });
    // A right-click on a selected row keeps the whole selection of two.
    pane->setClickedRow(1);
    EXPECT_EQ(pane->selectedObjectsByRecognizingTableRowClick().size(), 2);
    // A clicked row of -1 means none, so the selection is used.
    pane->setClickedRow(-1);
    EXPECT_EQ(pane->selectedObjectsByRecognizingTableRowClick().size(), 2);
}

TEST_F(INWorkbenchContentControllerTest, AWorkbenchIsRequired)
{
    // Both constructors must throw when handed a null workbench.
    EXPECT_ANY_THROW(TestEntryController(nullptr));
    EXPECT_ANY_THROW(INWorkbenchDetailViewController(nullptr));
}
