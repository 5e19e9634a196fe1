#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Additions/UserDefaultsAdditions.h"
#include "Model/Controllers/INClientController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/QueryPlanner.h"
#include "Platform/Predicates/Predicate.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controllers/ItemRoles.h"
#include "ViewsAndControls/Formatters/INPaymentStatusFormatter.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Workbench/Content/BackgroundFilterFetch.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Contacts/INWorkbenchClientController.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Documents/INEntryGeneralViewController.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INEntryListCommands.h"
#include "Workbench/Documents/INLineItemsTableModel.h"
#include "Workbench/Documents/INMakeDocumentAction.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>

namespace {

using namespace WorkbenchWindowTest;

class INWorkbenchEntryControllerTest : public WorkbenchWindowFixture
{
protected:
    void SetUp() override { INWorkbenchEntryController::registerController(); }

    // A draft of the type with one priced line.
    static MOEntry *document(ManagedObjectContext &context, const char *typeName, const char *subject, int price)
    {
        MOEntry *entry = INEntryController(context).createDefaultEntryWithTypeName(QString::fromLatin1(typeName));
        entry->setSubject(QString::fromLatin1(subject));
        MOLineItem *line
            = INEntryLineItemController(context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, entry);
        line->setTitle(QString::fromLatin1(subject));
        line->setQuantity1(Decimal(1));
        line->setPrice(Decimal(price));
        return entry;
    }

    // The pane showing the documents, current in the workbench.
    INWorkbenchEntryController *showPane(INWorkbench *workbench)
    {
        workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
        settle();
        return dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
    }
    // The sum bar's text, once a pending update of the sums has run.
    static QString totalsText(INWorkbenchEntryController *pane)
    {
        pane->totalsCalculator();
        const auto *label = pane->view()->findChild<QLabel *>(QStringLiteral("totalsLabel"));
        return label ? label->text() : QString();
    }
    // The visible entries of a menu, submenus as "title>".
    static QStringList menuTitles(const QMenu *menu)
    {
        QStringList titles;
        for (const QAction *action : menu->actions())
            if (action->isVisible() && !action->isSeparator())
                titles.append(action->menu() ? action->text() + QLatin1Char('>') : action->text());
        return titles;
    }

    // A client named as the user types it in: a company by its name, a person by the contact's names.
    static MOClient *client(ManagedObjectContext &context, const char *company, const char *firstName = "",
                            const char *lastName = "")
    {
        MOClient *made = INClientController(context).createDefaultClient(NumberTearing::TearNext);
        made->setIsCompany(*company != 0);
        made->setCompany(QString::fromUtf8(company));
        MOClientContact *contact = made->addNewClientContact();
        contact->setFirstName(QString::fromUtf8(firstName));
        contact->setLastName(QString::fromUtf8(lastName));
        made->setDefaultContact(contact);
        return made;
    }

    // Three saved invoices of different totals, and the pane showing them.
    INWorkbenchEntryController *paneOverThreeInvoices(INWorkbench *workbench)
    {
        ManagedObjectContext &context = *workbench->managedObjectContext();
        document(context, "Invoice", "Middle", 200);
        document(context, "Invoice", "Dearest", 900);
        document(context, "Invoice", "Cheapest", 50);
        EXPECT_TRUE(context.save());
        settle();
        return showPane(workbench);
    }

    // How the store runs a fetch of documents from a context without unsaved changes: what SQL decides.
    static QueryPlan storePlan(ManagedObjectContext &context, const FetchRequest &request)
    {
        const EntityDescription *entry = context.persistentStoreCoordinator()->model().entity(request.entityName);
        QueryPlanner::Classes classes;
        classes.objectKey = [](const QVariant &) { return std::optional<qint64>(); };
        classes.readsStoredValue = [](const EntityDescription &concrete, const QString &key) {
            const ManagedObject *prototype = ObjectClassRegistry::prototypeForEntity(concrete);
            return !prototype || !prototype->answersStoredKeyItself(key);
        };
        classes.computedKeyOrder = [](const EntityDescription &concrete, const QString &key) {
            return ObjectClassRegistry::orderEquivalentForEntity(concrete, key);
        };
        QueryPlanner planner(*entry, entry->concreteEntities(), classes);
        return planner.plan(request);
    }

    // A payment of the document's currency, made now: money in, or paid out.
    static void pay(MOEntry *entry, int amount, bool outgoing)
    {
        ManagedObjectContext &context = *entry->managedObjectContext();
        auto *payment = context.insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
        payment->setAmount(Decimal(amount));
        payment->setIsOutgoing(outgoing);
        payment->setCurrency(entry->currency());
        payment->setPaymentDate(QDateTime::currentDateTime());
        payment->setEntry(entry);
    }

    // The documents saved, and the pane listing them all, a chosen filter fetched in the background.
    INWorkbenchEntryController *paneFilteringInTheBackground(INWorkbench *workbench)
    {
        EXPECT_TRUE(workbench->managedObjectContext()->save());
        settle();
        INWorkbenchEntryController *pane = showPane(workbench);
        if (!pane)
            return nullptr;
        pane->setContentPredicate(nullptr);
        settle();
        pane->backgroundFilterFetch().setInBackgroundAfter(std::chrono::milliseconds(0));
        return pane;
    }

    // The subjects the window's own fetch of the list's request gives, in its order.
    static QStringList fetchedHere(ArrayController *list)
    {
        QStringList listed;
        for (ManagedObject *object :
             list->managedObjectContext()->executeFetchRequest(list->fetchRequestWithFilter(list->filterPredicate())))
            listed.append(static_cast<MOEntry *>(object)->subject());
        return listed;
    }

    // What was read until now let go, the filter chosen and fetched in the background: the pane lists what
    // the window's own fetch gives.
    static void chooseInTheBackground(INWorkbenchEntryController *pane, ManagedObjectContext &context,
                                      const QString &filter)
    {
        BackgroundFilterFetch &fetch = pane->backgroundFilterFetch();
        ArrayController *list = pane->arrayController();
        for (const QVariant &row : list->arrangedObjects())
            context.refreshObject(ManagedObject::fromVariant(row), false);
        context.releaseUnusedObjects();

        pane->chooseFilterPredicate(Predicate::parse(filter));
        ASSERT_TRUE(fetch.isFetching());
        ASSERT_TRUE(QTest::qWaitFor([&fetch] { return !fetch.isFetching(); }, 20000));
        EXPECT_EQ(listedSubjects(pane), fetchedHere(list));
    }

    // A click in the middle of the column's header.
    static void clickHeader(QTableView *table, int column)
    {
        ASSERT_GE(column, 0);
        QHeaderView *header = table->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                 header->height() / 2));
        settle();
    }

    // The subjects the pane lists, in its order.
    static QStringList listedSubjects(INWorkbenchContentController *pane)
    {
        QStringList subjects;
        for (const QVariant &object : pane->arrayController()->arrangedObjects())
            subjects.append(static_cast<MOEntry *>(KeyValue::object(object))->subject());
        return subjects;
    }

    static QStringList titles(const INWorkbenchContentController::FilterGroups &groups)
    {
        QStringList all;
        for (const auto &group : groups)
            for (const auto &filter : group)
                all.append(filter.title);
        return all;
    }
};

// Estimate filters show only while an estimate is listed, before the payment and date filters; the
// pane's detail view is the document's lines.
TEST_F(INWorkbenchEntryControllerTest, DocumentsPane_OffersEstimateFiltersOnlyWithAnEstimateListed)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = document(context, "Invoice", "Shop fitting", 1200);
    document(context, "Invoice", "Window lettering", 340);
    settle();
    workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    settle();
    auto *pane = dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
    ASSERT_NE(pane, nullptr);
    pane->refreshAvailableFilterPredicates();
    EXPECT_EQ(titles(pane->availableFilterPredicates()),
              (QStringList { QStringLiteral("Pending"), QStringLiteral("Overdue"), QStringLiteral("Paid"),
                             QStringLiteral("Today"), QStringLiteral("Yesterday"), QStringLiteral("This month"),
                             QStringLiteral("Previous month"), QStringLiteral("This year"),
                             QStringLiteral("Previous year") }));
    document(context, "Estimate", "Signage estimate", 800);
    settle();
    pane->refreshAvailableFilterPredicates();
    ASSERT_EQ(pane->availableFilterPredicates().size(), 3);
    EXPECT_EQ(titles({ pane->availableFilterPredicates().first() }),
              (QStringList { QStringLiteral("Pending"), QStringLiteral("Accepted"), QStringLiteral("Declined") }));

    pane->selectObject(KeyValue::fromObject(invoice));
    settle();
    EXPECT_EQ(pane->linesController()->editor().entry(), invoice);

    const QString folder = WorkbenchTest::screenshotFolder();
    if (!folder.isEmpty()) {
        QMainWindow *window = workbench->window();
        window->resize(1180, 720);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // The sidebar counts the documents made above a moment after they were made, as it does for the user.
        QTest::qWait(2 * INWorkbenchSidebarViewController::kCountRefreshDelayMilliseconds);
        EXPECT_TRUE(QTest::qWaitFor([workbench] { return workbench->sidebarViewController()->countsAreCurrent(); }, 20000));
        settle();
        window->grab().save(QDir(folder).filePath(QStringLiteral("DocumentsPane.png")));
    }
}

