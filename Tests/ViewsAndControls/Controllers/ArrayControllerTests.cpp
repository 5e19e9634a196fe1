/*
 * Tests how ArrayController keeps a Qt item model in step with fetched or given content. It covers
 * row-by-row signals for inserts, removals, moves and updates, merged background saves, long lists
 * read in batches or only partly, lists that first know only some rows and later go whole,
 * filtering, sorting, selection tracking, fixed entries, and editing from a table view. The
 * fixture helpers insert MOItem rows and read back each row's or selected object's nr through
 * KeyValue; endEvent processes pending changes, as the end of an event does. Many tests attach
 * ModelChecks, count the signals it recorded, expect no reset so that views keep their state, and
 * expect its failures list to be empty.
 */
#include "ViewsAndControls/Controllers/ArrayController.h"

#include "Model/Entities/MOItem.h"
#include "Model/ModelFixture.h"
#include "ViewsAndControls/Controllers/ItemRoles.h"
#include "ViewsAndControls/Controllers/ModelChecks.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QThread>

namespace {

class ArrayControllerTest : public ModelTest
{
protected:
    // Inserts an unsaved item whose title defaults to its number when none is given, so
    // item("A-1") is titled A-1.
    MOItem *item(const QString &nr, const QString &title = {})
    {
        MOItem *made = insert<MOItem>();
        made->setNr(nr);
        made->setTitle(title.isEmpty() ? nr : title);
        return made;
    }

    // The numbers of the rows, in order.
    static QStringList numbers(const ArrayController &list)
    {
        QStringList shown;
        // Goes through objectAt for every row up to count(), so fixed entries appear too, for
        // example All, F-1, F-2, None.
        for (qsizetype row = 0; row < list.count(); ++row)
            shown.append(KeyValue::valueForKey(list.objectAt(row), QStringLiteral("nr")).toString());
        return shown;
    }
    static QStringList selectedNumbers(const ArrayController &list)
    {
        QStringList shown;
        for (const QVariant &object : list.selectedObjects())
            shown.append(KeyValue::valueForKey(object, QStringLiteral("nr")).toString());
        return shown;
    }

    // Natural comparison orders embedded numbers by value, so A-10 sorts after A-3, where plain
    // text order would put it before.
    static SortDescriptor byNumber(bool ascending = true)
    {
        return SortDescriptor(QStringLiteral("nr"), ascending, SortDescriptor::Comparison::Natural);
    }

    // Lets the context report its changes, as the end of an event does.
    void endEvent() { context->processPendingChanges(); }