// The Payment column says each payment status in words, never the stored word ("overdue"); a draft owes
// nothing and shows none.
TEST_F(INWorkbenchEntryControllerTest, PaymentColumn_ShowsTheStatusInWords)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    const struct {
        const char *subject;
        bool sent;
        int dueInDays;
        int percentPaid;
        const char *status;
        const char *shown;
    } cases[] = {
        { "A draft", false, -10, 0, "", "" },         { "B open", true, 30, 0, "open", "Open" },
        { "C overdue", true, -10, 0, "overdue", "Overdue" }, { "D partly", true, 30, 40, "partial", "Partly Paid" },
        { "E settled", true, -10, 100, "paid", "Paid" },
    };
    for (const auto &c : cases) {
        MOEntry *entry = document(context, "Invoice", c.subject, 100);
        if (c.sent)
            entry->setSentDate(QDateTime(QDate::currentDate().addDays(-40), QTime(9, 0)));
        entry->setDueDate(QDateTime(QDate::currentDate().addDays(c.dueInDays), QTime(9, 0)));
        if (c.percentPaid) {
            auto *payment = context.insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
            payment->setAmount(entry->gross() * Decimal(c.percentPaid) / Decimal(100));
            payment->setCurrency(entry->currency());
            payment->setPaymentDate(QDateTime::currentDateTime());
            payment->setEntry(entry);
        }
        ASSERT_EQ(entry->paymentStatus(), QString::fromLatin1(c.status)) << c.subject;
    }
    ASSERT_TRUE(save(workbench));
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    // Every document, sent or not (the pane opens on the drafts).
    pane->setContentPredicate({});
    settle();
    QMap<QString, QString> expected, shown;
    for (const auto &c : cases)
        expected.insert(QString::fromLatin1(c.subject), QString::fromLatin1(c.shown));
    const QStringList subjects = listedSubjects(pane);
    const QStringList texts = columnTexts(pane, QStringLiteral("paymentStatus"));
    ASSERT_EQ(subjects.size(), texts.size());
    for (qsizetype row = 0; row < subjects.size(); ++row)
        shown.insert(subjects.at(row), texts.at(row));
    EXPECT_EQ(shown, expected);
}

// The list reads of each row only what its columns show (number, type, client, subject, and the status and
// total its kept figures answer): reopened, every row shows what the documents computed before they were
// saved, the rows stay partly read and the sums stand. The selected document's details read it whole; an
// edit in them, its undo and a save of another context show in the rows at once.
TEST_F(INWorkbenchEntryControllerTest, DocumentsList_ReadsOnlyWhatItsColumnsShow_AndShowsWhatTheDocumentsCompute)
{
    const QString path = copyNewDatabase();
    INWorkbench *workbench = open(path);
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext *context = workbench->managedObjectContext();
    MOClient *company = client(*context, "Holzbau GmbH");
    MOClient *person = client(*context, "", "Anna", "Bauer");
    const struct {
        const char *type;
        const char *subject;
        int price;
        bool sent;
        int dueInDays;
        int percentPaid;
    } cases[] = {
        { "Invoice", "Open", 100, true, 30, 0 },          { "Invoice", "Overdue", 120, true, -10, 0 },
        { "Invoice", "Partly paid", 200, true, 30, 40 },  { "Invoice", "Paid", 90, true, -10, 100 },
        { "Invoice", "Credited", 300, true, 30, 0 },      { "CreditNote", "Credit note", 100, true, 30, 0 },
        { "Estimate", "Estimate", 500, true, -10, 0 },    { "Invoice", "Draft", 70, false, 0, 0 },
    };
    // A payment of a share of the document's gross, in its currency.
    const auto payShare = [](MOEntry *entry, int percent) {
        ManagedObjectContext &owner = *entry->managedObjectContext();
        auto *payment = owner.insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
        payment->setAmount(entry->gross() * Decimal(percent) / Decimal(100));
        payment->setCurrency(entry->currency());
        payment->setPaymentDate(QDateTime::currentDateTime());
        payment->setEntry(entry);
    };
    QMap<QString, MOEntry *> made;
    for (const auto &c : cases) {
        MOEntry *entry = document(*context, c.type, c.subject, c.price);
        entry->setClient(made.size() % 2 ? person : company);
        if (c.sent)
            entry->setSentDate(QDateTime(QDate::currentDate().addDays(-40), QTime(9, 0)));
        entry->setDueDate(QDateTime(QDate::currentDate().addDays(c.dueInDays), QTime(9, 0)));
        if (c.percentPaid)
            payShare(entry, c.percentPaid);
        made.insert(QString::fromLatin1(c.subject), entry);
    }
    made.value(QStringLiteral("Credited"))->addDestinationEntry(made.value(QStringLiteral("Credit note")));
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    pane->setContentPredicate({});
    settle();
    // Every cell of each document's row (and its colour), by subject, as the documents compute them.
    const auto rowsBySubject = [](INWorkbenchEntryController *shown) {
        QMap<QString, QStringList> rows;
        const QStringList subjects = listedSubjects(shown);
        QList<QStringList> columns;
        for (const ArrangedColumn &column : shown->columns())
            columns.append(columnTexts(shown, column.keyPath));
        for (qsizetype row = 0; row < subjects.size(); ++row) {
            QStringList cells;
            for (const QStringList &texts : std::as_const(columns))
                cells.append(texts.value(row));
            const ArrayController *list = shown->arrayController();
            cells.append(list->data(list->index(int(row), 0), ItemRoles::ColorLabelRole).toString());
            rows.insert(subjects.at(row), cells);
        }
        return rows;
    };
    const auto sums = [](INWorkbenchEntryController *shown) {
        const INEntriesTotalsCalculator &totals = shown->totalsCalculator();
        return QStringList { QString::number(totals.count()), totals.net().toString(), totals.gross().toString() };
    };
    const QMap<QString, QStringList> computed = rowsBySubject(pane);
    ASSERT_EQ(computed.size(), qsizetype(std::size(cases)));
    EXPECT_EQ(computed.value(QStringLiteral("Credited")).value(4), QStringLiteral("Partly Paid"));
    EXPECT_EQ(computed.value(QStringLiteral("Overdue")).value(4), QStringLiteral("Overdue"));
    const QStringList computedSums = sums(pane);
    ASSERT_TRUE(save(workbench));
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();

    workbench = open(path);
    ASSERT_NE(workbench, nullptr);
    context = workbench->managedObjectContext();
    pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    pane->setContentPredicate({});
    settle();
    EXPECT_EQ(rowsBySubject(pane), computed);
    EXPECT_EQ(sums(pane), computedSums);
    // The status and total as each document computes them from its payments, links and lines (a context
    // with an unsaved document type reads no kept figure: the change reaches every document).
    {
        ManagedObjectContext reader;
        reader.setPersistentStoreCoordinator(context->sharedCoordinator());
        reader.insertNewObject(QStringLiteral("EntryType"));
        for (ManagedObject *object : reader.executeFetchRequest(FetchRequest(QString::fromLatin1(MOEntry::kEntityName)))) {
            const auto *entry = static_cast<MOEntry *>(object);
            const QStringList cells = computed.value(entry->subject());
            EXPECT_EQ(cells.value(4), INPaymentStatusFormatter().stringForObjectValue(entry->paymentStatus()))
                << entry->subject().toStdString();
            EXPECT_EQ(cells.value(5), INPriceFormatter().stringForObjectValue(QVariant::fromValue(entry->gross())))
                << entry->subject().toStdString();
        }
    }
    ArrayController *list = pane->arrayController();
    const auto entryNamed = [list](const QString &subject) -> MOEntry * {
        for (const QVariant &object : list->arrangedObjects()) {
            auto *entry = static_cast<MOEntry *>(KeyValue::object(object));
            if (entry->subject() == subject)
                return entry;
        }
        return nullptr;
    };
    const QVariantList selected = list->selectedObjects();
    qsizetype partlyRead = 0;
    for (const QVariant &object : list->arrangedObjects())
        partlyRead += ManagedObject::fromVariant(object)->isPartlyRead() ? 1 : 0;
    EXPECT_EQ(partlyRead, list->count() - selected.size()) << "only the selected rows are read whole";

    // The details of a row selected read the whole document: its lines, its head.
    MOEntry *credited = entryNamed(QStringLiteral("Credited"));
    ASSERT_NE(credited, nullptr);
    ASSERT_TRUE(credited->isPartlyRead());
    pane->selectObject(KeyValue::fromObject(credited));
    settle();
    EXPECT_FALSE(credited->isFault());
    EXPECT_EQ(pane->linesController()->editor().entry(), credited);
    auto *subjectField = pane->editController()->view()->findChild<QLineEdit *>(QStringLiteral("subjectField"));
    ASSERT_NE(subjectField, nullptr);
    EXPECT_EQ(subjectField->text(), QStringLiteral("Credited"));
    ASSERT_EQ(credited->orderedLineItems().size(), 1);
    EXPECT_EQ(credited->orderedLineItems().first()->price(), Decimal(300));
    EXPECT_EQ(credited->destinationEntries().size(), 1);

    // An edit of the selected document shows in its row, and so does its undo.
    const int row = int(list->indexOfObject(KeyValue::fromObject(credited)));
    const auto cell = [list, row](const char *keyPath) {
        return list->data(list->index(row, list->columnWithIdentifier(QString::fromLatin1(keyPath)))).toString();
    };
    const QString total = cell("gross");
    context->undoManager()->removeAllActions();
    credited->setSubject(QStringLiteral("Credited, renamed"));
    credited->orderedLineItems().first()->setPrice(Decimal(400));
    context->processPendingChanges();
    settle();
    EXPECT_EQ(cell("subject"), QStringLiteral("Credited, renamed"));
    EXPECT_NE(cell("gross"), total);
    EXPECT_EQ(cell("gross"), INPriceFormatter().stringForObjectValue(QVariant::fromValue(credited->gross())));
    while (context->undoManager()->canUndo())
        context->undoManager()->undo();
    context->processPendingChanges();
    settle();
    EXPECT_EQ(cell("subject"), QStringLiteral("Credited"));
    EXPECT_EQ(cell("gross"), total);
    EXPECT_EQ(rowsBySubject(pane), computed);

    // Another context pays the open invoice in full: its row, partly read, shows it paid. (Shown while the
    // edit above was unsaved, every row was read whole; the row let go reads partly again.)
    MOEntry *open = entryNamed(QStringLiteral("Open"));
    ASSERT_NE(open, nullptr);
    context->refreshObject(open, false);
    (void)list->data(list->index(int(list->indexOfObject(KeyValue::fromObject(open))), 0));
    ASSERT_TRUE(open->isPartlyRead());
    const ManagedObjectID openID = open->objectID();
    ManagedObjectContext background(ManagedObjectContext::ConcurrencyType::PrivateQueue);
    background.setPersistentStoreCoordinator(context->sharedCoordinator());
    QObject::connect(&background, &ManagedObjectContext::didSave, context,
                     [context](const ContextSaveInfo &info) { context->mergeChangesFromContextDidSave(info); });
    background.performAndWait([&] {
        auto *paid = static_cast<MOEntry *>(background.existingObjectWithID(openID));
        ASSERT_NE(paid, nullptr);
        payShare(paid, 100);
        Error error;
        ASSERT_TRUE(background.save(&error)) << error.toString().toStdString();
    });
    settle();
    const int openRow = int(list->indexOfObject(KeyValue::fromObject(open)));
    EXPECT_EQ(list->data(list->index(openRow, list->columnWithIdentifier(QStringLiteral("paymentStatus")))).toString(),
              QStringLiteral("Paid"));
    EXPECT_EQ(rowsBySubject(pane).value(QStringLiteral("Open")).value(4), QStringLiteral("Paid"));
}

// A quantity typed in a line of a listed draft (the details' lines, as Return leaves the cell) shows in
// its row's Total at once, the row told to redraw, and so does its undo: the list reads its rows partly,
// the row's total from the kept gross of its saved lines. In a whole list and in a long one shown on its
// first rows.
TEST_F(INWorkbenchEntryControllerTest, LineQuantityTyped_ShowsInTheRowsTotalAtOnce_AndSoDoesItsUndo)
{
    // A long list (past its bound) shows its first rows (a batch of 100) until the rest comes.
    const struct {
        const char *name;
        int documents;
        qsizetype firstRowsAbove;
    } lists[] = { { "Short", 6, 0 }, { "Long", 130, 100 } };
    for (const auto &listed : lists) {
        SCOPED_TRACE(listed.name);
        const QString path = copyNewDatabase(QString::fromLatin1(listed.name));
        INWorkbench *workbench = open(path);
        ASSERT_NE(workbench, nullptr);
        for (int i = 0; i < listed.documents; ++i)
            document(*workbench->managedObjectContext(), "Invoice", QByteArray("Draft " + QByteArray::number(i)).constData(),
                     100 + 10 * i);
        ASSERT_TRUE(save(workbench));
        ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
        settle();
        workbench = open(path);
        ASSERT_NE(workbench, nullptr);
        INWorkbenchEntryController *pane = showPane(workbench);
        ASSERT_NE(pane, nullptr);
        ArrayController *list = pane->arrayController();
        // Every document (the pane opens on the drafts, whose filter judged them whole): let go, each row
        // is read again as the list reads it.
        pane->setContentPredicate({});
        settle();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return list->isWhole() && !pane->backgroundFilterFetch().isFetching(); }, 20000));
        ASSERT_EQ(list->count(), listed.documents);
        ManagedObjectContext *context = workbench->managedObjectContext();
        for (const QVariant &object : list->arrangedObjects())
            context->refreshObject(ManagedObject::fromVariant(object), false);
        for (qsizetype row = 0; row < list->count(); ++row)
            (void)list->data(list->index(int(row), 0));
        if (listed.firstRowsAbove) {
            ASSERT_TRUE(list->setFetch(context, list->entityName(), {}, nullptr, listed.firstRowsAbove));
            ASSERT_FALSE(list->isWhole());
        }

        // A row the list knows, not the one selected.
        auto *edited = static_cast<MOEntry *>(KeyValue::object(list->objectAt(list->selectionIndex() == 1 ? 2 : 1)));
        ASSERT_NE(edited, nullptr);
        // (The first rows of a long list are read whole.)
        if (!listed.firstRowsAbove) {
            ASSERT_TRUE(edited->isPartlyRead()) << "the list reads its rows partly";
        }
        pane->selectObject(KeyValue::fromObject(edited));
        settle();
        ASSERT_EQ(pane->linesController()->editor().entry(), edited);

        const int grossColumn = list->columnWithIdentifier(QStringLiteral("gross"));
        const auto total = [&] {
            const int row = int(list->indexOfObject(KeyValue::fromObject(edited)));
            return list->data(list->index(row, grossColumn)).toString();
        };
        const auto formatted = [](const Decimal &amount) {
            return INPriceFormatter().stringForObjectValue(QVariant::fromValue(amount));
        };
        // Whether the views were told the row's total changed.
        QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
        const auto rowToldToRedraw = [&] {
            const int row = int(list->indexOfObject(KeyValue::fromObject(edited)));
            const bool told = std::any_of(changed.cbegin(), changed.cend(), [&](const QList<QVariant> &signal) {
                const auto from = signal.at(0).value<QModelIndex>(), to = signal.at(1).value<QModelIndex>();
                return from.row() <= row && row <= to.row() && from.column() <= grossColumn
                    && grossColumn <= to.column();
            });
            changed.clear();
            return told;
        };
        const QString saved = total();
        EXPECT_EQ(saved, formatted(edited->gross()));
        context->undoManager()->removeAllActions();

        INLineItemsTableModel *lines = pane->linesController()->model();
        ASSERT_TRUE(lines->setData(lines->index(0, INLineItemsTableModel::QuantityColumn), QStringLiteral("3")));
        context->processPendingChanges();
        settle();
        ASSERT_EQ(edited->orderedLineItems().first()->quantity1(), std::optional<Decimal>(Decimal(3)));
        EXPECT_TRUE(rowToldToRedraw());
        EXPECT_NE(total(), saved);
        EXPECT_EQ(total(), formatted(edited->gross()));

        while (context->undoManager()->canUndo())
            context->undoManager()->undo();
        context->processPendingChanges();
        settle();
        EXPECT_TRUE(rowToldToRedraw());
        EXPECT_EQ(total(), saved);
        ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
        settle();
    }
}

// The sum bar follows the list: a line's new price, saved or not, a new document and a deleted one.
TEST_F(INWorkbenchEntryControllerTest, SumBar_FollowsEditsOfTheListedDocuments)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = document(context, "Invoice", "Shop fitting", 1200);
    ASSERT_TRUE(context.save());
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    const auto expectSums = [&](const char *when, qsizetype count, const Decimal &gross) {
        SCOPED_TRACE(when);
        settle();
        EXPECT_EQ(pane->totalsCalculator().count(), count);
        EXPECT_EQ(pane->totalsCalculator().gross(), gross);
        EXPECT_TRUE(totalsText(pane).startsWith(QString::number(count) + QLatin1Char(' '))) << totalsText(pane).toStdString();
    };
    expectSums("shown", 1, invoice->gross());

    invoice->orderedLineItems().first()->setPrice(Decimal(1500));
    expectSums("a price typed", 1, invoice->gross());
    ASSERT_TRUE(context.save());
    expectSums("saved", 1, invoice->gross());
    MOEntry *other = document(context, "Invoice", "Shelves", 300);
    expectSums("a new document", 2, invoice->gross() + other->gross());
    context.deleteObject(invoice);
    expectSums("a document deleted", 1, other->gross());
}

// The sum bar counts a long list in the locale's grouping, as the sidebar counts it ("1,000 documents",
// "1.000" in German), and a selection of many as well.
TEST_F(INWorkbenchEntryControllerTest, SumBarAndSelection_CountInTheLocalesGrouping)
{
    struct DefaultLocale
    {
        ~DefaultLocale() { QLocale::setDefault(QLocale::c()); }
    } restored;
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    INEntryController documents(context);
    for (int made = 0; made < 1000; ++made)
        documents.createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    ASSERT_TRUE(context.save());
    settle();
    const struct
    {
        const char *locale, *count;
    } cases[] = { { "en_US", "1,000" }, { "de_DE", "1.000" } };
    for (const auto &tried : cases) {
        SCOPED_TRACE(tried.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(tried.locale)));
        INWorkbenchEntryController *pane = showPane(workbench);
        ASSERT_NE(pane, nullptr);
        pane->setContentPredicate({});
        settle();
        ASSERT_EQ(pane->totalsCalculator().count(), 1000);
        const QString count = QString::fromLatin1(tried.count);
        EXPECT_TRUE(totalsText(pane).startsWith(count + QStringLiteral(" documents ")))
            << totalsText(pane).toStdString();
        pane->arrayController()->setSelectedObjects(pane->arrayController()->arrangedObjects());
        EXPECT_TRUE(pane->multipleSelectionTitle().endsWith(QStringLiteral("(%1)").arg(count)))
            << pane->multipleSelectionTitle().toStdString();
        pane->arrayController()->setSelectedObjects({});
        pane->setContentPredicate(Predicate::parse(QStringLiteral("subject == 'none'")));
        settle();
    }
}