    // `count` items titled "Title 000" on, saved, and listed by title in `list` from `fresh`, a context
    // that has no object yet.
    void listTitledItems(int count, ManagedObjectContext &fresh, ArrayController &list)
    {
        // Titles are zero-padded to three digits so that sorting by title as text follows the
        // numbers; for i = 7 the number is C-7 and the title is Title 007.
        for (int i = 0; i < count; ++i)
            item(QStringLiteral("C-%1").arg(i), QStringLiteral("Title %1").arg(i, 3, 10, QLatin1Char('0')));
        save();
        // The fresh context shares the store coordinator but holds no object yet, so objectCount
        // and isFault later show only what the list made it read.
        fresh.setPersistentStoreCoordinator(coordinator);
        list.setColumns({{QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Title")}});
        list.setSortDescriptors({SortDescriptor(QStringLiteral("title"))});
        ASSERT_TRUE(list.setFetch(&fresh, QStringLiteral("Item")));
        // An ASSERT in a void helper only returns from the helper, which is why callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(list.count(), count);
    }
};

} // namespace

TEST_F(ArrayControllerTest, FetchedList_FollowsInsertsDeletesMovesAndEditsRowByRow)
{
    MOItem *a = item(QStringLiteral("A-1"));
    MOItem *b = item(QStringLiteral("A-2"));
    MOItem *c = item(QStringLiteral("A-3"));
    save();
    ArrayController list;
    list.setColumns({{QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number")},
                     {QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Title")}});
    ASSERT_TRUE(list.setFetch(context.get(), QStringLiteral("Item")));
    list.setSortDescriptors({byNumber()});
    // ModelChecks is attached after the fetch and the sort order are set, so its counts cover only
    // the edits that follow.
    ModelChecks checks(&list);

    // A-10 goes after A-3 in natural order, which is reported as one insert at the end.
    item(QStringLiteral("A-10"));
    endEvent();
    EXPECT_EQ(numbers(list), (QStringList{"A-1", "A-2", "A-3", "A-10"}));
    EXPECT_EQ(checks.inserts.count(), 1);

    context->deleteObject(b);
    endEvent();
    EXPECT_EQ(numbers(list), (QStringList{"A-1", "A-3", "A-10"}));
    EXPECT_EQ(checks.removals.count(), 1);

    // Renumbering A-1 to A-11 changes its place, which is reported as one move rather than a
    // removal and an insert.
    a->setNr(QStringLiteral("A-11")); // moves to the end
    endEvent();
    EXPECT_EQ(numbers(list), (QStringList{"A-3", "A-10", "A-11"}));
    EXPECT_EQ(checks.moves.count(), 1);

    c->setTitle(QStringLiteral("Chair"));
    endEvent();
    EXPECT_EQ(list.data(list.index(0, 1)).toString(), QStringLiteral("Chair"));
    // At least one update is expected, since the test leaves open how many update signals a title
    // change sends.
    EXPECT_GE(checks.updates.count(), 1);

    EXPECT_EQ(checks.resets.count(), 0);
    EXPECT_EQ(checks.layouts.count(), 0);
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
}

TEST_F(ArrayControllerTest, MergedSaveOfABackgroundContext_ReachesTheListRowByRow)
{
    MOItem *a = item(QStringLiteral("B-1"));
    item(QStringLiteral("B-2"));
    save();
    ArrayController list;
    list.setFetch(context.get(), QStringLiteral("Item"));
    list.setSortDescriptors({byNumber()});
    ModelChecks checks(&list);

    // A private-queue context saves on its own. Its didSave is merged into the fixture context,
    // and that merge is the only way its changes reach the list.
    ManagedObjectContext background(ManagedObjectContext::ConcurrencyType::PrivateQueue);
    background.setPersistentStoreCoordinator(coordinator);
    QObject::connect(&background, &ManagedObjectContext::didSave, context.get(),
                     [this](const ContextSaveInfo &info) { context->mergeChangesFromContextDidSave(info); });
    // The ID is taken from this side and resolved inside the background context, so the delete
    // acts on that context's own instance of B-1.
    const ManagedObjectID removedID = a->objectID();
    background.performAndWait([&] {
        auto *added = background.insertNewObject<MOItem>(QStringLiteral("Item"));
        added->setNr(QStringLiteral("B-0"));
        background.deleteObject(background.existingObjectWithID(removedID));
        ASSERT_TRUE(background.save());
    });
    // processEvents delivers the queued merge, and endEvent then reports it: B-0 is inserted at
    // the top and B-1 is removed.
    QCoreApplication::processEvents();
    endEvent();

    EXPECT_EQ(numbers(list), (QStringList{"B-0", "B-2"}));
    EXPECT_EQ(checks.inserts.count(), 1);
    EXPECT_EQ(checks.removals.count(), 1);
    EXPECT_EQ(checks.resets.count(), 0);
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
}

TEST_F(ArrayControllerTest, LongFetchedList_OpensWithKeysAndReadsTheRowsShownInBatches)
{
    ManagedObjectContext fresh;
    ArrayController list;
    ASSERT_NO_FATAL_FAILURE(listTitledItems(450, fresh, list));
    // Counts the arranged objects that are no longer faults, that is, whose values have been read.
    const auto loaded = [&list] {
        qsizetype read = 0;
        for (const QVariant &object : list.arrangedObjects())
            read += ManagedObject::fromVariant(object)->isFault() ? 0 : 1;
        return read;
    };
    EXPECT_LT(loaded(), 450 / 4); // at most the batch of the row selected first

    // Showing rows 0 and 300 reads their batches. Their neighbours 1 and 301 come along, while the
    // total stays under 450 / 2 = 225.
    EXPECT_EQ(list.data(list.index(0, 0)).toString(), QStringLiteral("Title 000"));
    EXPECT_EQ(list.data(list.index(300, 0)).toString(), QStringLiteral("Title 300"));
    // The rows next to one shown came with it; most of the list was never read.
    EXPECT_FALSE(ManagedObject::fromVariant(list.arrangedObjects().at(301))->isFault());
    EXPECT_FALSE(ManagedObject::fromVariant(list.arrangedObjects().at(1))->isFault());
    EXPECT_LT(loaded(), 450 / 2);
}

// A long list shown in a table makes objects only for the rows shown and selected; the selected row is
// followed through a change that moves it and through a new order fetched anew, and the rows never shown
// stay keys.
// A list that reads only what its columns show asks the store for the stored properties of their key paths'
// first keys, and for a computed key what its class registers it is answered from; a column it cannot
// account for, or a colour of the rows, has whole rows read, as a list that does not ask.
TEST_F(ArrayControllerTest, ReadingShownPropertiesOnly_AsksForWhatTheColumnsRead_ElseWholeRows)
{
    // Makes a column whose identifier and key path are both the given path, with an empty title.
    const auto column = [](const char *keyPath) {
        return ArrangedColumn(QString::fromLatin1(keyPath), QString::fromLatin1(keyPath), QString());
    };
    // With its key path cleared and only a value function left, the column names nothing the list
    // could ask the store for; the case below expects whole rows for it.
    ArrangedColumn computedByFunction = column("custom");
    computedByFunction.keyPath.clear();
    computedByFunction.value = [](const QVariant &) { return QVariant(1); };
    const QStringList status { QStringLiteral("sentDate"), QStringLiteral("entryType"), QStringLiteral("dueDate"),
                               QStringLiteral("keptBalance"), QStringLiteral("keptGross") };
    // Each case gives the columns, whether rows are coloured, and the propertiesToFetch expected
    // when only shown properties are read. A to-one path such as client.primaryName asks for its
    // first key, client; the gross column asks for keptGross.
    const struct {
        const char *name;
        QList<ArrangedColumn> columns;
        bool coloured;
        QStringList read; // empty: whole rows
    } cases[] = {
        { "attributes and to-one paths",
          { column("nr"), column("subject"), column("client.primaryName"), column("entryType.label") }, false,
          { QStringLiteral("nr"), QStringLiteral("subject"), QStringLiteral("client"), QStringLiteral("entryType") } },
        { "a kept amount", { column("nr"), column("gross") }, false, { QStringLiteral("nr"), QStringLiteral("keptGross") } },
        { "the payment status and the gross", { column("paymentStatus"), column("gross") }, false, status },
        { "a computed key without row inputs", { column("nr"), column("isSent") }, false, {} },
        { "a to-many path", { column("nr"), column("lineItems.@count") }, false, {} },
        { "a column computed by a function", { column("nr"), computedByFunction }, false, {} },
        { "the object itself", { column("nr"), ArrangedColumn() }, false, {} },
        { "rows coloured", { column("nr") }, true, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs both ways. Without reading shown properties only, propertiesToFetch stays
        // empty whatever the columns are.
        for (const bool only : { false, true }) {
            ArrayController list;
            list.setColumns(c.columns);
            list.setReadsShownPropertiesOnly(only);
            if (c.coloured)
                list.setColorLabelOf([](const QVariant &) { return 1; });
            ASSERT_TRUE(list.setFetch(context.get(), QStringLiteral("Entry")));
            // fetchRequestWithFilter({}) builds the request without a filter, so only the
            // properties asked for are compared.
            EXPECT_EQ(list.fetchRequestWithFilter({}).propertiesToFetch, only ? c.read : QStringList());
        }
    }

    // Shown rows hold what their cells show; anything else asked of a row reads it whole.
    for (int i = 0; i < 5; ++i) {
        MOItem *made = item(QStringLiteral("R-%1").arg(i), QStringLiteral("Title %1").arg(i));
        made->setPrice(Decimal(10 + i));
    }
    save();
    ManagedObjectContext fresh;
    fresh.setPersistentStoreCoordinator(coordinator);
    ArrayController list;
    list.setColumns({ column("nr"), column("title") });
    // Only nr and title are read, so each row read for its cells ends up partly read rather than
    // whole.
    list.setReadsShownPropertiesOnly(true);
    list.setSortDescriptors({ byNumber() });
    ASSERT_TRUE(list.setFetch(&fresh, QStringLiteral("Item")));
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(list.data(list.index(row, 1)).toString(), QStringLiteral("Title %1").arg(row));
        EXPECT_TRUE(ManagedObject::fromVariant(list.objectAt(row))->isPartlyRead()) << row;
    }
    const QVariant third = list.objectAt(2);
    // Asking for price, which no column shows, reads row 2 whole. Its price 10 + 2 = 12 comes
    // back, it is no longer a fault, and its nr still shows.
    EXPECT_EQ(KeyValue::valueForKey(third, QStringLiteral("price")).value<Decimal>(), Decimal(12));
    EXPECT_FALSE(ManagedObject::fromVariant(third)->isFault());
    EXPECT_EQ(list.data(list.index(2, 0)).toString(), QStringLiteral("R-2"));
}

TEST_F(ArrayControllerTest, LongFetchedList_MakesObjectsOnlyForTheRowsAskedFor_AndFollowsTheSelectedOne)
{
    ManagedObjectContext fresh;
    ArrayController list;
    ASSERT_NO_FATAL_FAILURE(listTitledItems(450, fresh, list));
    ModelChecks checks(&list);
    QTableView view;
    list.attachView(&view);
    view.resize(400, 300);
    view.show();
    QCoreApplication::processEvents();
    // Objects the fresh context holds after the first screen is drawn, checked against one batch
    // of rows plus what those rows refer to.
    const qsizetype firstScreen = fresh.objectCount();
    EXPECT_LE(firstScreen, 100 + 10) << "the batch of the rows shown, and what their rows name";

    // Row 300 lies far past the first screen; selecting it must still hand back its object, titled
    // Title 300.
    ASSERT_TRUE(list.setSelectionIndex(300));
    const auto selectedTitle = [&list] {
        return KeyValue::valueForKey(list.selectedObjects().value(0), QStringLiteral("title")).toString();
    };
    EXPECT_EQ(selectedTitle(), QStringLiteral("Title 300"));

    // The new title sorts before Title 000, so the row goes in at 0 and the selected row moves
    // from 300 to 301 with its object.
    auto *first = fresh.insertNewObject<MOItem>(QStringLiteral("Item"));
    first->setNr(QStringLiteral("K-new"));
    first->setTitle(QStringLiteral("Title -"));
    fresh.processPendingChanges();
    EXPECT_EQ(list.selectionIndex(), 301) << "a row inserted before it moves the selection with its row";
    EXPECT_EQ(selectedTitle(), QStringLiteral("Title 300"));
    Error error;
    // The new item is saved before the re-sort, so the order fetched anew includes it.
    ASSERT_TRUE(fresh.save(&error)) << error.toString().toStdString();
    fresh.processPendingChanges();

    // Views read the rows when the layout has changed (column widths): they read the new rows.
    QString firstReadOnLayout;
    QObject::connect(&list, &QAbstractItemModel::layoutChanged, &list,
                     [&] { firstReadOnLayout = list.data(list.index(0, 0)).toString(); });
    // Descending by title over 451 rows: Title 449 comes first, Title - last at row 450, and the
    // selected Title 300 at 449 - 300 = 149.
    list.setSortDescriptors({SortDescriptor(QStringLiteral("title"), false)});
    EXPECT_EQ(firstReadOnLayout, QStringLiteral("Title 449"));
    EXPECT_EQ(selectedTitle(), QStringLiteral("Title 300")) << "a new order keeps the selection on its object";
    EXPECT_EQ(list.selectionIndex(), 149);
    EXPECT_EQ(list.data(list.index(0, 0)).toString(), QStringLiteral("Title 449"));
    EXPECT_EQ(list.data(list.index(450, 0)).toString(), QStringLiteral("Title -"));
    // The batches of the first screens of both orders and of the selected row: 200 rows were never shown.
    EXPECT_LE(fresh.objectCount(), 3 * 100 + 20) << "rows never shown stay keys";
    EXPECT_EQ(checks.resets.count(), 0);
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
}

// Scrolling a long list to its end and back lets go of the rows scrolled past, so the context can release
// them; the selected rows, the current row and a persistent index keep their objects, and every row shows
// its own values again.
TEST_F(ArrayControllerTest, LongFetchedList_ScrolledToTheEndAndBack_LetsGoOfRowsOutOfView_ButKeepsWhatViewsKeep)
{
    ManagedObjectContext fresh;
    ArrayController list;
    ASSERT_NO_FATAL_FAILURE(listTitledItems(1000, fresh, list));
    ModelChecks checks(&list);
    int letGo = 0;
    // Counting rowsLetGo shows that the list released rows while being read from end to end.
    QObject::connect(&list, &ArrayController::rowsLetGo, &list, [&letGo] { ++letGo; });
    // Two selected rows, a current row at 20 and a persistent index at 700 are what views keep;
    // their objects must survive the release.
    ASSERT_TRUE(list.setSelectionIndexes({10, 500}));
    list.selectionModel()->setCurrentIndex(list.index(20, 0), QItemSelectionModel::NoUpdate);
    const QPersistentModelIndex persistent(list.index(700, 0));
    const QVariantList selected = list.selectedObjects();
    const QVariant current = list.objectAt(20);
    const QVariant persistentObject = list.objectAt(700);
    const auto title = [](int row) { return QStringLiteral("Title %1").arg(row, 3, 10, QLatin1Char('0')); };

    // Reading every row once, from the top, goes through all 1000 rows batch by batch.
    for (int row = 0; row < list.count(); ++row)
        ASSERT_EQ(list.data(list.index(row, 0)).toString(), title(row));
    EXPECT_GT(letGo, 0);
    // Releasing unused objects must bring the count down to about kShownBatches batches of 100
    // plus the few kept objects.
    fresh.releaseUnusedObjects();
    EXPECT_LE(fresh.objectCount(), FetchedResults::kShownBatches * 100 + 3) << "the rows last shown and the kept ones";
    // Reading back from the end reaches rows that were let go, and each must show its own title
    // again.
    for (int row = int(list.count()) - 1; row >= 0; --row)
        ASSERT_EQ(list.data(list.index(row, 0)).toString(), title(row));

    EXPECT_EQ(list.selectedObjects(), selected);
    EXPECT_EQ(selectedNumbers(list), (QStringList{QStringLiteral("C-10"), QStringLiteral("C-500")}));
    EXPECT_EQ(list.objectAt(20), current);
    EXPECT_EQ(list.selectionModel()->currentIndex().row(), 20);
    EXPECT_EQ(persistent.row(), 700);
    EXPECT_EQ(list.objectAt(700), persistentObject);
    EXPECT_EQ(KeyValue::valueForKey(persistentObject, QStringLiteral("title")).toString(), title(700));
    EXPECT_EQ(checks.resets.count(), 0);
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
}

// A long fetched list shown on its first rows counts the rest without a row of its own for each: those
// rows are empty, not editable and find no object, a fixed entry stands after all of them, and the list
// going whole (handed over, or fetched for a change meanwhile) fills them in place, the selection and a
// persistent index staying on their objects.
TEST_F(ArrayControllerTest, LongFetchedList_OnItsFirstRows_CountsTheRest_AndGoesWholeInPlace)
{
    constexpr int kItems = 450;
    for (int i = 0; i < kItems; ++i)
        item(QStringLiteral("C-%1").arg(i), QStringLiteral("Title %1").arg(i, 3, 10, QLatin1Char('0')));
    save();
    const auto title = [](int i) { return QStringLiteral("Title %1").arg(i, 3, 10, QLatin1Char('0')); };
    const struct {
        const char *name;
        std::function<void(ManagedObjectContext &, ArrayController &)> wholeBy;
        QString row301; // the fixed entry and 300 rows before it
        QString last; // the last item's row
        int persistentRow; // of the row at 50 before
        bool rowsShownStay = false; // no layout change: the rows shown are neither read nor drawn again
    } cases[] = {
        { "handed over",
          [](ManagedObjectContext &fresh, ArrayController &list) {
              // The rows the context lists for the same request are handed over, which makes the
              // list whole with no change of order; row 300 shows Title 300 and the index from 50
              // stays at 50.
              list.setFilterPredicate(list.filterPredicate(),
                                      fresh.fetchListedRows(list.fetchRequestWithFilter(list.filterPredicate())), {});
          },
          title(300), title(449), 50, true },
        { "a first row renamed past the rest",
          [](ManagedObjectContext &fresh, ArrayController &list) {
              // Row 3 renamed to Title 999 moves past all the others, so later rows shift up one:
              // row 300 shows Title 301, the last item row shows Title 999, and the persistent
              // index moves from 50 to 49.
              ManagedObject::fromVariant(list.objectAt(3))->setValueForKey(QStringLiteral("Title 999"), QStringLiteral("title"));
              fresh.processPendingChanges();
          },
          title(301), QStringLiteral("Title 999"), 49 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ManagedObjectContext fresh;
        fresh.setPersistentStoreCoordinator(coordinator);
        ArrayController list;
        list.setColumns({{QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Title"), {}, true}});
        list.setSortDescriptors({SortDescriptor(QStringLiteral("title"))});
        Error error;
        // Fetched this way, the list starts out not whole. The count covers all 450 items plus the
        // fixed entry, but the checks below find only the first 100 rows with objects.
        ASSERT_TRUE(list.setFetch(&fresh, QStringLiteral("Item"), {}, &error, 200)) << error.toString().toStdString();
        ModelChecks checks(&list);
        const QVariantMap none{{QStringLiteral("nr"), QStringLiteral("None")}};
        list.setAppendedObjects({none});
        ASSERT_FALSE(list.isWhole());
        EXPECT_EQ(list.count(), kItems + 1);
        EXPECT_EQ(list.rowCount(), kItems + 1);
        EXPECT_EQ(list.data(list.index(99, 0)).toString(), title(99));
        // Row 300 lies past the known rows: it shows nothing, is not editable and has no object,
        // while the fixed entry still sits at 450.
        EXPECT_EQ(list.data(list.index(300, 0)).toString(), QString()) << "not known yet";
        EXPECT_FALSE(list.objectAt(300).isValid());
        EXPECT_TRUE(list.flags(list.index(99, 0)) & Qt::ItemIsEditable);
        EXPECT_FALSE(list.flags(list.index(300, 0)) & Qt::ItemIsEditable);
        EXPECT_EQ(list.objectAt(kItems), QVariant(none));
        EXPECT_EQ(list.indexOfObject(none), kItems);
        EXPECT_EQ(list.arrangedObjects().size(), 100 + 1) << "the rows known and the fixed entry";
        EXPECT_LE(fresh.objectCount(), 100 + 10) << "the first batch alone is read";
        // An object fetched directly by row 300's title is not found in the list while its row is
        // still unknown.
        const QVariant past = fresh.executeFetchRequest(FetchRequest(
            QStringLiteral("Item"), Predicate::parse(QStringLiteral("title == %@"), { title(300) }))).value(0)->toVariant();
        EXPECT_EQ(list.indexOfObject(past), -1);
        ASSERT_TRUE(list.setSelectionIndex(5));
        const QVariantList selected = list.selectedObjects();
        // The selection at 5 and the persistent index at 50 lie in the known rows and must stay on
        // their objects when the list goes whole.
        const QPersistentModelIndex persistent(list.index(50, 0));
        const QVariant persistentObject = list.objectAt(50);

        c.wholeBy(fresh, list);
        ASSERT_TRUE(list.isWhole());
        EXPECT_EQ(list.count(), kItems + 1);
        EXPECT_EQ(list.data(list.index(300, 0)).toString(), c.row301);
        EXPECT_EQ(list.data(list.index(kItems - 1, 0)).toString(), c.last);
        EXPECT_EQ(list.objectAt(kItems), QVariant(none));
        EXPECT_EQ(list.arrangedObjects().size(), kItems + 1);
        EXPECT_EQ(list.selectedObjects(), selected);
        EXPECT_EQ(persistent.row(), c.persistentRow);
        EXPECT_EQ(list.objectAt(c.persistentRow), persistentObject);
        EXPECT_EQ(checks.resets.count(), 0);
        // When the rows are handed over, those already known are neither laid out again nor
        // reported as changed; only rows from 100 on may receive updates.
        if (c.rowsShownStay) {
            EXPECT_EQ(checks.layouts.count(), 0);
            for (const QList<QVariant> &told : checks.updates)
                EXPECT_GE(told.at(0).toModelIndex().row(), 100) << "a row known before was told changed";
        }
        EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
    }
}

// A selection that reaches rows not known yet (Select All, a range to the end, a click) has the rest fetched
// at once: the rows fill in place and keep the selection, so that no selected row lacks its object. Rows
// known alone leave the rest to come. Should the store have changed underneath, the rows are arranged anew
// and the selection stays on the objects it had.
TEST_F(ArrayControllerTest, LongFetchedList_ASelectionReachingRowsNotKnown_HasTheRestFetchedInPlace)
{
    constexpr int kItems = 450;
    for (int i = 0; i < kItems; ++i)
        item(QStringLiteral("C-%1").arg(i), QStringLiteral("Title %1").arg(i, 3, 10, QLatin1Char('0')));
    save();
    const QVariantMap none{{QStringLiteral("nr"), QStringLiteral("None")}};
    // Rows 0 through kItems inclusive, 451 in all, the last being the fixed entry.
    const auto allRows = [] {
        QList<qsizetype> rows;
        for (qsizetype row = 0; row <= kItems; ++row)
            rows.append(row);
        return rows;
    };
    const auto rowsFrom = [](qsizetype first, qsizetype last) {
        QList<qsizetype> rows;
        for (qsizetype row = first; row <= last; ++row)
            rows.append(row);
        return rows;
    };
    // Each case selects through the table and states the selected rows it expects and whether the
    // list went whole. The last case changes the store first.
    const struct {
        const char *name;
        std::function<void(QTableView &)> select;
        QList<qsizetype> rows; // selected after
        bool whole;
        bool changedUnderneath = false;
    } cases[] = {
        { "Select All", [](QTableView &table) { table.selectAll(); }, allRows(), true },
        { "a range past the first rows",
          [](QTableView &table) {
              table.selectionModel()->select(QItemSelection(table.model()->index(90, 0), table.model()->index(300, 0)),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
          },
          rowsFrom(90, 300), true },
        { "a click on the last row",
          [](QTableView &table) {
              table.selectionModel()->setCurrentIndex(table.model()->index(kItems - 1, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
          },
          {kItems - 1}, true },
        { "rows known alone",
          [](QTableView &table) {
              table.selectionModel()->select(QItemSelection(table.model()->index(5, 0), table.model()->index(99, 0)),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
          },
          rowsFrom(5, 99), false },
        { "Select All, the store changed underneath", [](QTableView &table) { table.selectAll(); }, {}, true, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ManagedObjectContext fresh;
        fresh.setPersistentStoreCoordinator(coordinator);
        ArrayController list;
        list.setColumns({{QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Title")}});
        list.setSortDescriptors({SortDescriptor(QStringLiteral("title"))});
        ASSERT_TRUE(list.setFetch(&fresh, QStringLiteral("Item"), {}, nullptr, 200));
        list.setAppendedObjects({none});
        QTableView table;
        list.attachView(&table);
        ASSERT_FALSE(list.isWhole());
        MOItem *added = nullptr;
        if (c.changedUnderneath) {
            // The item is saved through the fixture context, which the fresh context does not
            // follow. Title 000a sorts right after Title 000, at row 1, so the list's row count is
            // out of date.
            added = item(QStringLiteral("C-new"), QStringLiteral("Title 000a"));
            save();
        }
        ModelChecks checks(&list);
        // Counts how often selectedObjectsChanged fires during the one selection.
        QSignalSpy told(&list, &ArrayController::selectedObjectsChanged);

        c.select(table);
        EXPECT_EQ(list.isWhole(), c.whole);
        const QVariantList selected = list.selectedObjects();
        const QList<qsizetype> rows = list.selectionIndexes();
        // Every selected row must have its object; indexes and objects pair up one to one.
        ASSERT_EQ(selected.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            ASSERT_TRUE(selected[i].isValid()) << "row " << rows[i] << " selected without its object";
            EXPECT_EQ(selected[i], list.objectAt(rows[i]));
        }
        if (c.changedUnderneath) {
            // With the store changed, the rows are arranged anew into 450 + 1 + 1 = 452. The
            // selection keeps the 101 objects it had, 100 known rows and the fixed entry, rather
            // than spreading to every row.
            EXPECT_EQ(list.count(), kItems + 2);
            EXPECT_EQ(selected.size(), 100 + 1) << "the rows known and the fixed entry, as they were";
            EXPECT_EQ(list.indexOfObject(fresh.objectWithID(added->objectID())->toVariant()), 1);
            EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
            continue;
        }
        EXPECT_EQ(rows, c.rows);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            // Row kItems is the fixed entry, checked by its nr; the other rows are checked by
            // title.
            const QString title = rows[i] == kItems ? QStringLiteral("None")
                                                    : QStringLiteral("Title %1").arg(rows[i], 3, 10, QLatin1Char('0'));
            EXPECT_EQ(KeyValue::valueForKey(selected[i], rows[i] == kItems ? QStringLiteral("nr") : QStringLiteral("title")),
                      title) << rows[i];
        }
        ASSERT_GE(told.count(), 1);
        // There must be a single selectedObjectsChanged carrying every object, and no layout
        // change, because the rows are filled in place.
        EXPECT_EQ(told.count(), 1) << "told once, with every object";
        EXPECT_EQ(checks.layouts.count(), 0) << "filled in place";
        EXPECT_EQ(checks.resets.count(), 0);

        // The list handed over from elsewhere afterwards changes nothing of the selection.
        list.setFilterPredicate(list.filterPredicate(), fresh.fetchListedRows(list.fetchRequestWithFilter(list.filterPredicate())), {});
        ASSERT_TRUE(list.isWhole());
        EXPECT_EQ(list.selectionIndexes(), c.rows);
        EXPECT_EQ(list.selectedObjects().size(), c.rows.size());
        EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
    }
}

TEST_F(ArrayControllerTest, FilterAndSort_NarrowAndOrderInNaturalNumberOrder)
{
    item(QStringLiteral("RE-10"), QStringLiteral("Desk"));
    item(QStringLiteral("RE-9"), QStringLiteral("Chair"));
    item(QStringLiteral("RE-2"), QStringLiteral("Armchair"));
    save();
    ArrayController list;
    list.setFetch(context.get(), QStringLiteral("Item"));
    ModelChecks checks(&list);

    list.setSortDescriptors({byNumber()});
    // Natural order puts RE-2 before RE-9 before RE-10, and descending order reverses that.
    EXPECT_EQ(numbers(list), (QStringList{"RE-2", "RE-9", "RE-10"}));
    list.setSortDescriptors({byNumber(false)});
    EXPECT_EQ(numbers(list), (QStringList{"RE-10", "RE-9", "RE-2"}));
    // CONTAINS[c] ignores case, so Chair and Armchair match chair and Desk (RE-10) drops out.
    list.setFilterPredicate(Predicate::parse(QStringLiteral("title CONTAINS[c] 'chair'")));
    EXPECT_EQ(numbers(list), (QStringList{"RE-9", "RE-2"}));
    // As the user types: each keystroke narrows further.
    list.setFilterPredicate(Predicate::parse(QStringLiteral("title CONTAINS[c] 'armc'")));
    EXPECT_EQ(numbers(list), (QStringList{"RE-2"}));
    // An empty predicate clears the filter and all 3 rows come back, all through changes in place
    // rather than resets.
    list.setFilterPredicate({});
    EXPECT_EQ(list.count(), 3);

    EXPECT_EQ(checks.resets.count(), 0);
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
}

TEST_F(ArrayControllerTest, Selection_StaysOnItsObjectsAcrossAReSortAndAFilter)
{
    item(QStringLiteral("S-1"));
    item(QStringLiteral("S-2"));
    item(QStringLiteral("S-3"));
    save();
    ArrayController list;
    list.setFetch(context.get(), QStringLiteral("Item"));
    list.setSortDescriptors({byNumber()});
    ModelChecks checks(&list);
    ASSERT_TRUE(list.setSelectionIndexes({0, 1}));
    EXPECT_EQ(selectedNumbers(list), (QStringList{"S-1", "S-2"}));

    // Reversing the order moves S-1 and S-2 to rows 2 and 1. The selection follows its objects and
    // lists them in row order, S-2 then S-1.
    list.setSortDescriptors({byNumber(false)});
    EXPECT_EQ(list.selectionIndexes(), (QList<qsizetype>{1, 2}));
    EXPECT_EQ(selectedNumbers(list), (QStringList{"S-2", "S-1"}));

    // Filtering out S-2 also removes it from the selection, leaving S-1.
    list.setFilterPredicate(Predicate::parse(QStringLiteral("nr != 'S-2'")));
    EXPECT_EQ(selectedNumbers(list), QStringList{"S-1"});
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
}

TEST_F(ArrayControllerTest, RemovingTheSelectedRow_SelectsTheOneNowInItsPlace)
{
    item(QStringLiteral("D-1"));
    MOItem *second = item(QStringLiteral("D-2"));
    item(QStringLiteral("D-3"));
    save();
    ArrayController list;
    list.setFetch(context.get(), QStringLiteral("Item"));
    list.setSortDescriptors({byNumber()});
    EXPECT_EQ(list.selectionIndex(), 0); // a list avoids an empty selection
    list.selectObject(second->toVariant());

    // Deleting the selected D-2 selects D-3, the row that now stands at index 1.
    context->deleteObject(second);
    endEvent();
    EXPECT_EQ(selectedNumbers(list), QStringList{"D-3"});

    // With avoidsEmptySelection off, setting index -1 leaves the selection empty.
    list.setAvoidsEmptySelection(false);
    list.setSelectionIndex(-1);
    EXPECT_TRUE(list.selectedObjects().isEmpty());
}

TEST_F(ArrayControllerTest, FixedEntries_StandBeforeAndAfterWhateverTheOrder)
{
    item(QStringLiteral("F-2"));
    item(QStringLiteral("F-1"));
    save();
    ArrayController list;
    list.setFetch(context.get(), QStringLiteral("Item"));
    ModelChecks checks(&list);
    const QVariantMap all{{QStringLiteral("nr"), QStringLiteral("All")}};
    const QVariantMap none{{QStringLiteral("nr"), QStringLiteral("None")}};
    // Plain maps serve as fixed entries, and their nr reads through KeyValue just like an
    // object's.
    list.setPrependedObjects({all});
    list.setAppendedObjects({none});

    list.setSortDescriptors({byNumber()});
    EXPECT_EQ(numbers(list), (QStringList{"All", "F-1", "F-2", "None"}));
    // Descending order reverses only the items: All stays first and None stays last. The filter
    // below also leaves both entries in place.
    list.setSortDescriptors({byNumber(false)});
    EXPECT_EQ(numbers(list), (QStringList{"All", "F-2", "F-1", "None"}));
    list.setFilterPredicate(Predicate::parse(QStringLiteral("nr == 'F-1'")));
    EXPECT_EQ(numbers(list), (QStringList{"All", "F-1", "None"}));
    // A fixed entry can be selected but is not editable.
    EXPECT_TRUE(list.selectObject(all));
    EXPECT_EQ(list.selectionIndex(), 0);
    EXPECT_FALSE(list.flags(list.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
}

TEST_F(ArrayControllerTest, SelectObjectHiddenByTheFilter_ClearsTheFilterOnlyWhenAsked)
{
    MOItem *chair = item(QStringLiteral("H-1"), QStringLiteral("Chair"));
    MOItem *desk = item(QStringLiteral("H-2"), QStringLiteral("Desk"));
    save();
    // H-3 is inserted after the save and excluded by the fetch predicate, so it is not in the
    // content at all.
    MOItem *elsewhere = item(QStringLiteral("H-3"));
    ArrayController list;
    list.setFetch(context.get(), QStringLiteral("Item"), Predicate::parse(QStringLiteral("nr != 'H-3'")));
    const PredicatePtr onlyChairs = Predicate::parse(QStringLiteral("title == 'Chair'"));
    list.setFilterPredicate(onlyChairs);

    // LeaveFilter selects only what the filter shows: Chair is selected, Desk is refused, and the
    // filter is left as it was.
    EXPECT_TRUE(list.selectObject(chair->toVariant(), ArrayController::HiddenObject::LeaveFilter));
    EXPECT_FALSE(list.selectObject(desk->toVariant(), ArrayController::HiddenObject::LeaveFilter));
    EXPECT_EQ(list.filterPredicate(), onlyChairs);

    // Not in the content at all: the filter stays.
    EXPECT_FALSE(list.selectObject(elsewhere->toVariant(), ArrayController::HiddenObject::ClearFilter));
    EXPECT_EQ(list.filterPredicate(), onlyChairs);

    // ClearFilter drops the filter to reach Desk and then selects it.
    EXPECT_TRUE(list.selectObject(desk->toVariant(), ArrayController::HiddenObject::ClearFilter));
    EXPECT_EQ(list.filterPredicate(), nullptr);
    EXPECT_EQ(list.selectedObjects(), QVariantList{desk->toVariant()});
}

TEST_F(ArrayControllerTest, GivenContent_FollowsChangesOfItsObjects)
{
    MOItem *one = item(QStringLiteral("G-1"));
    MOItem *two = item(QStringLiteral("G-2"));
    MOItem *three = item(QStringLiteral("G-3"));
    // The items are not saved; the content is handed in directly rather than fetched.
    endEvent();
    ArrayController list;
    ModelChecks checks(&list);
    list.setSortDescriptors({byNumber()});
    // Handed in as G-3, G-1, G-2, the items are arranged by the sort descriptors into number
    // order.
    list.setContent({three->toVariant(), one->toVariant(), two->toVariant()});
    EXPECT_EQ(numbers(list), (QStringList{"G-1", "G-2", "G-3"}));
    checks.clearCounts();

    // Renumbering G-1 to G-4 moves it to the end, which is reported as a single move.
    one->setNr(QStringLiteral("G-4"));
    endEvent();
    EXPECT_EQ(numbers(list), (QStringList{"G-2", "G-3", "G-4"}));
    EXPECT_EQ(checks.moves.count(), 1);

    context->deleteObject(two);
    endEvent();
    EXPECT_EQ(numbers(list), (QStringList{"G-3", "G-4"}));
    EXPECT_EQ(checks.removals.count(), 1);
    EXPECT_EQ(checks.resets.count() + checks.layouts.count(), 0);
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
}

TEST_F(ArrayControllerTest, GivenRecordsWithEqualEntries_ShowEachOfThem)
{
    // Plain strings serve as records, so equal names stand for equal entries.
    const auto units = [](const QStringList &names) {
        QVariantList records;
        for (const QString &name : names)
            records.append(name);
        return records;
    };
    const auto shown = [](const ArrayController &list) {
        QStringList names;
        for (const QVariant &entry : list.arrangedObjects())
            names.append(entry.toString());
        return names;
    };
    ArrayController list;
    ModelChecks checks(&list);
    // Equal entries each keep their own row. Replacing the content with fewer and then more
    // duplicates must still yield the right rows and consistent model signals.
    list.setContent(units({"Stk", "h", "Stk"}));
    ASSERT_EQ(shown(list), (QStringList{"Stk", "h", "Stk"}));

    list.setContent(units({"Stk", "h"}));
    EXPECT_EQ(shown(list), (QStringList{"Stk", "h"}));
    list.setContent(units({"h", "Stk", "Stk", "Stk"}));
    EXPECT_EQ(shown(list), (QStringList{"h", "Stk", "Stk", "Stk"}));
    EXPECT_EQ(list.rowCount(), 4);
    EXPECT_TRUE(checks.failures().isEmpty()) << checks.failures().join(u'\n').toStdString();
}

TEST_F(ArrayControllerTest, Add_InsertsSelectsAndStartsEditingTheColumn)
{
    // Nothing is inserted, so the list starts empty and the added object becomes row 0.
    save();
    ArrayController list;
    list.setColumns({{QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number"), {}, true},
                     {QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Title"), {}, true}});
    list.setFetch(context.get(), QStringLiteral("Item"));
    QTableView view;
    list.attachView(&view);
    view.show();
    // Tells add which column to open an editor in, here title, column 1.
    list.setEditColumn(&view, QStringLiteral("title"));

    // add inserts an object and selects it. After the next event pass, an editor is open on row
    // 0's title cell.
    ManagedObject *added = list.add();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(list.selectedObjects(), QVariantList{added->toVariant()});
    QCoreApplication::processEvents();

    auto *editor = qobject_cast<QLineEdit *>(view.indexWidget(list.index(0, 1)));
    ASSERT_NE(editor, nullptr);
    // Typing Lamp and pressing Return commits through the delegate into the object's title.
    QTest::keyClicks(editor, QStringLiteral("Lamp"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits on the next pass
    EXPECT_EQ(added->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("Lamp"));
}

TEST_F(ArrayControllerTest, HeaderClick_SortsByTheColumnAndViewsShareTheSelection)
{
    item(QStringLiteral("V-10"));
    item(QStringLiteral("V-9"));
    save();
    ArrayController list;
    list.setColumns({{QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number")}});
    list.setFetch(context.get(), QStringLiteral("Item"));
    QTableView view;
    list.attachView(&view);
    // attachView gives the view the controller's own selection model, so both share one selection.
    EXPECT_EQ(view.selectionModel(), list.selectionModel());
    // ColumnIdentifierRole on a header returns that column's identifier.
    EXPECT_EQ(list.headerData(0, Qt::Horizontal, ItemRoles::ColumnIdentifierRole).toString(), QStringLiteral("nr"));

    // Sorting the view by column 0 sorts the list by nr, with V-9 before V-10 in numeric order.
    view.sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(numbers(list), (QStringList{"V-9", "V-10"}));
    // Selecting row 1 in the view selects V-10 in the list through the shared selection model.
    view.selectRow(1);
    EXPECT_EQ(selectedNumbers(list), QStringList{"V-10"});
}