// The sums are added up off the main thread after a change: meanwhile the bar greys the sums before, and
// it shows sums as current again only once the new ones are in.
TEST_F(INWorkbenchEntryControllerTest, SumBar_GreysTheSumsBeforeUntilTheNewOnesAreIn)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = document(context, "Invoice", "Shop fitting", 1200);
    document(context, "Invoice", "Shelves", 300);
    ASSERT_TRUE(context.save());
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    const auto *label = pane->view()->findChild<QLabel *>(QStringLiteral("totalsLabel"));
    ASSERT_NE(label, nullptr);
    const QString before = totalsText(pane);
    EXPECT_TRUE(label->isEnabled());

    const struct
    {
        const char *change;
        std::function<void()> make;
    } changes[] = {
        { "a price typed", [&] { invoice->orderedLineItems().first()->setPrice(Decimal(1500)); } },
        { "a new document, saved",
          [&] {
              document(context, "Invoice", "Shelves too", 40);
              ASSERT_TRUE(context.save());
          } },
        { "a filter", [&] { pane->setSearchText(QStringLiteral("Shelves")); } },
    };
    QString last = before;
    for (const auto &step : changes) {
        SCOPED_TRACE(step.change);
        step.make();
        context.processPendingChanges();
        QList<std::pair<bool, QString>> seen;
        for (int turn = 0; turn < 400; ++turn) {
            QCoreApplication::processEvents();
            seen.append({ label->isEnabled(), label->text() });
            if (label->isEnabled() && label->text() != last)
                break;
            QThread::msleep(2);
        }
        const QString now = totalsText(pane);
        EXPECT_NE(now, last);
        EXPECT_TRUE(label->isEnabled());
        bool greyed = false;
        for (const auto &[enabled, text] : seen) {
            greyed = greyed || !enabled;
            if (greyed && enabled) {
                EXPECT_EQ(text, now) << "sums shown as current before the new ones were in";
            }
        }
        last = now;
    }
}

// The sum bar over documents of two currencies, in the window: the sums shown are greyed from a change
// until the new ones are in; the currency pop-up takes the focus from Tab and is chosen with the arrow
// keys. Pictures of each state when screenshots are asked for (AMBREL_SCREENSHOT_DIR).
TEST_F(INWorkbenchEntryControllerTest, SumBar_GreyedUntilCurrent_ItsCurrencyChosenByKeyboard)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    document(context, "Invoice", "Shop fitting", 1200);
    document(context, "Invoice", "Shelves", 300);
    document(context, "Invoice", "Counter", 450)->setCurrency(MOCurrency::currencyForCode(QStringLiteral("CHF"), context, true));
    ASSERT_TRUE(context.save());
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    QMainWindow *window = workbench->window();
    window->resize(1180, 720);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const auto *label = pane->view()->findChild<QLabel *>(QStringLiteral("totalsLabel"));
    auto *currencies = pane->view()->findChild<QComboBox *>(QStringLiteral("currencyPopUpButton"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(currencies, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->isEnabled(); }, 20000));
    const QString euro = MOCurrency::defaultLocale(context)->code();
    EXPECT_TRUE(currencies->isVisible());
    EXPECT_EQ(currencies->currentText(), euro);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("2 documents"))) << label->text().toStdString();
    const QString folder = WorkbenchTest::screenshotFolder();
    const auto picture = [&](const char *name) {
        if (!folder.isEmpty())
            window->grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
    };

    // A document saved: the bar greys the sums it shows on the turn the change reaches it, and shows the
    // new ones, current, once they are in.
    document(context, "Invoice", "Lamp", 80);
    ASSERT_TRUE(context.save());
    bool greyed = false;
    for (int turn = 0; turn < 2000 && !greyed; ++turn) {
        QCoreApplication::processEvents();
        greyed = !label->isEnabled();
        if (greyed) {
            EXPECT_TRUE(label->text().startsWith(QStringLiteral("2 documents"))) << "the sums before, greyed";
            picture("SumBarGreyed.png");
        }
    }
    EXPECT_TRUE(greyed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->isEnabled(); }, 20000));
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("3 documents"))) << label->text().toStdString();
    picture("SumBarCurrent.png");

    // Beside the drafts' empty number, client and payment columns, every subject and total reads whole.
    QTableView *list = pane->tableView();
    ASSERT_NE(list, nullptr);
    const QFontMetrics metrics(list->font());
    for (int column = 0; column < list->model()->columnCount(); ++column) {
        const QString title = list->model()->headerData(column, Qt::Horizontal).toString();
        if (title != QStringLiteral("Subject") && title != QStringLiteral("Total"))
            continue;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QString text = list->model()->index(row, column).data().toString();
            EXPECT_LE(metrics.horizontalAdvance(text) + 6, list->columnWidth(column)) << text.toStdString();
        }
    }
    EXPECT_LE(list->columnViewportPosition(list->model()->columnCount() - 1) + list->columnWidth(list->model()->columnCount() - 1),
              list->viewport()->width())
        << "the list scrolls sideways";

    // By keyboard alone: Tab leaves the list for the currency pop-up below it, where the arrow keys choose
    // the other currency; Shift+Tab goes back to the list, where they move between the documents.
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(0, 0));
    settle();
    ASSERT_EQ(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Tab);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), currencies)
        << "Tab went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    const int chosen = currencies->currentIndex();
    QTest::keyClick(currencies, chosen == 0 ? Qt::Key_Down : Qt::Key_Up);
    settle();
    EXPECT_EQ(currencies->currentText(), QStringLiteral("CHF"));
    EXPECT_EQ(pane->totalsCalculator().selectedCode(), QStringLiteral("CHF"));
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("1 document "))) << label->text().toStdString();
    picture("SumBarSecondCurrency.png");
    QTest::keyClick(currencies, Qt::Key_Backtab);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Down);
    settle();
    EXPECT_EQ(list->currentIndex().row(), 1);
}

// A filter chosen for a list that took long to fetch is fetched in the background: the list shows the
// rows before, greyed, until the new ones are in, and then the rows the window's own fetch gives. A newer
// filter drops an older answer; an edit meanwhile is placed into the rows as they come.
TEST_F(INWorkbenchEntryControllerTest, ChosenFilterOfALongList_IsFetchedInTheBackground_TheOldRowsGreyedMeanwhile)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    for (const char *subject : { "Shop fitting", "Shelves", "Counter", "Sign", "Carpet" })
        document(context, "Invoice", subject, 100);
    ASSERT_TRUE(context.save());
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    BackgroundFilterFetch &fetch = pane->backgroundFilterFetch();
    fetch.setInBackgroundAfter(std::chrono::milliseconds(0));
    QTableView *table = pane->tableView();
    ASSERT_NE(table, nullptr);
    const QColor text = table->palette().color(QPalette::Active, QPalette::Text);
    const auto subjects = [pane] {
        QStringList listed;
        for (const QVariant &row : pane->arrayController()->arrangedObjects())
            listed.append(KeyValue::valueForKey(row, QStringLiteral("subject")).toString());
        return listed;
    };
    // What the window's own fetch of the list's request gives, in its order.
    const auto fetchedHere = [pane, &context] {
        QStringList listed;
        for (ManagedObject *object : context.executeFetchRequest(
                 pane->arrayController()->fetchRequestWithFilter(pane->arrayController()->filterPredicate())))
            listed.append(object->valueForKey(QStringLiteral("subject")).toString());
        return listed;
    };
    const auto waitForRows = [&fetch] { return QTest::qWaitFor([&fetch] { return !fetch.isFetching(); }, 20000); };
    const QStringList before = subjects();
    ASSERT_EQ(before.size(), 5);

    const PredicatePtr startingWithS = Predicate::parse(QStringLiteral("subject BEGINSWITH 'S'"));
    pane->chooseFilterPredicate(startingWithS);
    EXPECT_TRUE(fetch.isFetching());
    EXPECT_EQ(subjects(), before) << "the rows before stay until the new ones are in";
    EXPECT_NE(table->palette().color(QPalette::Active, QPalette::Text), text) << "greyed";
    // The figures' repair of an open waits meanwhile: its pages' commits interrupted the read, their
    // merges made its answer stale, and the window fetched the list itself.
    const PersistentStoreCoordinator &coordinator = *context.persistentStoreCoordinator();
    EXPECT_FALSE(coordinator.waitWhileBackgroundWritesAreHeld(std::chrono::milliseconds(0)));
    ASSERT_TRUE(waitForRows());
    EXPECT_TRUE(coordinator.waitWhileBackgroundWritesAreHeld(std::chrono::milliseconds(0)));
    EXPECT_EQ(table->palette().color(QPalette::Active, QPalette::Text), text);
    EXPECT_EQ(subjects().size(), 3);
    EXPECT_EQ(subjects(), fetchedHere());

    // A newer filter drops the older answer: the list changes once, to the newer filter's rows.
    int listChanges = 0;
    const QMetaObject::Connection counting = QObject::connect(
        pane->arrayController(), &ArrayController::arrangedObjectsChanged, [&listChanges] { ++listChanges; });
    pane->chooseFilterPredicate(Predicate::parse(QStringLiteral("subject BEGINSWITH 'C'")));
    pane->chooseFilterPredicate(Predicate::parse(QStringLiteral("subject CONTAINS 'e'")));
    ASSERT_TRUE(waitForRows());
    settle();
    QObject::disconnect(counting);
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(subjects().size(), 3) << subjects().join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(subjects(), fetchedHere());

    // An edit while the rows are read: placed into them as they come, the list is the window's own fetch.
    pane->chooseFilterPredicate(startingWithS);
    ASSERT_TRUE(fetch.isFetching());
    for (const QVariant &row : pane->arrayController()->arrangedObjects()) {
        if (KeyValue::valueForKey(row, QStringLiteral("subject")).toString() == QStringLiteral("Carpet"))
            KeyValue::object(row)->setValueForKey(QStringLiteral("Sofa"), QStringLiteral("subject"));
    }
    context.processPendingChanges();
    ASSERT_TRUE(waitForRows());
    EXPECT_EQ(subjects().size(), 4) << subjects().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(subjects().contains(QStringLiteral("Sofa")));
    EXPECT_EQ(subjects(), fetchedHere());

    // A list that fetched quickly last time is filtered at once.
    ASSERT_TRUE(context.save());
    settle();
    fetch.setInBackgroundAfter(std::chrono::hours(1));
    pane->chooseFilterPredicate(nullptr);
    EXPECT_FALSE(fetch.isFetching());
    EXPECT_EQ(subjects().size(), 5);
}

// A click on a header of a long list (60,000 invoices by number held the window for a few hundred
// milliseconds, however quickly the list itself was fetched) orders it in the background: the list keeps
// its rows meanwhile, then shows those of the window's own fetch in the new order, the selection on its
// document. A filter chosen while the order comes is fetched in that order; so is the list that an edit
// meanwhile makes the window fetch itself. A short list whose fetches were quick is ordered at once.
TEST_F(INWorkbenchEntryControllerTest, HeaderClick_OnAListThatTookLong_OrdersItInTheBackground)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    const struct {
        const char *subject;
        const char *number;
        int price;
    } documents[] = { { "Shop fitting", "2026-10", 300 }, { "Shelves", "2026-9", 500 }, { "Counter", "2026-100", 100 },
                      { "Sign", "2026-11", 400 }, { "Carpet", "2026-2", 200 } };
    MOEntry *counter = nullptr;
    for (const auto &d : documents) {
        MOEntry *entry = document(context, "Invoice", d.subject, d.price);
        entry->setNr(QString::fromLatin1(d.number));
        if (QLatin1String(d.subject) == QLatin1String("Counter"))
            counter = entry;
    }
    ASSERT_TRUE(context.save());
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("entryDate"));
    workbench->window()->resize(1180, 720);
    workbench->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(workbench->window()));
    settle();
    ArrayController *list = pane->arrayController();
    ASSERT_TRUE(list->selectObject(KeyValue::fromObject(counter)));
    BackgroundFilterFetch &fetch = pane->backgroundFilterFetch();
    // Lists of more than two rows are long here, and fetches of an hour and more.
    fetch.setLongList(2);
    fetch.setInBackgroundAfter(std::chrono::hours(1));
    QHeaderView *header = pane->tableView()->horizontalHeader();
    const auto click = [header](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                                 header->height() / 2));
    };
    const auto waitForRows = [&fetch] { return QTest::qWaitFor([&fetch] { return !fetch.isFetching(); }, 20000); };

    const QStringList before = listedSubjects(pane);
    click(pane->columnOfKeyPath(QStringLiteral("nr")));
    EXPECT_TRUE(fetch.isFetching()) << "the new order comes from the background";
    EXPECT_EQ(listedSubjects(pane), before) << "the rows stay until it is in";
    EXPECT_EQ(pane->selectedSortDescriptorKeyPath(), QStringLiteral("nr"));
    EXPECT_EQ(header->sortIndicatorSection(), pane->columnOfKeyPath(QStringLiteral("nr")))
        << "the header shows the order at once";
    ASSERT_TRUE(waitForRows());
    const QStringList byNumber { "Carpet", "Shelves", "Shop fitting", "Sign", "Counter" };
    EXPECT_EQ(listedSubjects(pane), byNumber);
    EXPECT_EQ(listedSubjects(pane), fetchedHere(list));
    EXPECT_EQ(list->selectedObjects(), QVariantList { KeyValue::fromObject(counter) }) << "the selection stays on its document";

    // A filter chosen while the order comes: fetched in that order.
    click(pane->columnOfKeyPath(QStringLiteral("nr")));
    ASSERT_TRUE(fetch.isFetching());
    pane->chooseFilterPredicate(Predicate::parse(QStringLiteral("subject BEGINSWITH 'S'")));
    ASSERT_TRUE(waitForRows());
    EXPECT_EQ(listedSubjects(pane), (QStringList { "Sign", "Shop fitting", "Shelves" }));
    EXPECT_EQ(listedSubjects(pane), fetchedHere(list));

    // A change saved while the order comes (as the figures an open keeps are saved, page by page, and
    // merged): the answer is stale, and the rows are read again there, the change with them.
    click(pane->columnOfKeyPath(QStringLiteral("nr")));
    ASSERT_TRUE(fetch.isFetching());
    static_cast<MOEntry *>(KeyValue::object(list->objectAt(0)))->setSubject(QStringLiteral("Stand"));
    ASSERT_TRUE(context.save());
    ASSERT_TRUE(waitForRows());
    EXPECT_EQ(listedSubjects(pane), (QStringList { "Shelves", "Shop fitting", "Stand" }));
    EXPECT_EQ(listedSubjects(pane), fetchedHere(list));

    // An edit while the order comes: placed into the rows as they come, in that order.
    click(pane->columnOfKeyPath(QStringLiteral("gross")));
    ASSERT_TRUE(fetch.isFetching());
    static_cast<MOEntry *>(KeyValue::object(list->objectAt(0)))->setSubject(QStringLiteral("Sofa"));
    context.processPendingChanges();
    ASSERT_TRUE(waitForRows());
    EXPECT_EQ(listedSubjects(pane), (QStringList { "Shop fitting", "Stand", "Sofa" }));
    EXPECT_EQ(listedSubjects(pane), fetchedHere(list));

    // Three rows, no longer a long list, all fetched quickly: ordered at once.
    fetch.setLongList(3);
    ASSERT_TRUE(context.save());
    settle();
    click(pane->columnOfKeyPath(QStringLiteral("nr")));
    EXPECT_FALSE(fetch.isFetching());
    EXPECT_EQ(listedSubjects(pane), (QStringList { "Sofa", "Shop fitting", "Stand" }));

    // An edit while a new order and a new filter come: the rows come in both, the edit placed, at once.
    fetch.setLongList(2);
    fetch.setInBackgroundAfter(std::chrono::milliseconds(0));
    click(pane->columnOfKeyPath(QStringLiteral("gross")));
    ASSERT_TRUE(fetch.isFetching());
    pane->chooseFilterPredicate(Predicate::parse(QStringLiteral("subject CONTAINS 'o'")));
    ASSERT_TRUE(fetch.isFetching());
    static_cast<MOEntry *>(KeyValue::object(list->objectAt(0)))->setSubject(QStringLiteral("Sofa table"));
    context.processPendingChanges();
    int listChanges = 0;
    const QMetaObject::Connection counting
        = QObject::connect(list, &ArrayController::arrangedObjectsChanged, [&listChanges] { ++listChanges; });
    ASSERT_TRUE(waitForRows());
    QObject::disconnect(counting);
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(listedSubjects(pane), (QStringList { "Counter", "Shop fitting", "Sofa table" }));
    EXPECT_EQ(listedSubjects(pane), fetchedHere(list));
}

// A list one of whose fetches took long fetches a chosen filter in the background even where its fetch
// just before was quick: a new order the store gives at once (60,000 invoices by their total) says nothing
// of what a filter costs there, and the filter fetched at once held the window.
TEST_F(INWorkbenchEntryControllerTest, FilterChosenAfterAQuickNewOrder_OfAListThatTookLong_IsFetchedInTheBackground)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    int gross = 500;
    for (const char *subject : { "Shop fitting", "Shelves", "Counter", "Sign", "Carpet" })
        document(context, "Invoice", subject, gross -= 70);
    ASSERT_TRUE(context.save());
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    BackgroundFilterFetch &fetch = pane->backgroundFilterFetch();
    // Fetches of an hour and more are long here; the list's own fetch stands in for one of 100,000 rows.
    fetch.setInBackgroundAfter(std::chrono::hours(1));
    fetch.noteFetchTime(std::chrono::hours(2));
    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("gross"));
    ASSERT_TRUE(QTest::qWaitFor([&fetch] { return !fetch.isFetching(); }, 20000));
    const QStringList byTotal { "Carpet", "Sign", "Counter", "Shelves", "Shop fitting" };
    ASSERT_EQ(listedSubjects(pane), byTotal) << "a new order, quickly fetched";

    pane->chooseFilterPredicate(Predicate::parse(QStringLiteral("subject BEGINSWITH 'S'")));
    EXPECT_TRUE(fetch.isFetching()) << "the filter goes to the background";
    ASSERT_TRUE(QTest::qWaitFor([&fetch] { return !fetch.isFetching(); }, 20000));
    EXPECT_EQ(listedSubjects(pane), (QStringList { "Sign", "Shelves", "Shop fitting" }));
    EXPECT_EQ(listedSubjects(pane), fetchedHere(pane->arrayController()));
}

// A payment-status filter fetched in the background: SQL settles the plain invoices, memory judges those
// with money paid out or a linked credit note. Those judged arrive read, with their payments, as the
// window's own fetch leaves them, so that an edit afterwards judges them again from memory rather than
// reading each one (and its lines) then; the list is the one the window's own fetch gives, before and after.
TEST_F(INWorkbenchEntryControllerTest, ChosenStatusFilter_InTheBackground_GivesTheRowsMemoryJudgedRead)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    const QDateTime sent(QDate::currentDate().addDays(-40), QTime(9, 0));
    const QDateTime due(QDate::currentDate().addDays(-10), QTime(9, 0));
    const struct {
        const char *subject;
        int paidIn;
        int paidOut;
    } cases[] = { { "Plain", 0, 0 }, { "Plain part", 30, 0 }, { "Refunded", 50, 20 }, { "Refunded whole", 100, 20 },
                  { "Settled", 100, 0 } };
    for (const auto &c : cases) {
        MOEntry *entry = document(context, "Invoice", c.subject, 100);
        entry->setSentDate(sent);
        entry->setDueDate(due);
        if (c.paidIn)
            pay(entry, c.paidIn, false);
        if (c.paidOut)
            pay(entry, c.paidOut, true);
    }
    INWorkbenchEntryController *pane = paneFilteringInTheBackground(workbench);
    ASSERT_NE(pane, nullptr);
    ArrayController *list = pane->arrayController();
    const auto listed = [list](const QString &subject) -> MOEntry * {
        for (const QVariant &row : list->arrangedObjects()) {
            if (auto *entry = static_cast<MOEntry *>(KeyValue::object(row)); entry->subject() == subject)
                return entry;
        }
        return nullptr;
    };
    // The background's rows come as faults.
    ASSERT_NO_FATAL_FAILURE(chooseInTheBackground(pane, context, QStringLiteral("paymentStatus like 'overdue'")));
    EXPECT_EQ(listedSubjects(pane).size(), 4) << listedSubjects(pane).join(QStringLiteral(", ")).toStdString();
    MOEntry *refunded = listed(QStringLiteral("Refunded"));
    ASSERT_NE(refunded, nullptr);
    EXPECT_FALSE(refunded->isFault()) << "judged by memory, read with the list";
    for (const MOPayment *payment : refunded->payments())
        EXPECT_FALSE(payment->isFault());

    // An edit: the list follows it as the window's own fetch would.
    listed(QStringLiteral("Plain part"))->setSubject(QStringLiteral("Part paid"));
    refunded->setDueDate(QDateTime(QDate::currentDate().addDays(10), QTime(9, 0)));
    context.processPendingChanges();
    settle();
    EXPECT_EQ(listedSubjects(pane), fetchedHere(list));
    EXPECT_EQ(listedSubjects(pane).size(), 3) << listedSubjects(pane).join(QStringLiteral(", ")).toStdString();
}

// "Paid" chosen over a long list of invoices, most of them settled in SQL and held by key: the rows are the
// window's own fetch, and the selection and the current row stay on their documents across the change
// (one of them judged by memory, with money paid out), for a single row and for many. Payments that move a
// settled row in or out of the filter afterwards are followed, the selection kept.
TEST_F(INWorkbenchEntryControllerTest, PaidChosenInTheBackground_KeepsTheSelection_FollowsPaymentsInAndOut)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    const auto sent = [&context](const QString &subject) {
        MOEntry *entry = document(context, "Invoice", qPrintable(subject), 100);
        entry->setSentDate(QDateTime(QDate::currentDate().addDays(-5), QTime(9, 0)));
        entry->setDueDate(QDateTime(QDate::currentDate().addDays(10), QTime(9, 0)));
        return entry;
    };
    // Paid: P1..P9 and Refunded (120 in, 20 out); open: O1..O4.
    for (int i = 1; i <= 9; ++i)
        pay(sent(QStringLiteral("P%1").arg(i)), 100, false);
    for (int i = 1; i <= 4; ++i)
        sent(QStringLiteral("O%1").arg(i));
    MOEntry *refunded = sent(QStringLiteral("Refunded"));
    pay(refunded, 120, false);
    pay(refunded, 20, true);
    INWorkbenchEntryController *pane = paneFilteringInTheBackground(workbench);
    ASSERT_NE(pane, nullptr);
    BackgroundFilterFetch &fetch = pane->backgroundFilterFetch();
    ArrayController *list = pane->arrayController();
    const auto rowOf = [list](const QString &subject) {
        for (qsizetype row = 0; row < list->count(); ++row) {
            if (KeyValue::valueForKey(list->objectAt(row), QStringLiteral("subject")).toString() == subject)
                return row;
        }
        return qsizetype(-1);
    };
    const auto selectedSubjects = [list] {
        QStringList subjects;
        for (const QVariant &object : list->selectedObjects())
            subjects.append(KeyValue::valueForKey(object, QStringLiteral("subject")).toString());
        subjects.sort();
        return subjects;
    };
    const auto currentSubject = [list] {
        const QModelIndex current = list->selectionModel()->currentIndex();
        return current.isValid()
            ? KeyValue::valueForKey(list->objectAt(current.row()), QStringLiteral("subject")).toString()
            : QString();
    };
    const auto entryNamed = [&](const QString &subject) {
        return static_cast<MOEntry *>(KeyValue::object(list->objectAt(rowOf(subject))));
    };

    const struct {
        const char *name;
        QStringList selected; // the current row is the first
    } cases[] = {
        { "one row", { QStringLiteral("P5") } },
        { "many rows, one judged by memory",
          { QStringLiteral("Refunded"), QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
            QStringLiteral("P4"), QStringLiteral("P6"), QStringLiteral("P7"), QStringLiteral("P8"),
            QStringLiteral("P9") } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pane->chooseFilterPredicate(nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&fetch] { return !fetch.isFetching(); }, 20000));
        settle();
        QList<qsizetype> rows;
        for (const QString &subject : c.selected)
            rows.append(rowOf(subject));
        ASSERT_FALSE(rows.contains(-1));
        ASSERT_TRUE(list->setSelectionIndexes(rows));
        list->selectionModel()->setCurrentIndex(list->index(int(rows.first()), 0), QItemSelectionModel::NoUpdate);
        QStringList selected = c.selected;
        selected.sort();
        ASSERT_EQ(selectedSubjects(), selected);
        // The background's rows come as keys.
        ASSERT_NO_FATAL_FAILURE(chooseInTheBackground(pane, context, QStringLiteral("paymentStatus like 'paid'")));
        EXPECT_EQ(listedSubjects(pane).size(), 10) << listedSubjects(pane).join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(selectedSubjects(), selected);
        EXPECT_EQ(currentSubject(), c.selected.first());
    }

    // Paid in full: O2 comes in; a payment taken back: P3, listed and selected by key, goes; the selection
    // and the current row stay on the documents still listed.
    const auto waitForList
        = [&] { return QTest::qWaitFor([&] { return listedSubjects(pane) == fetchedHere(list); }, 5000); };
    MOEntry *open = nullptr;
    const FetchRequest openOne(QString::fromLatin1(MOEntry::kEntityName),
                               Predicate::parse(QStringLiteral("subject == 'O2'")), {});
    for (ManagedObject *object : context.executeFetchRequest(openOne))
        open = static_cast<MOEntry *>(object);
    ASSERT_NE(open, nullptr);
    pay(open, 100, false);
    context.processPendingChanges();
    settle();
    EXPECT_TRUE(waitForList()) << listedSubjects(pane).join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(listedSubjects(pane).contains(QStringLiteral("O2")));
    EXPECT_EQ(currentSubject(), QStringLiteral("Refunded"));

    MOEntry *paid = entryNamed(QStringLiteral("P3"));
    ASSERT_NE(paid, nullptr);
    for (MOPayment *payment : paid->payments())
        context.deleteObject(payment);
    context.processPendingChanges();
    settle();
    EXPECT_TRUE(waitForList()) << listedSubjects(pane).join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(listedSubjects(pane).contains(QStringLiteral("P3")));
    EXPECT_EQ(listedSubjects(pane).size(), 10);
    QStringList stillSelected = cases[1].selected;
    stillSelected.removeAll(QStringLiteral("P3"));
    stillSelected.sort();
    EXPECT_EQ(selectedSubjects(), stillSelected);
    EXPECT_EQ(currentSubject(), QStringLiteral("Refunded"));

    // Saved, the list and the selection stand as they are.
    ASSERT_TRUE(context.save());
    settle();
    EXPECT_EQ(listedSubjects(pane), fetchedHere(list));
    EXPECT_EQ(selectedSubjects(), stillSelected);
}

// The search finds a document by its number, its subject and its client's name: a company's, or a
// person's first or last name (a person's client keeps no company). The store answers it whole.
TEST_F(INWorkbenchEntryControllerTest, Search_FindsCompaniesAndPersonsByName)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    document(context, "Invoice", "Roof", 100)->setClient(client(context, "Bauer Holzbau GmbH"));
    document(context, "Invoice", "Garden", 200)->setClient(client(context, "", "Anna", "Bauer"));
    document(context, "Invoice", "Fence", 300)->setClient(client(context, "", "Jonas", "Meier"));
    document(context, "Invoice", "Gate", 400)->setClient(client(context, "Gründler AG", "Karl", "Bauer"));
    ASSERT_TRUE(context.save());
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("gross"));

    const struct
    {
        const char *text;
        QStringList subjects;
    } cases[] = {
        { "bauer", { "Roof", "Garden", "Gate" } }, // a company's name, a person's and a company's contact
        { "BAUER", { "Roof", "Garden", "Gate" } },
        { "holzbau", { "Roof" } },
        { "anna", { "Garden" } },
        { "meier", { "Fence" } },
        { "grundler", { "Gate" } }, // without regard to accents
        { "fence", { "Fence" } },
        { "nobody", {} },
        { "  ", { "Roof", "Garden", "Fence", "Gate" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        pane->setSearchText(QString::fromUtf8(c.text));
        settle();
        EXPECT_EQ(listedSubjects(pane), c.subjects);
    }

    // Every field searched is stored, so the store filters: nothing is left to judge object by object.
    pane->setSearchText(QStringLiteral("bauer"));
    ASSERT_TRUE(pane->searchPredicate());
    const QueryPlan plan = storePlan(context, FetchRequest(QStringLiteral("Entry"), pane->searchPredicate()));
    EXPECT_EQ(plan.residual, nullptr) << plan.residual->predicateFormat().toStdString();
}

// The field's search is fetched in the background however quickly the list came (it looks at every row),
// as a chosen filter of a list that took long is; it finds the same documents: by number, subject, a
// company's name, or any contact's names. Cleared through the field, the whole list comes back in its
// order with the selection kept.
TEST_F(INWorkbenchEntryControllerTest, SearchInTheBackground_FindsWhatTheWindowFinds_ClearedGivesTheListBack)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    document(context, "Invoice", "Roof", 100)->setClient(client(context, "Bauer Holzbau GmbH"));
    MOEntry *garden = document(context, "Invoice", "Garden", 200);
    garden->setClient(client(context, "", "Anna", "Bauer"));
    MOClient *meier = client(context, "", "Jonas", "Meier");
    meier->addNewClientContact()->setLastName(QStringLiteral("Bäuerle")); // not the client's default contact
    document(context, "Invoice", "Fence", 300)->setClient(meier);
    document(context, "Invoice", "Gate", 400)->setClient(client(context, "Gründler AG", "Karl", "Bauer"));
    document(context, "Invoice", "Porch", 500)->setNr(QStringLiteral("RB-4711"));
    INWorkbenchEntryController *pane = paneFilteringInTheBackground(workbench);
    ASSERT_NE(pane, nullptr);
    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("gross"));
    settle();
    BackgroundFilterFetch &fetch = pane->backgroundFilterFetch();
    fetch.setInBackgroundAfter(std::chrono::hours(1)); // a chosen filter of this list is fetched at once
    const QStringList everything { "Roof", "Garden", "Fence", "Gate", "Porch" };
    ASSERT_EQ(listedSubjects(pane), everything);

    const struct
    {
        const char *text;
        QStringList subjects;
        bool inBackground;
    } cases[] = {
        { "bauer", { "Roof", "Garden", "Fence", "Gate" }, true },
        { "4711", { "Porch" }, true },
        { "BÄUERLE", { "Fence" }, true },
        { "holzbau", { "Roof" }, true },
        { "garden", { "Garden" }, true },
        { "nobody", {}, true },
        { "  ", everything, false }, // no search: the list's own fetch was quick
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        pane->searchFor(QString::fromUtf8(c.text));
        EXPECT_EQ(fetch.isFetching(), c.inBackground);
        ASSERT_TRUE(QTest::qWaitFor([&fetch] { return !fetch.isFetching(); }, 20000));
        EXPECT_EQ(listedSubjects(pane), c.subjects);
        EXPECT_EQ(listedSubjects(pane), fetchedHere(pane->arrayController()));
    }

    auto *field = pane->view()->findChild<QLineEdit *>(QStringLiteral("searchField"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("bauer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listedSubjects(pane) == cases[0].subjects; }, 20000));
    pane->selectObject(garden->toVariant());
    settle();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->searchPredicate() && !fetch.isFetching(); }, 20000));
    EXPECT_EQ(listedSubjects(pane), everything);
    EXPECT_EQ(pane->arrayController()->selectedObjects(), QVariantList { garden->toVariant() });
}

// Typing in the search field filters the list once typing pauses, not at every key; Return at once.
TEST_F(INWorkbenchEntryControllerTest, SearchField_FiltersAfterAPauseInTyping)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    document(context, "Invoice", "Roof", 100);
    document(context, "Invoice", "Garden", 200);
    ASSERT_TRUE(context.save());
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    auto *field = pane->view()->findChild<QLineEdit *>(QStringLiteral("searchField"));
    ASSERT_NE(field, nullptr);

    QTest::keyClicks(field, QStringLiteral("gard"));
    EXPECT_EQ(pane->searchPredicate(), nullptr) << "not while typing";
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedSubjects(pane) == QStringList { QStringLiteral("Garden") }; }, 5000));

    field->clear();
    QTest::keyClicks(field, QStringLiteral("roof"));
    QTest::keyClick(field, Qt::Key_Return);
    // A list that took long to fetch is searched in the background.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listedSubjects(pane) == QStringList { QStringLiteral("Roof") }; }, 5000));
}

// A click on a column's header sorts the list by it, a second click reverses it; the order is kept as the
// sort pop-up's is.
// Columns the pane offers no order for leave the order alone.
TEST_F(INWorkbenchEntryControllerTest, ColumnHeader_SortsByItsColumn)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    INWorkbenchEntryController *pane = paneOverThreeInvoices(workbench);
    ASSERT_NE(pane, nullptr);
    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("entryDate"));
    settle();
    QTableView *table = pane->tableView();
    ASSERT_NE(table, nullptr);
    workbench->window()->resize(1180, 720);
    workbench->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(workbench->window()));
    QHeaderView *header = table->horizontalHeader();
    const auto columnOf = [pane](const char *keyPath) { return pane->columnOfKeyPath(QString::fromLatin1(keyPath)); };
    const auto click = [table](int column) { clickHeader(table, column); };
    const int total = columnOf("gross");

    click(total);
    EXPECT_EQ(pane->selectedSortDescriptorKeyPath(), QStringLiteral("gross"));
    EXPECT_EQ(listedSubjects(pane), (QStringList { "Cheapest", "Middle", "Dearest" }));
    EXPECT_EQ(header->sortIndicatorSection(), total);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    const auto kept = [&] {
        return UserDefaultsAdditions::sortDescriptorForKey(workbench->userDefaults(), pane->sortDefaultsKey());
    };
    ASSERT_TRUE(kept());
    EXPECT_EQ(kept()->keyPath(), QStringLiteral("gross")) << "kept for the pane, where the sort pop-up reads it";

    click(total);
    EXPECT_FALSE(pane->ascending());
    EXPECT_EQ(listedSubjects(pane), (QStringList { "Dearest", "Middle", "Cheapest" }));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_FALSE(kept()->ascending());

    // The subject is no order of the pane: the list and the indicator stay.
    click(columnOf("subject"));
    EXPECT_EQ(pane->selectedSortDescriptorKeyPath(), QStringLiteral("gross"));
    EXPECT_EQ(listedSubjects(pane), (QStringList { "Dearest", "Middle", "Cheapest" }));
    EXPECT_EQ(header->sortIndicatorSection(), total);
}

// A click on the Number header orders the rows the list shows by number as people read numbers (9 before
// 10 before 100), a second click reverses them; the Client header, no order of the pane, leaves them. The
// order stays when another pane was shown in between.
TEST_F(INWorkbenchEntryControllerTest, NumberHeader_OrdersTheShownRowsByNumber_AndTheOrderStaysForTheSession)
{
    INWorkbenchClientController::registerController();
    const auto unregister = qScopeGuard([] { INWorkbenchClientController::unregisterController(); });
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    const std::pair<const char *, const char *> documents[] = { { "Middle", "2026-10" }, { "Dearest", "2026-9" },
                                                                { "Cheapest", "2026-100" } };
    for (const auto &[subject, number] : documents) {
        MOEntry *entry = document(context, "Invoice", subject, 100);
        entry->setNr(QString::fromLatin1(number));
        entry->setClient(client(context, subject));
    }
    ASSERT_TRUE(context.save());
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("entryDate"));
    workbench->window()->resize(1180, 720);
    workbench->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(workbench->window()));
    settle();
    const int number = pane->columnOfKeyPath(QStringLiteral("nr"));
    // What the list shows, top to bottom.
    const auto shownNumbers = [&pane, number] {
        QStringList shown;
        const QAbstractItemModel *rows = pane->tableView()->model();
        for (int row = 0; row < rows->rowCount(); ++row)
            shown.append(rows->index(row, number).data().toString());
        return shown;
    };
    const QStringList ascending { "2026-9", "2026-10", "2026-100" };
    const QStringList descending { "2026-100", "2026-10", "2026-9" };

    clickHeader(pane->tableView(), number);
    EXPECT_EQ(shownNumbers(), ascending);
    QHeaderView *header = pane->tableView()->horizontalHeader();
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(header->sortIndicatorSection(), number);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    clickHeader(pane->tableView(), number);
    EXPECT_EQ(shownNumbers(), descending);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    clickHeader(pane->tableView(), pane->columnOfKeyPath(QStringLiteral("client.primaryName")));
    EXPECT_EQ(shownNumbers(), descending) << "the pane offers no order by client";
    EXPECT_EQ(header->sortIndicatorSection(), number);

    workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kClientControllerKey));
    settle();
    ASSERT_NE(workbench->currentContentController(), pane) << "another pane shown";
    pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(shownNumbers(), descending);
    header = pane->tableView()->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), number);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

// Sorting by Total reads the gross each document keeps in its row, in the store; where a change left the
// kept figures unknown (a currency's rounding), the list still sorts by the documents' amounts.
TEST_F(INWorkbenchEntryControllerTest, SortByTotal_ReadsTheKeptGrossAndComputesWhereUnknown)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    INWorkbenchEntryController *pane = paneOverThreeInvoices(workbench);
    ASSERT_NE(pane, nullptr);
    // A list whose fetch took long (a slow or busy machine) takes a new order from the background.
    const auto waitForOrder = [pane] {
        settle();
        EXPECT_TRUE(QTest::qWaitFor([pane] { return !pane->backgroundFilterFetch().isFetching(); }, 20000));
    };
    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("gross"));
    pane->setAscending(false);
    waitForOrder();
    EXPECT_EQ(listedSubjects(pane), (QStringList { "Dearest", "Middle", "Cheapest" }));

    // The store orders by the kept gross (nothing is unsaved).
    ASSERT_FALSE(context.hasChanges());
    const QueryPlan plan = storePlan(context, FetchRequest(QStringLiteral("Entry"), {}, pane->sortDescriptors()));
    EXPECT_TRUE(plan.sortedInSql);
    EXPECT_TRUE(plan.orderBy.contains(QStringLiteral("keptGross"))) << plan.orderBy.toStdString();

    // A new rounding unit leaves every kept figure unknown: the amounts are computed for the order.
    MOCurrency *currency = MOCurrency::defaultLocale(context);
    ASSERT_NE(currency, nullptr);
    currency->setRounding(Decimal(5) / Decimal(100) == currency->rounding() ? Decimal(1) / Decimal(10)
                                                                               : Decimal(5) / Decimal(100));
    ASSERT_TRUE(context.save());
    settle();
    pane->setAscending(true);
    waitForOrder();
    EXPECT_EQ(listedSubjects(pane), (QStringList { "Cheapest", "Middle", "Dearest" }));
    MOEntry *cheapest = static_cast<MOEntry *>(KeyValue::object(pane->arrayController()->arrangedObjects().first()));
    EXPECT_FALSE(cheapest->valueForKey(QStringLiteral("keptGross")).isValid()) << "the figures were cleared";
}

// The context menu follows the selection: one document offers duplicate, attachments, add with
// reference and links with the client's other documents; with an attachment among two, neither "Process
// as..." nor add with reference is offered.
TEST_F(INWorkbenchEntryControllerTest, ContextMenuAndActions_FollowTheSelection)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntryType *reminderType = MOEntryType::entryTypeForTypeName(QStringLiteral("Reminder"), context);
    reminderType->setIsAttachable(true);
    MOEntry *invoice = document(context, "Invoice", "Shop fitting", 1200);
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    pane->selectObject(KeyValue::fromObject(invoice));
    settle();
    ASSERT_EQ(pane->commandEntries(), QList<MOEntry *> { invoice });
    QMenu *menu = pane->contextMenuForRow(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTitles(menu), (QStringList { QStringLiteral("Duplicate"), QStringLiteral("Add Attachment>"),
                                               QStringLiteral("Add with Reference>"), QStringLiteral("Print"),
                                               QStringLiteral("Payments..."), QStringLiteral("Delete Document") }))
        << "no client, so nothing to link with; nothing linked yet";
    EXPECT_EQ(pane->detailViewControllers().size(), 5) << "lines, preview, info, custom and notes";

    // An attachment: the related-documents pane opens on the document with it selected; the attachment
    // has neither lines nor head to edit.
    pane->addAttachment(reminderType);
    settle();
    INWorkbenchEntryController *related = pane->entriesController();
    ASSERT_NE(related, nullptr);
    EXPECT_EQ(workbench->currentContentController(), related);
    ASSERT_EQ(invoice->destinationEntries().size(), 1);
    MOEntry *reminder = invoice->destinationEntries().first();
    EXPECT_EQ(related->title(), QStringLiteral("Invoice - Draft"));
    related->refreshAvailableFilterPredicates();
    EXPECT_EQ(titles({ related->availableFilterPredicates().first() }),
              (QStringList { QStringLiteral("Source Documents"), QStringLiteral("Created Documents"),
                             QStringLiteral("Attachments") }));
    EXPECT_EQ(related->selectedObjects(), QVariantList { KeyValue::fromObject(reminder) });
    EXPECT_FALSE(related->detailViewControllers().contains(related->linesController()));
    EXPECT_FALSE(related->detailViewControllers().contains(related->editController()));
    EXPECT_EQ(INEntryListCommands::canAddReference({ invoice, reminder }), false);

    const INWorkbenchActionGroups actions = pane->multipleSelectionActions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.first().last()->title(), QStringLiteral("Print"));

    // The sum bar adds up the listed documents (the invoice and its reminder), and counts one in the
    // singular (the related pane's one attachment). The window opened on the drafts, which leave the
    // attachment out: the pane lists every document here.
    pane->setContentPredicate(nullptr);
    settle();
    EXPECT_EQ(pane->totalsCalculator().gross(), invoice->gross() + reminder->gross());
    EXPECT_TRUE(totalsText(pane).startsWith(QStringLiteral("2 documents "))) << totalsText(pane).toStdString();
    EXPECT_TRUE(totalsText(related).startsWith(QStringLiteral("1 document "))) << totalsText(related).toStdString();
}

// Duplicating a document runs the new-document sheet with the document as an excluded source; its
// confirmation makes a copy with the same lines and no link.
TEST_F(INWorkbenchEntryControllerTest, Duplicate_RunsTheSheetWithTheSourceExcluded)
{
    INMakeDocumentAction::registerAction();
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = document(context, "Invoice", "Shop fitting", 1200);
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    pane->selectObject(KeyValue::fromObject(invoice));
    settle();

    pane->duplicateSelection();
    ASSERT_FALSE(m_sheets.sheets.isEmpty());
    QDialog *sheet = m_sheets.sheets.last();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QListWidget *>(QStringLiteral("sourcesList"))->item(0)->checkState(), Qt::Unchecked);
    sheet->accept();
    settle();
    EXPECT_TRUE(invoice->destinationEntries().isEmpty());
    const QList<MOEntry *> made = invoice->entryType()->entries();
    ASSERT_EQ(made.size(), 2);
    MOEntry *copy = made.first() == invoice ? made.last() : made.first();
    ASSERT_EQ(copy->orderedLineItems().size(), 1);
    EXPECT_EQ(copy->orderedLineItems().first()->title(), QStringLiteral("Shop fitting"));
    INWorkbenchActionRegistry::shared().unregisterClass(QStringLiteral("INMakeDocumentAction"));
}

// A user's session as an outside driver ran it when the process once ended in a heap fault after
// everything had finished: the list shown in its window, each filter chosen, each order both ways, a
// search, the list scrolled to its end, a listed document edited, the database saved, closed and opened
// again. Under the sanitizers a bad read, write or free anywhere on the way fails the run; the edit is
// found in the database opened again.
TEST_F(INWorkbenchEntryControllerTest, ASessionOfFilteringSortingSearchingAndEditing_EndsCleanWithTheEditKept)
{
    const QString path = copyNewDatabase();
    INWorkbench *workbench = open(path);
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOClient *person = client(context, "", "Anna", "Bauer");
    MOClient *company = client(context, "Holzbau GmbH");
    constexpr int kDocuments = 240;
    for (int i = 0; i < kDocuments; ++i) {
        MOEntry *entry = document(context, i % 4 == 0 ? "Estimate" : "Invoice",
                                  QStringLiteral("Work %1").arg(i).toLatin1().constData(), 10 + i);
        entry->setClient(i % 2 ? person : company);
        if (i % 3 == 0)
            entry->setSentDate(QDateTime::currentDateTimeUtc().addDays(-i));
    }
    ASSERT_TRUE(context.save());
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    workbench->window()->resize(1180, 720);
    workbench->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(workbench->window()));
    settle();
    // The window opens on the drafts (the unsent documents); the session goes on over every document.
    EXPECT_EQ(pane->arrayController()->arrangedObjects().size(), kDocuments - kDocuments / 3);
    pane->setContentPredicate(nullptr);
    settle();
    EXPECT_EQ(pane->arrayController()->arrangedObjects().size(), kDocuments);

    // Each choice changes the list, which offers the filters anew while the loop still walks them.
    pane->refreshAvailableFilterPredicates();
    for (const auto &group : pane->availableFilterPredicates()) {
        for (const auto &filter : group) {
            pane->setSelectedFilterPredicate(filter.predicate);
            settle();
        }
    }
    pane->setSelectedFilterPredicate(nullptr);
    for (const QString &keyPath : pane->availableSortDescriptorKeyPaths()) {
        pane->setSelectedSortDescriptorKeyPath(keyPath);
        for (const bool ascending : { false, true }) {
            pane->setAscending(ascending);
            settle();
        }
    }
    pane->setSearchText(QStringLiteral("bauer"));
    settle();
    const QVariantList found = pane->arrayController()->arrangedObjects();
    ASSERT_EQ(found.size(), kDocuments / 2);
    pane->tableView()->scrollToBottom();
    settle();

    auto *edited = static_cast<MOEntry *>(KeyValue::object(found.last()));
    pane->selectObject(found.last());
    settle();
    edited->setSubject(QStringLiteral("Edited at the end"));
    edited->orderedLineItems().first()->setPrice(Decimal(777));
    settle();
    pane->setSearchText(QString());
    settle();
    ASSERT_TRUE(save(workbench));
    ASSERT_TRUE(m_documents->closeDocumentAtPath(path));
    settle();

    INWorkbench *again = open(path);
    ASSERT_NE(again, nullptr);
    const QList<ManagedObject *> kept = again->managedObjectContext()->executeFetchRequest(
        FetchRequest(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("subject == 'Edited at the end'"))));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(static_cast<MOEntry *>(kept.first())->orderedLineItems().first()->price(), Decimal(777));
}

} // namespace
