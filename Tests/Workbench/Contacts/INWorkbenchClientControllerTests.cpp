#include "Workbench/Contacts/ContactsTestSupport.h"

#include "Additions/UserDefaultsAdditions.h"
#include "Layout/Records/INAssetsManager.h"
#include "Logging/LGLog.h"
#include "Logging/RecordingLogger.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Migration/Layout/INLayoutMigration_Version5.h"
#include "Model/AmbrelModel.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/TimerHold.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Pdf/PdfToolSupport.h"
#include "Platform/Predicates/SortDescriptor.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/ColorWells/INColorCodedRowDelegate.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controls/INSortPopUpButton.h"
#include "Workbench/Application/INApplicationDocuments.h"
#include "Workbench/Assets/INAssetsViewController.h"
#include "Workbench/Content/BackgroundFilterFetch.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Contacts/INClientCustomViewController.h"
#include "Workbench/Contacts/INClientGeneralViewController.h"
#include "Workbench/Contacts/INClientNotesViewController.h"
#include "Workbench/Sending/INPreviewDelegate.h"
#include "Workbench/Sending/INPreviewDetailViewController.h"
#include "Workbench/Sending/INPreviewShareAction.h"
#include "Workbench/Sending/INPreviewViewController.h"
#include "Workbench/Sending/INPrintAccountStatementAction.h"
#include "Workbench/Sending/SendingServices.h"
#include "Workbench/Sidebar/INSidebarItem.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Sidebar/INSidebarTreeModel.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <functional>
#include <optional>

using namespace WorkbenchWindowTest;

QStringList ContactsTest::listedNames(INWorkbenchClientController *pane)
{
    QStringList names;
    for (const QVariant &object : pane->arrayController()->arrangedObjects())
        names.append(dynamic_cast<MOClient *>(KeyValue::object(object))->primaryName());
    return names;
}

namespace {

class INWorkbenchClientControllerTest : public ContactsTest
{
protected:
    // The objects `make` inserts, saved straight into the store of the closed database at `path`. Made in
    // an open window, each new client would be followed by the window's pane and details, which for a few
    // hundred clients is most of a test's time.
    static bool saveIntoStore(const QString &path, const std::function<void(ManagedObjectContext &)> &make)
    {
        QDirIterator stores(path, { QStringLiteral("Ambrel.db") }, QDir::Files, QDirIterator::Subdirectories);
        if (!stores.hasNext()) {
            ADD_FAILURE() << "no store in " << path.toStdString();
            return false;
        }
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
        Error error;
        ManagedObjectContext context;
        context.setUndoManager(nullptr);
        if (coordinator->addPersistentStore(stores.next(), &error)) {
            context.setPersistentStoreCoordinator(coordinator);
            make(context);
            if (context.save(&error))
                return true;
        }
        ADD_FAILURE() << error.toString().toStdString();
        return false;
    }

    // The filter of the pane with the title, chosen (null: none).
    static void chooseFilter(INWorkbenchClientController *pane, const char *title)
    {
        PredicatePtr chosen;
        for (const auto &group : pane->availableFilterPredicates())
            for (const auto &filter : group)
                if (filter.title == QLatin1String(title))
                    chosen = filter.predicate;
        pane->setSelectedFilterPredicate(chosen);
        settle();
    }

    // The colour label of the list's row, once what the pane reads of it on another thread is in.
    static int settledColorLabel(INWorkbenchClientController *pane, int row)
    {
        ArrayController *list = pane->arrayController();
        const auto label = [&] { return list->data(list->index(row, 0), ItemRoles::ColorLabelRole).toInt(); };
        // A save or a merge while they are read has them read again.
        for (int read = 0; read < 4; ++read) {
            const int shown = label();
            if (!pane->isReadingColorLabels())
                return shown;
            if (!QTest::qWaitFor([pane] { return !pane->isReadingColorLabels(); }, 10000))
                ADD_FAILURE() << "the labels were never read";
        }
        return label();
    }

    // A sent invoice of the client over `price`, due `dueDate`.
    static MOEntry *sentInvoice(ManagedObjectContext &context, MOClient *client, int price, const QDate &dueDate)
    {
        return sentDocument(context, QStringLiteral("Invoice"), client, price, dueDate);
    }
    static MOEntry *sentDocument(ManagedObjectContext &context, const QString &typeName, MOClient *client, int price,
                                 const QDate &dueDate)
    {
        MOEntry *entry = INEntryController(context).createDefaultEntryWithTypeName(typeName);
        entry->setClient(client);
        MOLineItem *line = INEntryLineItemController(context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, entry);
        line->setQuantity1(Decimal(1));
        line->setPrice(Decimal(price));
        entry->setSentDate(QDateTime(QDate::currentDate().addDays(-40), QTime(9, 0)));
        entry->setDueDate(QDateTime(dueDate, QTime(9, 0)));
        return entry;
    }

    // The statement layout a new database of the application has, kept as the database's statement layout.
    static MOLayout *installStatementLayout(ManagedObjectContext &context)
    {
        INLayoutMigration_Version5::registerMigration();
        MOLayout *layout = MOLayoutContent::insertNewLayoutFromBundle(QStringLiteral("AccountStatement"), context);
        if (layout)
            ContextParameters::setParameterObjectValue(context, layout->toVariant(),
                                                       INPrintAccountStatementAction::kStatementLayoutParameter);
        return layout;
    }

    // The clients' numbers, in order.
    static QStringList numbers(const QVariantList &clients)
    {
        QStringList found;
        for (const QVariant &client : clients)
            found.append(clientOf(client)->nr());
        return found;
    }

    static MOClient *clientOf(const QVariant &object) { return dynamic_cast<MOClient *>(KeyValue::object(object)); }
};

// A new database opens on its first node, the contacts, with the clients pane showing.
TEST_F(INWorkbenchClientControllerTest, NewDatabase_OpensOnTheContactsPane)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    settle();
    ASSERT_NE(workbench->sidebarViewController()->selectedItem(), nullptr);
    EXPECT_EQ(workbench->sidebarViewController()->selectedItem()->identifier(), QStringLiteral("INSidebarClients"));
    auto *pane = dynamic_cast<INWorkbenchClientController *>(workbench->currentContentController());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->title(), QStringLiteral("Clients"));
    EXPECT_TRUE(pane->isViewLoaded());
}

// Role filters, search and each sort key order the list as they say.
TEST_F(INWorkbenchClientControllerTest, FiltersSearchAndSortKeys_NarrowAndOrderTheList)
{
    INWorkbench *workbench = openNew();
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOClient *acme = makeClient(context, QStringLiteral("Acme"), QStringLiteral("Zoe"), QStringLiteral("Adams"), QStringLiteral("Berlin"));
    acme->setNr(QStringLiteral("K-10"));
    MOClient *bolt = makeClient(context, QStringLiteral("Bolt"), QStringLiteral("Yann"), QStringLiteral("Berg"), QStringLiteral("Aachen"));
    bolt->setIsClient(false);
    bolt->setIsSupplier(true);
    bolt->setNr(QStringLiteral("K-9"));
    MOClient *carla = makeClient(context, QString(), QStringLiteral("Carla"), QStringLiteral("Diaz"), QStringLiteral("Cologne"),
                                 QStringLiteral("carla@example.org"));
    carla->setNr(QStringLiteral("K-11"));
    settle();
    INWorkbenchClientController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);

    EXPECT_EQ(pane->availableSortDescriptorKeyPaths(),
              (QStringList { "defaultContact.firstName", "defaultContact.lastName", "company", "primaryName",
                             "secondaryName", "nr", "defaultAddress.zip", "defaultAddress.city", "defaultAddress.country" }));
    const struct {
        const char *keyPath;
        QStringList names;
    } sorts[] = {
        { "defaultContact.firstName", { "Carla Diaz", "Yann Berg", "Zoe Adams" } },
        { "defaultContact.lastName", { "Zoe Adams", "Yann Berg", "Carla Diaz" } },
        { "nr", { "Bolt", "Acme", "Carla Diaz" } },
        { "defaultAddress.city", { "Bolt", "Acme", "Carla Diaz" } },
        { "primaryName", { "Acme", "Bolt", "Carla Diaz" } },
    };
    for (const auto &sort : sorts) {
        SCOPED_TRACE(sort.keyPath);
        pane->setSelectedSortDescriptorKeyPath(QString::fromLatin1(sort.keyPath));
        pane->setAscending(true);
        settle();
        QStringList expected = sort.names;
        // A company is listed by its company name; the order follows the key.
        for (QString &name : expected)
            name = name == QLatin1String("Zoe Adams") ? QStringLiteral("Acme") : name == QLatin1String("Yann Berg") ? QStringLiteral("Bolt") : name;
        EXPECT_EQ(listedNames(pane), expected);
    }

    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("primaryName"));
    chooseFilter(pane, "Suppliers");
    EXPECT_EQ(listedNames(pane), QStringList { "Bolt" });
    chooseFilter(pane, "Clients");
    EXPECT_EQ(listedNames(pane), (QStringList { "Acme", "Carla Diaz" }));
    chooseFilter(pane, "Companies");
    EXPECT_EQ(listedNames(pane), (QStringList { "Acme", "Bolt" }));
    chooseFilter(pane, nullptr);
    pane->setSearchText(QStringLiteral("diaz"));
    settle();
    EXPECT_EQ(listedNames(pane), QStringList { "Carla Diaz" });
    pane->setSearchText(QStringLiteral("COLOGNE"));
    settle();
    EXPECT_EQ(listedNames(pane), QStringList { "Carla Diaz" });
    pane->setSearchText(QString());
    settle();
    EXPECT_EQ(listedNames(pane).size(), 3);

    pane->arrayController()->setSelectedObjects({ KeyValue::fromObject(acme), KeyValue::fromObject(bolt), KeyValue::fromObject(carla) });
    settle();
    EXPECT_EQ(pane->multipleSelectionTitle(), QStringLiteral("Clients (3)"));
}

// Every order of the pane is the store's: a window opened on a saved list of many clients sorted by any of
// the pane's keys reads the clients of its first screen, never every client's contact or address, and
// lists them in the order memory gives.
TEST_F(INWorkbenchClientControllerTest, EachSortKey_IsTheStoresOrderReadingOneScreen)
{
    const QString path = copyNewDatabase();
    constexpr int kClients = 400;
    ASSERT_TRUE(saveIntoStore(path, [](ManagedObjectContext &context) {
        for (int i = 0; i < kClients; ++i) {
            // Unique names in an order of their own per key (7919 and 31 share no factor with 400); every
            // third client a person.
            const QString n = QString::number(i * 7919 % kClients);
            MOClient *client = makeClient(context, i % 3 ? QStringLiteral("Co %1").arg(n) : QString(),
                                          QStringLiteral("First %1").arg(n),
                                          QStringLiteral("Last %1").arg(i * 31 % kClients),
                                          QStringLiteral("City %1").arg(i % 17));
            client->setNr(QStringLiteral("K-%1").arg(i));
            client->defaultAddress()->setZip(QString::number(i * 13 % kClients));
        }
    }));
    INWorkbench *workbench = open(path);
    // The window closed with the pane sorted by the key (kept in the user defaults, as the pane keeps it)
    // and opened again until the pane's first screen shows.
    const auto reopenSortedBy = [&](const QString &keyPath) {
        showPane(workbench)->setSelectedSortDescriptorKeyPath(keyPath);
        settle();
        EXPECT_TRUE(m_documents->closeDocumentAtPath(path));
        workbench = open(path);
        INWorkbenchClientController *pane = showPane(workbench);
        ArrayController *list = pane->arrayController();
        for (int row = 0; row < 20 && row < list->count(); ++row)
            for (int column = 0; column < list->columnCount(); ++column)
                (void)list->data(list->index(row, column));
        return pane;
    };
    reopenSortedBy(QStringLiteral("nr"));
    const qsizetype byNumber = workbench->managedObjectContext()->objectCount();

    const QStringList keyPaths = showPane(workbench)->availableSortDescriptorKeyPaths();
    for (const QString &keyPath : keyPaths) {
        SCOPED_TRACE(keyPath.toStdString());
        INWorkbenchClientController *pane = reopenSortedBy(keyPath);
        ManagedObjectContext &context = *workbench->managedObjectContext();
        EXPECT_LT(context.objectCount() - byNumber, kClients / 2) << "objects read beyond the first screen";

        // Held: the window lets go of unused objects while the test waits for the list below.
        std::vector<ManagedObjectHold> held;
        QVariantList inMemory;
        for (ManagedObject *client : context.executeFetchRequest(FetchRequest(QStringLiteral("Client")))) {
            held.emplace_back(client);
            inMemory.append(client->toVariant());
        }
        ASSERT_EQ(inMemory.size(), kClients);
        for (const bool ascending : { true, false }) {
            pane->setAscending(ascending);
            settle();
            QVariantList expected = inMemory;
            SortDescriptor::sort(expected, pane->sortDescriptors());
            EXPECT_EQ(numbers(pane->arrayController()->arrangedObjects()), numbers(expected))
                << (ascending ? "ascending" : "descending");
        }
    }
}

// "Open" lists clients with an open, partly paid or overdue balance; "Overdue" and "Paid" only those.
TEST_F(INWorkbenchClientControllerTest, PaymentStatusFilters_FollowTheClientsDocuments)
{
    INWorkbench *workbench = openNew();
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOClient *open = makeClient(context, QStringLiteral("Open Ltd"), {}, {});
    MOClient *overdue = makeClient(context, QStringLiteral("Overdue Ltd"), {}, {});
    MOClient *paid = makeClient(context, QStringLiteral("Paid Ltd"), {}, {});
    MOClient *quiet = makeClient(context, QStringLiteral("Quiet Ltd"), {}, {});
    // A draft owes nothing, even past its due date.
    sentInvoice(context, quiet, 100, QDate::currentDate().addDays(-10))->setSentDate({});
    MOEntry *openInvoice = sentInvoice(context, open, 100, QDate::currentDate().addDays(30));
    sentInvoice(context, overdue, 100, QDate::currentDate().addDays(-10));
    MOEntry *settled = sentInvoice(context, paid, 100, QDate::currentDate().addDays(30));
    auto *payment = context.insertNewObject<MOPayment>(QStringLiteral("Payment"));
    payment->setAmount(settled->gross());
    payment->setCurrency(settled->currency());
    payment->setPaymentDate(QDateTime::currentDateTime());
    payment->setEntry(settled);
    payment->setClient(paid);
    ASSERT_TRUE(save(workbench));
    ASSERT_EQ(paid->paymentStatus(), QStringLiteral("paid"));
    ASSERT_EQ(overdue->paymentStatus(), QStringLiteral("overdue"));
    INWorkbenchClientController *pane = showPane(workbench);
    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("company"));
    chooseFilter(pane, "Open");
    EXPECT_EQ(listedNames(pane), (QStringList { "Open Ltd", "Overdue Ltd" }));
    chooseFilter(pane, "Overdue");
    EXPECT_EQ(listedNames(pane), QStringList { "Overdue Ltd" });
    chooseFilter(pane, "Paid");
    EXPECT_EQ(listedNames(pane), QStringList { "Paid Ltd" });
    // The Payment column says the status in words; a client without a sent document shows none.
    chooseFilter(pane, nullptr);
    EXPECT_EQ(listedNames(pane), (QStringList { "Open Ltd", "Overdue Ltd", "Paid Ltd", "Quiet Ltd" }));
    EXPECT_EQ(columnTexts(pane, QStringLiteral("paymentStatus")), (QStringList { "Open", "Overdue", "Paid", "" }));
    // And each row in its colour: open orange, overdue red, paid green, none white.
    ArrayController *list = pane->arrayController();
    QList<int> labels;
    for (int row = 0; row < list->count(); ++row)
        labels.append(settledColorLabel(pane, row));
    EXPECT_EQ(labels, (QList<int> { 2, 1, 4, 0 }));
    EXPECT_NE(dynamic_cast<INColorCodedRowDelegate *>(pane->tableView()->itemDelegate()), nullptr);
    // On screen beside the details, every name reads whole.
    QMainWindow *window = workbench->window();
    window->resize(1280, 860);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    pane->selectObject(KeyValue::fromObject(open));
    settle();
    QTableView *table = pane->tableView();
    for (int row = 0; row < list->count(); ++row) {
        const QString name = list->data(list->index(row, 0), Qt::DisplayRole).toString();
        EXPECT_LE(table->fontMetrics().horizontalAdvance(name), table->columnWidth(0)) << name.toStdString() << " is cut";
    }
    if (const QString folder = WorkbenchTest::screenshotFolder(); !folder.isEmpty()) {
        QTest::qWait(400);
        window->grab().save(QDir(folder).filePath(QStringLiteral("ClientsPaneStatusColours.png")));
    }

    // An unsaved change counts as the user sees it: the open invoice made due yesterday is overdue.
    openInvoice->setDueDate(QDateTime(QDate::currentDate().addDays(-1), QTime(9, 0)));
    chooseFilter(pane, "Overdue");
    EXPECT_EQ(listedNames(pane), (QStringList { "Open Ltd", "Overdue Ltd" }));
    chooseFilter(pane, "Open");
    EXPECT_EQ(listedNames(pane), (QStringList { "Open Ltd", "Overdue Ltd" }));
}

// Each row's colour is its client's payment status as the client judges it, whether the store settles the
// client from its kept figures or memory judges it (a document in another currency), and an edit recolours
// the row, unsaved and saved.
TEST_F(INWorkbenchClientControllerTest, RowColours_AreTheClientsPaymentStatuses_AndFollowAnEdit)
{
    INWorkbench *workbench = openNew();
    ManagedObjectContext &context = *workbench->managedObjectContext();
    const QDate today = QDate::currentDate();
    const auto pay = [&context](MOEntry *entry, const Decimal &amount, MOClient *client) {
        auto *payment = context.insertNewObject<MOPayment>(QStringLiteral("Payment"));
        payment->setAmount(amount);
        payment->setCurrency(entry->currency());
        payment->setPaymentDate(QDateTime::currentDateTime());
        payment->setEntry(entry);
        payment->setClient(client);
    };
    const struct
    {
        const char *name;
        int label;
        std::function<void(MOClient *)> make;
    } cases[] = {
        { "A none", 0, [](MOClient *) {} },
        { "B overdue", 1, [&](MOClient *c) { sentInvoice(context, c, 100, today.addDays(-10)); } },
        { "C open", 2, [&](MOClient *c) { sentInvoice(context, c, 100, today.addDays(30)); } },
        { "D partial", 5, [&](MOClient *c) { pay(sentInvoice(context, c, 100, today.addDays(30)), Decimal(50), c); } },
        { "E paid", 4,
          [&](MOClient *c) {
              MOEntry *invoice = sentInvoice(context, c, 100, today.addDays(-10));
              pay(invoice, invoice->gross(), c);
          } },
        { "F paid, open and overdue", 1,
          [&](MOClient *c) {
              MOEntry *paid = sentInvoice(context, c, 100, today.addDays(-10));
              pay(paid, paid->gross(), c);
              sentInvoice(context, c, 100, today.addDays(30));
              sentInvoice(context, c, 100, today.addDays(-5));
          } },
        { "G overdue, cancelled by a credit note", 4,
          [&](MOClient *c) {
              sentInvoice(context, c, 100, today.addDays(-10))
                  ->addDestinationEntry(sentDocument(context, QStringLiteral("CreditNote"), c, 100, today));
          } },
        { "H overdue, half credited", 1,
          [&](MOClient *c) {
              sentInvoice(context, c, 100, today.addDays(-10))
                  ->addDestinationEntry(sentDocument(context, QStringLiteral("CreditNote"), c, 50, today));
          } },
        { "I open in another currency", 2,
          [&](MOClient *c) { sentInvoice(context, c, 100, today.addDays(30))->setCurrencyRate(Decimal(2)); } },
    };
    QList<MOClient *> clients;
    for (const auto &each : cases) {
        clients.append(makeClient(context, QString::fromLatin1(each.name), {}, {}));
        each.make(clients.back());
    }
    ASSERT_TRUE(save(workbench));
    INWorkbenchClientController *pane = showPane(workbench);
    pane->setSelectedSortDescriptorKeyPath(QStringLiteral("company"));
    settle();
    ArrayController *list = pane->arrayController();
    const auto labelOf = [list, pane](const MOClient *client) {
        for (int row = 0; row < list->count(); ++row) {
            if (KeyValue::object(list->objectAt(row)) == client)
                return settledColorLabel(pane, row);
        }
        return -1;
    };
    for (qsizetype index = 0; index < clients.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        EXPECT_EQ(labelOf(clients[index]), cases[index].label);
        EXPECT_EQ(labelOf(clients[index]), int(clients[index]->labelColorIndex()));
    }

    // A payment of the open invoice colours its client paid at once, and so after saving. The labels of
    // the clients the edit does not reach are kept as they were read: a save of another context, not
    // merged yet, paid B's overdue invoice in the store, and B keeps its colour until that save is merged.
    ManagedObjectContext elsewhere(ManagedObjectContext::ConcurrencyType::PrivateQueue);
    elsewhere.setPersistentStoreCoordinator(context.sharedCoordinator());
    ContextSaveInfo savedElsewhere;
    QObject::connect(&elsewhere, &ManagedObjectContext::didSave,
                     [&savedElsewhere](const ContextSaveInfo &info) { savedElsewhere = info; });
    const ManagedObjectID overdueID = clients[1]->entries().first()->objectID();
    elsewhere.performAndWait([&] {
        auto *overdue = static_cast<MOEntry *>(elsewhere.existingObjectWithID(overdueID));
        ASSERT_NE(overdue, nullptr);
        auto *payment = elsewhere.insertNewObject<MOPayment>(QStringLiteral("Payment"));
        payment->setAmount(overdue->gross());
        payment->setCurrency(overdue->currency());
        payment->setPaymentDate(QDateTime::currentDateTime());
        payment->setEntry(overdue);
        Error error;
        ASSERT_TRUE(elsewhere.save(&error)) << error.toString().toStdString();
    });
    ASSERT_FALSE(savedElsewhere.isEmpty());
    MOClient *open = clients[2];
    MOEntry *invoice = open->entries().first();
    pay(invoice, invoice->gross(), open);
    EXPECT_EQ(labelOf(open), 4);
    EXPECT_EQ(labelOf(clients[1]), 1) << "kept as read";
    ASSERT_TRUE(context.mergeChangesFromContextDidSave(savedElsewhere));
    EXPECT_EQ(labelOf(clients[1]), 4) << "read again after the merge";
    EXPECT_EQ(labelOf(open), 4);
    ASSERT_TRUE(save(workbench));
    settle();
    EXPECT_EQ(labelOf(open), 4);
    // The payment deleted and saved, the store's figures colour it open again.
    context.deleteObject(invoice->payments().first());
    ASSERT_TRUE(save(workbench));
    settle();
    EXPECT_EQ(labelOf(open), 2);
    EXPECT_EQ(labelOf(clients[6]), 4);
}

// The store's statuses are read on another thread: a row shows no label until they come, then its client's
// status as the window judges it. An edit made before the answer is taken is not lost in it: the client the
// edit reaches is judged here; a save meanwhile has the statuses read again.
TEST_F(INWorkbenchClientControllerTest, RowColours_AreReadOnAnotherThread_AndAnEditMeanwhileIsNotLost)
{
    const QDate today = QDate::currentDate();
    const auto pay = [](ManagedObjectContext &context, MOEntry *entry) {
        auto *payment = context.insertNewObject<MOPayment>(QStringLiteral("Payment"));
        payment->setAmount(entry->gross());
        payment->setCurrency(entry->currency());
        payment->setPaymentDate(QDateTime::currentDateTime());
        payment->setEntry(entry);
        payment->setClient(entry->client());
    };
    const struct
    {
        const char *name;
        // Made after the labels were asked for, before their answer is taken.
        std::function<void(INWorkbench *, MOEntry *open, MOEntry *other)> meanwhile;
        int open;
        int other;
    } cases[] = {
        { "nothing", [](INWorkbench *, MOEntry *, MOEntry *) {}, 2, 2 },
        { "the open invoice paid, unsaved",
          [&](INWorkbench *workbench, MOEntry *open, MOEntry *) { pay(*workbench->managedObjectContext(), open); }, 4, 2 },
        { "the other invoice paid and saved",
          [&](INWorkbench *workbench, MOEntry *, MOEntry *other) {
              pay(*workbench->managedObjectContext(), other);
              ASSERT_TRUE(save(workbench));
          },
          2, 4 },
        { "the open invoice made overdue, unsaved",
          [](INWorkbench *, MOEntry *open, MOEntry *) { open->setDueDate(QDateTime(QDate::currentDate().addDays(-3), QTime(9, 0))); },
          1, 2 },
    };
    int made = 0;
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        INWorkbench *workbench = openNew(QStringLiteral("Shop %1").arg(++made));
        ManagedObjectContext &context = *workbench->managedObjectContext();
        MOClient *overdue = makeClient(context, QStringLiteral("A overdue"), {}, {});
        sentInvoice(context, overdue, 100, today.addDays(-10));
        MOClient *open = makeClient(context, QStringLiteral("B open"), {}, {});
        MOEntry *openInvoice = sentInvoice(context, open, 100, today.addDays(30));
        MOClient *other = makeClient(context, QStringLiteral("C open"), {}, {});
        MOEntry *otherInvoice = sentInvoice(context, other, 100, today.addDays(30));
        ASSERT_TRUE(save(workbench));
        INWorkbenchClientController *pane = showPane(workbench);
        pane->setSelectedSortDescriptorKeyPath(QStringLiteral("company"));
        settle();
        ArrayController *list = pane->arrayController();
        ASSERT_EQ(listedNames(pane), (QStringList { "A overdue", "B open", "C open" }));
        ASSERT_EQ(settledColorLabel(pane, 1), 2);
        // A save of another context merged: every label is read again.
        ManagedObjectContext elsewhere(ManagedObjectContext::ConcurrencyType::PrivateQueue);
        elsewhere.setPersistentStoreCoordinator(context.sharedCoordinator());
        ContextSaveInfo savedElsewhere;
        QObject::connect(&elsewhere, &ManagedObjectContext::didSave,
                         [&savedElsewhere](const ContextSaveInfo &info) { savedElsewhere = info; });
        const ManagedObjectID websiteOf = overdue->objectID();
        elsewhere.performAndWait([&] {
            static_cast<MOClient *>(elsewhere.existingObjectWithID(websiteOf))->setWebsite(QStringLiteral("example.org"));
            Error error;
            ASSERT_TRUE(elsewhere.save(&error)) << error.toString().toStdString();
        });
        ASSERT_TRUE(context.mergeChangesFromContextDidSave(savedElsewhere));
        EXPECT_EQ(list->data(list->index(1, 0), ItemRoles::ColorLabelRole).toInt(), 0) << "no label until read";
        EXPECT_TRUE(pane->isReadingColorLabels());
        // The edit's turn ends before the answer comes.
        each.meanwhile(workbench, openInvoice, otherInvoice);
        context.processPendingChanges();
        const QList<int> labels { settledColorLabel(pane, 0), settledColorLabel(pane, 1), settledColorLabel(pane, 2) };
        EXPECT_EQ(labels, (QList<int> { 1, each.open, each.other }));
        // As the window judges each client itself.
        EXPECT_EQ(labels, (QList<int> { int(overdue->labelColorIndex()), int(open->labelColorIndex()),
                                        int(other->labelColorIndex()) }));
    }
}

// The tool bar's Contact command makes a numbered client, shown selected in the pane; undo takes it back.
TEST_F(INWorkbenchClientControllerTest, AddCommands_MakeNumberedClientsAndSuppliersAsOneUndoStep)
{
    INWorkbench *workbench = openNew();
    ManagedObjectContext &context = *workbench->managedObjectContext();
    ASSERT_TRUE(workbench->validateCommand(INWorkbench::kAddClient, nullptr));
    ASSERT_TRUE(workbench->validateCommand(INWorkbench::kAddSupplier, nullptr));
    settle();
    context.undoManager()->removeAllActions();
    workbench->performCommand(INWorkbench::kAddClient, nullptr);
    settle();
    INWorkbenchClientController *pane = showPane(workbench);
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    auto *client = dynamic_cast<MOClient *>(KeyValue::object(pane->selectedObjects().first()));
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->isClient());
    EXPECT_FALSE(client->isSupplier());
    EXPECT_FALSE(client->nr().isEmpty());
    EXPECT_EQ(pane->generalController()->client(), client);

    workbench->performCommand(INWorkbench::kAddSupplier, nullptr);
    settle();
    auto *supplier = dynamic_cast<MOClient *>(KeyValue::object(pane->selectedObjects().value(0)));
    ASSERT_NE(supplier, nullptr);
    EXPECT_TRUE(supplier->isSupplier());
    EXPECT_FALSE(supplier->isClient());
    EXPECT_NE(supplier->nr(), client->nr());

    context.undoManager()->undo();
    settle();
    EXPECT_EQ(pane->arrayController()->arrangedObjects(), QVariantList { KeyValue::fromObject(client) })
        << "undo takes the supplier back";
}

// By keyboard alone: Database ▸ New Client makes a client, F6 reaches its form where its name is typed,
// the sidebar's keys leave the contacts and come back, and the list's keys choose the client shown. The
// tool bar's Contact button makes a client too.
TEST_F(INWorkbenchClientControllerTest, ByKeyboard_TheDatabaseMenuMakesAClientAndTheSidebarAndListReachIt)
{
    const StandInPane documents(INWorkbench::kEntryControllerKey);
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    QMainWindow *window = workbench->window();
    window->resize(1280, 860);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
    auto *pane = dynamic_cast<INWorkbenchClientController *>(workbench->currentContentController());
    ASSERT_NE(pane, nullptr) << "the window opens on the contacts";
    const auto focused = [] { return QApplication::focusWidget(); };
    const auto pressUntil = [&](int key, const std::function<bool()> &reached) {
        for (int step = 0; step < 6 && !reached(); ++step) {
            QTest::keyClick(focused() ? focused() : window, Qt::Key(key));
            settle();
        }
        return reached();
    };

    // Database (Alt+D), down to "New Client", Return.
    QTest::keyClick(window, Qt::Key_D, Qt::AltModifier);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+D opens no menu";
    const QString newClient = localizedAppString(QStringLiteral("New Client"));
    for (int step = 0; step < 6 && !(menu->activeAction() && menu->activeAction()->text() == newClient); ++step)
        QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_TRUE(menu->activeAction() && menu->activeAction()->text() == newClient);
    QTest::keyClick(menu, Qt::Key_Return);
    settle();
    EXPECT_FALSE(menu->isVisible());
    // The offscreen platform leaves the closed menu the active window; a desktop gives it back.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    auto *client = dynamic_cast<MOClient *>(KeyValue::object(pane->selectedObjects().first()));
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->isClient());

    // F6 to the details; from their tabs, Tab into the form: the company first.
    QWidget *details = pane->generalController()->view();
    ASSERT_TRUE(pressUntil(Qt::Key_F6, [&] {
        return focused() && (qobject_cast<QTabBar *>(focused()) || details->isAncestorOf(focused()));
    }));
    if (qobject_cast<QTabBar *>(focused()))
        QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->objectName(), QStringLiteral("companyField"));
    QTest::keyClicks(focused(), QStringLiteral("Keyboard GmbH"));
    QTest::keyClick(focused(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(client->company(), QStringLiteral("Keyboard GmbH"));

    // The tool bar's Contact button makes a second client, shown selected.
    auto *contact = window->findChild<QAction *>(QStringLiteral("add_client"));
    ASSERT_NE(contact, nullptr);
    ASSERT_TRUE(contact->isEnabled());
    contact->trigger();
    settle();
    ASSERT_EQ(pane->arrayController()->count(), 2);
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    EXPECT_NE(KeyValue::object(pane->selectedObjects().first()), client);

    // F6 to the sidebar: Down leaves the contacts for the next node with a pane, Up comes back.
    INWorkbenchSidebarViewController *sidebar = workbench->sidebarViewController();
    ASSERT_TRUE(pressUntil(Qt::Key_F6, [&] { return qobject_cast<QTreeView *>(focused()) != nullptr; }));
    QTest::keyClick(focused(), Qt::Key_Down);
    settle();
    ASSERT_NE(sidebar->selectedItem(), nullptr);
    EXPECT_EQ(sidebar->selectedItem()->identifier(), QStringLiteral("INSidebarDrafts"));
    QTest::keyClick(focused(), Qt::Key_Up);
    settle();
    ASSERT_NE(sidebar->selectedItem(), nullptr);
    EXPECT_EQ(sidebar->selectedItem()->identifier(), QStringLiteral("INSidebarClients"));
    ASSERT_EQ(workbench->currentContentController(), pane);

    // F6 to the list, on the new client (the last row); Up and Down choose the client the details show.
    QTableView *table = pane->tableView();
    ASSERT_TRUE(pressUntil(Qt::Key_F6, [&] { return focused() == table; }));
    for (const int key : { Qt::Key_Up, Qt::Key_Down }) {
        QTest::keyClick(table, Qt::Key(key));
        settle();
        const QVariantList shown = pane->arrayController()->arrangedObjects();
        ASSERT_EQ(pane->selectedObjects(), QVariantList { key == Qt::Key_Up ? shown.first() : shown.last() });
        EXPECT_EQ(KeyValue::fromObject(pane->generalController()->client()), pane->selectedObjects().first());
    }
}

// The detail pages show the client: its default contact and address selected, members added and made
// default, custom fields stored, the notes bound.
TEST_F(INWorkbenchClientControllerTest, DetailPages_ShowAndEditTheSelectedClient)
{
    INWorkbench *workbench = openNew();
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOClient *acme = makeClient(context, QStringLiteral("Acme"), QStringLiteral("Zoe"), QStringLiteral("Adams"), QStringLiteral("Berlin"));
    acme->setComments(QStringLiteral("Pays late."));
    auto *region = context.insertNewObject<MOAttribute>(QString::fromLatin1(MOAttribute::kEntityName));
    region->setContext(QStringLiteral("Client"));
    region->setName(QStringLiteral("Region"));
    auto *system = context.insertNewObject<MOAttribute>(QString::fromLatin1(MOAttribute::kEntityName));
    system->setContext(QStringLiteral("Client"));
    system->setName(QStringLiteral("@internal"));
    settle();
    INWorkbenchClientController *pane = showPane(workbench);
    pane->selectObject(KeyValue::fromObject(acme));
    settle();
    QStringList titles;
    for (const INWorkbenchDetailViewController *controller : pane->detailViewControllers())
        titles.append(controller->title());
    EXPECT_EQ(titles, (QStringList { "General", "Custom", "Payments", "Statement", "Notes", "Files" }));

    INClientGeneralViewController *general = pane->generalController();
    general->view();
    EXPECT_EQ(general->client(), acme);
    EXPECT_EQ(general->selectedContact(), acme->defaultContact());
    EXPECT_EQ(general->selectedAddress(), acme->defaultAddress());
    MOClientContact *second = general->addContact();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(general->selectedContact(), second);
    EXPECT_NE(acme->defaultContact(), second);
    general->makeDefaultContact();
    EXPECT_EQ(acme->defaultContact(), second);
    EXPECT_EQ(general->contacts().first(), second) << "the default is listed first";
    MOAddress *office = general->addAddress();
    EXPECT_EQ(acme->addresses().size(), 2);
    general->selectAddress(office);
    general->removeAddress();
    settle();
    EXPECT_EQ(acme->addresses().size(), 1);
    EXPECT_EQ(general->selectedAddress(), acme->defaultAddress());

    auto *custom = dynamic_cast<INClientCustomViewController *>(pane->detailViewControllers().at(1));
    ASSERT_NE(custom, nullptr);
    custom->view();
    EXPECT_EQ(custom->fieldNames(), QStringList { "Region" });
    QLineEdit *field = custom->fieldForName(QStringLiteral("Region"));
    field->setText(QStringLiteral("North"));
    emit field->editingFinished();
    EXPECT_EQ(acme->valueForAttributeName(QStringLiteral("Region")).toString(), QStringLiteral("North"));

    auto *notes = dynamic_cast<INClientNotesViewController *>(pane->detailViewControllers().at(4));
    ASSERT_NE(notes, nullptr);
    notes->view();
    EXPECT_EQ(notes->notesField()->toPlainText(), QStringLiteral("Pays late."));

    // On screen: the list's columns read whole beside the details, the add button shows its icon, and
    // choosing a page shows it (screenshots of each page where a folder is named).
    QMainWindow *window = workbench->window();
    window->resize(1280, 860);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    settle();
    QTableView *table = pane->tableView();
    ASSERT_NE(table, nullptr);
    EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width()) << "a column is cut";
    auto *addButton = pane->view()->findChild<QToolButton *>(QStringLiteral("addButton"));
    ASSERT_NE(addButton, nullptr);
    EXPECT_FALSE(addButton->icon().isNull());
    const QString folder = WorkbenchTest::screenshotFolder();
    const char *names[] = { "ClientsPaneGeneral.png", "ClientsPaneCustom.png", "ClientsPanePayments.png",
                            "ClientsPaneStatementWithoutLayout.png", "ClientsPaneNotes.png", "ClientsPaneFiles.png" };
    // Alt with a letter of a menu's title opens that menu: no control of a page takes one of those letters.
    const auto mnemonic = [](const QString &text) {
        const qsizetype at = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
        return at < 0 ? QChar() : text.at(at + 1).toUpper();
    };
    QSet<QChar> menuLetters;
    for (const QAction *menu : window->menuBar()->actions())
        menuLetters.insert(mnemonic(menu->text()));
    for (int index = 0; index < pane->detailViewControllers().size(); ++index) {
        pane->setDetailSelectionIndex(index);
        settle();
        QWidget *page = pane->detailViewControllers().at(index)->view();
        EXPECT_TRUE(page->isVisible()) << names[index];
        for (const QWidget *control : page->findChildren<QWidget *>()) {
            QString text;
            if (const auto *label = qobject_cast<const QLabel *>(control))
                text = label->text();
            else if (const auto *button = qobject_cast<const QAbstractButton *>(control))
                text = button->text();
            const QChar letter = mnemonic(text);
            EXPECT_TRUE(letter.isNull() || !menuLetters.contains(letter)) << names[index] << ": " << text.toStdString();
        }
        if (!folder.isEmpty()) {
            QTest::qWait(400);
            window->grab().save(QDir(folder).filePath(QString::fromLatin1(names[index])));
        }
    }
}

// The Files page lists the selected client's own attachments, kept in that client's folder; another
// client shows its own (none).
TEST_F(INWorkbenchClientControllerTest, FilesPage_KeepsEachClientsAttachments)
{
    INWorkbench *workbench = openNew();
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOClient *acme = makeClient(context, QStringLiteral("Acme"), QStringLiteral("Zoe"), QStringLiteral("Adams"));
    MOClient *bolt = makeClient(context, QStringLiteral("Bolt"), QStringLiteral("Yann"), QStringLiteral("Berg"));
    ASSERT_TRUE(save(workbench));
    INWorkbenchClientController *pane = showPane(workbench);
    auto *files = dynamic_cast<INAssetsViewController *>(pane->detailViewControllers().value(5));
    ASSERT_NE(files, nullptr);
    pane->selectObject(KeyValue::fromObject(acme));
    pane->setDetailSelectionIndex(5);
    settle();
    EXPECT_TRUE(files->files().isEmpty());

    const QString source = path(QStringLiteral("contract.pdf"));
    QFile out(source);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("%PDF-1.4 contract");
    out.close();
    Error error;
    const QString copied = files->addFileFromURL(QUrl::fromLocalFile(source), &error);
    ASSERT_FALSE(copied.isEmpty()) << error.toString().toStdString();
    EXPECT_EQ(QFileInfo(copied).absolutePath(),
              QFileInfo(INAssetsManager::sharedManager().folderForManagedObject(*acme, false)).absoluteFilePath());
    ASSERT_EQ(files->files().size(), 1);
    EXPECT_EQ(files->files().first().fileName(), QStringLiteral("contract.pdf"));

    pane->selectObject(KeyValue::fromObject(bolt));
    settle();
    EXPECT_TRUE(files->files().isEmpty()) << "Bolt has no files";
    pane->selectObject(KeyValue::fromObject(acme));
    settle();
    EXPECT_EQ(files->files().size(), 1);
}

// The statement's e-mail goes to the selected client's default contact; a client without one gets none.
TEST_F(INWorkbenchClientControllerTest, StatementEmail_AddressesTheDefaultContact)
{
    INWorkbench *workbench = openNew();
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOClient *carla = makeClient(context, QString(), QStringLiteral("Carla"), QStringLiteral("Diaz"), {}, QStringLiteral("carla@example.org"));
    auto *bare = context.insertNewObject<MOClient>(QString::fromLatin1(MOClient::kEntityName));
    bare->setCompany(QStringLiteral("Bare"));
    settle();
    INWorkbenchClientController *pane = showPane(workbench);
    auto email = std::make_shared<INPreviewEmailAction>(SendingServices::ofWorkbench(*workbench));
    email->setRecipient(QStringLiteral("someone@else.org"));
    pane->arrayController()->setSelectedObjects({ KeyValue::fromObject(carla) });
    settle();
    EXPECT_EQ(pane->workbenchWillPerformAction(*workbench, email), email);
    EXPECT_EQ(email->recipient(), QStringLiteral("carla@example.org"));
    EXPECT_EQ(email->object(), carla);
    pane->arrayController()->setSelectedObjects({ KeyValue::fromObject(bare) });
    settle();
    pane->workbenchWillPerformAction(*workbench, email);
    EXPECT_EQ(email->recipient(), QString());
    EXPECT_EQ(email->object(), bare);
}

} // namespace

namespace {

// The "Statement" page shows the client's account through the database's statement layout, named in its
// layout pop-up; its sort pop-up offers the statement's orders by title, and the order chosen is kept and
// reaches the rendered page (read back with pdftotext). Its bar stays at the top, with pages and without.
TEST_F(INWorkbenchClientControllerTest, StatementPage_RendersTheAccountInTheOrderChosen)
{
    INWorkbench *workbench = openNew();
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOLayout *layout = installStatementLayout(context);
    ASSERT_NE(layout, nullptr);
    MOClient *acme = makeClient(context, QStringLiteral("Acme"), QStringLiteral("Zoe"), QStringLiteral("Adams"), QStringLiteral("Berlin"));
    MOEntry *invoice = sentInvoice(context, acme, 100, QDate::currentDate().addDays(-10));
    invoice->setNr(QStringLiteral("4711"));
    invoice->setEntryDate(QDateTime(QDate::currentDate().addDays(-40), QTime(9, 0)));
    auto *payment = context.insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
    payment->setAmount(Decimal(30));
    payment->setCurrency(invoice->currency());
    payment->setPaymentDate(QDateTime(QDate::currentDate().addDays(-5), QTime(9, 0)));
    payment->setEntry(invoice);
    payment->setClient(acme);
    ASSERT_TRUE(save(workbench));

    INWorkbenchClientController *pane = showPane(workbench);
    pane->selectObject(KeyValue::fromObject(acme));
    QMainWindow *window = workbench->window();
    window->resize(1280, 860);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto *statement = dynamic_cast<INPreviewDetailViewController *>(pane->detailViewControllers().at(3));
    ASSERT_NE(statement, nullptr);
    pane->setDetailSelectionIndex(3);
    settle();
    INPreviewViewController *preview = statement->previewController();
    ASSERT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->representedObject(), acme);

    auto *layoutChooser = preview->findChild<QComboBox *>(QStringLiteral("layoutChooser"));
    ASSERT_NE(layoutChooser, nullptr);
    EXPECT_EQ(layoutChooser->currentText(), layout->name());
    EXPECT_FALSE(layout->name().isEmpty());

    INSortPopUpButton *sort = preview->sortPopUpButton();
    ASSERT_TRUE(preview->isSortPopUpVisible());
    EXPECT_EQ(sort->text(), QStringLiteral("Date"));
    QStringList entries;
    QAction *descending = nullptr;
    for (QAction *entry : sort->menu()->actions()) {
        if (entry->isSeparator())
            continue;
        entries.append(entry->text());
        if (entry->text() == QStringLiteral("Descending"))
            descending = entry;
    }
    EXPECT_EQ(entries, (QStringList { "Date", "Type", "Ascending", "Descending" }));
    ASSERT_NE(descending, nullptr);

    const auto rowsInOrder = [&] {
        const QString text = PdfToolSupport::runTool(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), QStringLiteral("IN"), QStringLiteral("-") },
                                                     preview->generatePDFDocumentForObject(*acme))
                                 .output;
        const qsizetype invoiceAt = text.indexOf(QStringLiteral("Invoice 4711"));
        const qsizetype paymentAt = text.indexOf(QStringLiteral("Payment 4711"));
        EXPECT_GE(invoiceAt, 0) << text.toStdString();
        EXPECT_GE(paymentAt, 0) << text.toStdString();
        // A row's balance is the account's after it in date order, whichever order the rows stand in:
        // the digits of the line's last amount.
        const auto balanceAt = [&text](qsizetype at) {
            const QString line = text.mid(at, text.indexOf(QLatin1Char('\n'), at) - at);
            const QStringList amounts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts).filter(QRegularExpression(QStringLiteral("\\d")));
            return amounts.isEmpty() ? QString() : QString(amounts.last()).remove(QRegularExpression(QStringLiteral("\\D")));
        };
        EXPECT_EQ(balanceAt(invoiceAt), QStringLiteral("10000")) << text.toStdString();
        EXPECT_EQ(balanceAt(paymentAt), QStringLiteral("7000")) << text.toStdString();
        return invoiceAt < paymentAt ? QStringLiteral("invoice, payment") : QStringLiteral("payment, invoice");
    };
    EXPECT_EQ(rowsInOrder(), QStringLiteral("invoice, payment"));
    QSignalSpy rendered(preview, &INPreviewViewController::previewGenerated);
    descending->trigger();
    EXPECT_TRUE(rendered.count() > 0 || rendered.wait(30000)) << "choosing an order renders the page";
    const std::optional<SortDescriptor> kept
        = UserDefaultsAdditions::sortDescriptorForKey(workbench->userDefaults(), QStringLiteral("SortingStatement"));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->keyPath(), QStringLiteral("statementDate"));
    EXPECT_FALSE(kept->ascending());
    EXPECT_EQ(rowsInOrder(), QStringLiteral("payment, invoice"));

    // The bar keeps its height at the top of the page, over the pages and over the note of no layout.
    auto *bar = preview->findChild<QWidget *>(QStringLiteral("toolBar"));
    ASSERT_NE(bar, nullptr);
    const auto barAtTheTop = [&] {
        return bar->y() == 0 && bar->height() < 2 * bar->sizeHint().height();
    };
    EXPECT_TRUE(barAtTheTop()) << bar->y() << " " << bar->height();
    const QString folder = WorkbenchTest::screenshotFolder();
    if (!folder.isEmpty()) {
        QTest::qWait(400);
        window->grab().save(QDir(folder).filePath(QStringLiteral("ClientsPaneStatement.png")));
    }
    statement->delegate().setLayoutForObject(nullptr, *acme);
    preview->generatePreview();
    settle();
    EXPECT_TRUE(barAtTheTop()) << bar->y() << " " << bar->height();
}

// The clients pane, opening on its first rows past 100 clients (the pane's own bound is a long list's). It
// keeps what its list first showed while not whole, however soon the rest came.
class FirstRowsFirstClientController : public INWorkbenchClientController
{
public:
    using INWorkbenchClientController::INWorkbenchClientController;
    qsizetype firstRowsFirstAbove() const override { return 100; }

    struct Shown
    {
        qsizetype count = 0;
        QStringList names; // row by row, empty where the row is not known
        // The sidebar's count the list could open on (it does when there is one).
        std::optional<qsizetype> sidebarCount;
    };
    std::optional<Shown> firstRows;

    void arrangedObjectsDidChange() override
    {
        INWorkbenchClientController::arrangedObjectsDidChange();
        ArrayController *list = arrayController();
        if (firstRows || list->isWhole())
            return;
        firstRows.emplace();
        firstRows->count = list->count();
        if (const INWorkbenchSidebarViewController *sidebar = workbench() ? workbench()->sidebarViewController() : nullptr)
            firstRows->sidebarCount = sidebar->currentCountOfSelectedNode(controllerKey(), predicate());
        for (qsizetype row = 0; row < list->count(); ++row)
            firstRows->names.append(KeyValue::valueForKey(list->objectAt(row), QStringLiteral("primaryName")).toString());
    }
};

// A long list of clients opened in a window whose pane shows its first rows while the rest comes from the
// background. The rest may come before the test looks: what the list first showed is kept by the pane, and
// the steps that must happen before the rest comes put the list on its first rows again themselves, the
// rest not asked for until they are done.
class INWorkbenchClientControllerFirstRowsTest : public INWorkbenchClientControllerTest
{
protected:
    static constexpr int kClients = 130;

    void SetUp() override
    {
        INWorkbenchClientControllerTest::SetUp();
        LGLog::addLogger(m_log);
    }
    void TearDown() override
    {
        LGLog::removeLogger(m_log);
        INWorkbenchClientControllerTest::TearDown();
    }

    // A database of kClients clients "First 000" on (by first name), saved, opened: the pane, once its
    // list is whole.
    FirstRowsFirstClientController *openedWithClients(const QString &name)
    {
        const QString path = copyNewDatabase(name);
        const bool saved = saveIntoStore(path, [](ManagedObjectContext &context) {
            for (int i = 0; i < kClients; ++i)
                makeClient(context, QString(), QStringLiteral("First %1").arg(i, 3, 10, QLatin1Char('0')),
                           QStringLiteral("Last"));
        });
        if (!saved)
            return nullptr;
        INContentControllerRegistry::registerController<FirstRowsFirstClientController>(
            QString::fromLatin1(INWorkbench::kClientControllerKey));
        INWorkbench *workbench = open(path);
        auto *pane
            = workbench ? dynamic_cast<FirstRowsFirstClientController *>(workbench->currentContentController()) : nullptr;
        EXPECT_NE(pane, nullptr);
        return pane && waitForWholeList(pane) ? pane : nullptr;
    }

    // The pane's list on its first rows again, as it opened, the rest not asked for yet.
    static bool onFirstRowsAgain(INWorkbenchClientController *pane)
    {
        ArrayController *list = pane->arrayController();
        return list->setFetch(list->managedObjectContext(), list->entityName(), {}, nullptr, 100) && !list->isWhole();
    }

    // The lines logged about lists fetched on the main thread after all.
    QStringList fetchedHereLogged() const { return m_log->textsHolding(QStringLiteral("fetched here")); }

    static QString client(int i) { return QStringLiteral("First %1 Last").arg(i, 3, 10, QLatin1Char('0')); }

    static MOClient *clientNamed(ManagedObjectContext &context, const QString &firstName)
    {
        const QList<ManagedObject *> found = context.executeFetchRequest(FetchRequest(
            QStringLiteral("Client"), Predicate::parse(QStringLiteral("defaultContact.firstName == %@"), { firstName })));
        return found.size() == 1 ? dynamic_cast<MOClient *>(found.first()) : nullptr;
    }

    // The names the window's own fetch of the pane's list gives, in its order.
    static QStringList fetchedHere(INWorkbenchClientController *pane)
    {
        ArrayController *list = pane->arrayController();
        QStringList names;
        for (ManagedObject *object :
             list->managedObjectContext()->executeFetchRequest(list->fetchRequestWithFilter(list->filterPredicate())))
            names.append(dynamic_cast<MOClient *>(object)->primaryName());
        return names;
    }

    static bool waitForWholeList(INWorkbenchClientController *pane)
    {
        return QTest::qWaitFor([pane] { return pane->arrayController()->isWhole() && !pane->backgroundFilterFetch().isFetching(); },
                               20000);
    }

    std::shared_ptr<RecordingLogger> m_log = std::make_shared<RecordingLogger>();
};

// The list opens on its first rows, in order, with the count of all; the rows past them are empty. The
// rest comes from the background and is taken as it came, not fetched again here. Scrolled to before the
// rest comes, those rows fill in place: nothing moves, the first client stays selected, nothing is greyed.
TEST_F(INWorkbenchClientControllerFirstRowsTest, LongList_OpensOnItsFirstRows_AndTheRestFillsInPlace)
{
    FirstRowsFirstClientController *pane = openedWithClients(QStringLiteral("Long"));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->firstRows) << "the list showed its first rows before the rest";
    EXPECT_EQ(pane->firstRows->count, kClients);
    ASSERT_EQ(pane->firstRows->names.size(), kClients);
    for (int row = 0; row < 100; ++row)
        ASSERT_EQ(pane->firstRows->names[row], client(row)) << row;
    EXPECT_EQ(pane->firstRows->names[120], QString()) << "not known yet";
    EXPECT_EQ(listedNames(pane), fetchedHere(pane));
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    EXPECT_EQ(clientOf(pane->selectedObjects().first())->primaryName(), client(0));
    EXPECT_EQ(fetchedHereLogged(), QStringList()) << "the rest taken from the background";

    ArrayController *list = pane->arrayController();
    QTableView *table = pane->tableView();
    ASSERT_NE(table, nullptr);
    const QColor text = table->palette().color(QPalette::Active, QPalette::Text);
    ASSERT_TRUE(onFirstRowsAgain(pane));
    table->scrollTo(list->index(120, 0), QAbstractItemView::PositionAtTop);
    const int scrolled = table->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);
    const int name = list->columnWithIdentifier(QStringLiteral("primaryName"));
    EXPECT_EQ(list->data(list->index(120, name)).toString(), QString());
    ASSERT_TRUE(pane->backgroundFilterFetch().startWholeList({}));

    ASSERT_TRUE(waitForWholeList(pane));
    EXPECT_EQ(list->count(), kClients);
    EXPECT_EQ(list->data(list->index(120, name)).toString(), client(120));
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(table->palette().color(QPalette::Active, QPalette::Text), text) << "never greyed";
    EXPECT_EQ(listedNames(pane), fetchedHere(pane));
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    EXPECT_EQ(clientOf(pane->selectedObjects().first())->primaryName(), client(0));
    EXPECT_EQ(fetchedHereLogged(), QStringList());
}

// The window opens on the clients' node: its pane comes once the node's count, which the window's first
// paint asked for, is in, and the long list opens on that count instead of counting itself.
TEST_F(INWorkbenchClientControllerFirstRowsTest, ARestoredLongList_OpensOnTheCountTheWindowsFirstPaintAskedFor)
{
    FirstRowsFirstClientController *pane = openedWithClients(QStringLiteral("Restored"));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->workbench()->window()->isVisible());
    ASSERT_TRUE(pane->firstRows) << "the list showed its first rows before the rest";
    EXPECT_EQ(pane->firstRows->sidebarCount, kClients) << "the sidebar's count was in when the list opened";
    EXPECT_EQ(pane->firstRows->count, kClients);
    ASSERT_TRUE(waitForWholeList(pane));
    EXPECT_EQ(pane->arrayController()->count(), kClients);
}

// A long list opens on the count the sidebar shows for its node while that count is of the data as it
// stands (the sidebar counted it in the background); once the data changed, until the sidebar has counted
// again, the pane counts the list itself. Each window's pane opens once: the clients are shown in a window
// opened on the drafts.
TEST_F(INWorkbenchClientControllerFirstRowsTest, LongList_OpensOnTheSidebarsCountWhileCurrent_ElseCountsItself)
{
    FirstRowsFirstClientController *first = openedWithClients(QStringLiteral("Counted"));
    ASSERT_NE(first, nullptr);
    const QString path = first->workbench()->filePath();
    const auto node = [](INWorkbench *workbench, const char *identifier) {
        return workbench->sidebarViewController()->content()->itemForIdentifier(QString::fromLatin1(identifier));
    };
    // A window on the drafts, the clients node's count taken as the outline asks for it.
    const auto reopenOnDrafts = [&](INWorkbench *workbench) -> INWorkbench * {
        workbench->sidebarViewController()->selectNode(node(workbench, "INSidebarDrafts"));
        settle();
        if (!m_documents->closeDocumentAtPath(path))
            return nullptr;
        settle();
        INWorkbench *again = open(path);
        if (!again)
            return nullptr;
        INWorkbenchSidebarViewController *sidebar = again->sidebarViewController();
        EXPECT_EQ(sidebar->selectedItem(), node(again, "INSidebarDrafts"));
        INSidebarTreeModel *model = sidebar->treeModel();
        model->data(model->indexForItem(node(again, "INSidebarClients")), INSidebarTreeModel::CountRole);
        EXPECT_TRUE(QTest::qWaitFor([sidebar] { return sidebar->countsAreCurrent(); }, 20000));
        return again;
    };
    const auto showClients = [&](INWorkbench *workbench) {
        workbench->sidebarViewController()->selectNode(node(workbench, "INSidebarClients"));
        auto *pane = dynamic_cast<FirstRowsFirstClientController *>(workbench->currentContentController());
        EXPECT_NE(pane, nullptr);
        return pane;
    };
    const auto addClient = [](INWorkbench *workbench, int i) {
        makeClient(*workbench->managedObjectContext(), QString(), QStringLiteral("Added %1").arg(i), QStringLiteral("Last"));
        return save(workbench);
    };

    // The sidebar's count, current.
    INWorkbench *workbench = reopenOnDrafts(first->workbench());
    ASSERT_NE(workbench, nullptr);
    FirstRowsFirstClientController *pane = showClients(workbench);
    ASSERT_NE(pane, nullptr);
    const INWorkbenchSidebarViewController *sidebar = workbench->sidebarViewController();
    EXPECT_EQ(sidebar->currentCountOfSelectedNode(pane->controllerKey(), pane->predicate()), kClients)
        << "the pane could take the sidebar's count";
    EXPECT_EQ(sidebar->currentCountOfSelectedNode(pane->controllerKey(), Predicate::parse(QStringLiteral("defaultContact.firstName BEGINSWITH 'First 1'"))),
              std::nullopt)
        << "a list that is not the node's alone is counted by the pane";
    ASSERT_TRUE(pane->firstRows);
    EXPECT_EQ(pane->firstRows->count, kClients);
    ASSERT_TRUE(waitForWholeList(pane));
    EXPECT_EQ(pane->arrayController()->count(), kClients);

    // After an edit saved and counted again by the sidebar: its new count.
    ASSERT_TRUE(addClient(workbench, 1));
    workbench = reopenOnDrafts(workbench);
    ASSERT_NE(workbench, nullptr);
    pane = showClients(workbench);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->firstRows);
    EXPECT_EQ(pane->firstRows->count, kClients + 1);

    // An edit saved just before the node is chosen, not counted again by the sidebar yet: the pane counts.
    workbench = reopenOnDrafts(workbench);
    ASSERT_NE(workbench, nullptr);
    ASSERT_TRUE(addClient(workbench, 2));
    ASSERT_FALSE(workbench->sidebarViewController()->countsAreCurrent());
    pane = showClients(workbench);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(workbench->sidebarViewController()->currentCountOfSelectedNode(pane->controllerKey(), pane->predicate()),
              std::nullopt);
    ASSERT_TRUE(pane->firstRows);
    EXPECT_EQ(pane->firstRows->count, kClients + 2);
    ASSERT_TRUE(waitForWholeList(pane));
    EXPECT_EQ(pane->arrayController()->count(), kClients + 2);
}

// An answer from the background that cannot take the edits made meanwhile (a document deleted: which
// clients' figures that moves is not known until the save) is fetched here, and the log says so and why:
// a list fetched on the main thread holds the window.
TEST_F(INWorkbenchClientControllerFirstRowsTest, AnAnswerNotTaken_IsFetchedHere_AndTheLogSaysWhy)
{
    FirstRowsFirstClientController *pane = openedWithClients(QStringLiteral("Stale"));
    ASSERT_NE(pane, nullptr);
    ManagedObjectContext &context = *pane->managedObjectContext();
    MOEntry *invoice = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    invoice->setClient(clientNamed(context, QStringLiteral("First 002")));
    ASSERT_TRUE(context.save());
    BackgroundFilterFetch &fetch = pane->backgroundFilterFetch();
    fetch.setInBackgroundAfter(std::chrono::milliseconds(0));
    pane->chooseFilterPredicate(Predicate::parse(QStringLiteral("defaultContact.firstName BEGINSWITH 'First 1'")));
    ASSERT_TRUE(fetch.isFetching());
    clientNamed(context, QStringLiteral("First 001"))->defaultContact()->setFirstName(QStringLiteral("First 1xx"));
    context.deleteObject(invoice);
    context.processPendingChanges();
    {
        // The edit stays unsaved until the answer comes: on a slow machine the automatic save would come
        // first, and an answer made stale by a save alone is read again there instead.
        const TimerHold noSaveYet;
        ASSERT_TRUE(waitForWholeList(pane));
        EXPECT_TRUE(context.hasChanges());
    }
    EXPECT_EQ(listedNames(pane), fetchedHere(pane));
    EXPECT_EQ(listedNames(pane).size(), 31) << "First 100 to 129, and the one renamed";
    const QStringList logged = fetchedHereLogged();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains(QLatin1String("Client"))) << logged.first().toStdString();
    EXPECT_TRUE(logged.first().contains(QLatin1String("unsaved changes"))) << logged.first().toStdString();
}

// Select All (the keyboard's shortcut) before the rest of a long list came selects every client: the rest is
// fetched at once, and each command on the selection meets every client, none as an empty row.
TEST_F(INWorkbenchClientControllerFirstRowsTest, SelectAllWhileTheRestComes_CommandsActOnEveryClient)
{
    const auto everyClient = [] {
        QStringList names;
        for (int i = 0; i < kClients; ++i)
            names.append(client(i));
        return names;
    };
    const auto namesOf = [](const QList<MOClient *> &clients) {
        QStringList names;
        for (MOClient *each : clients)
            names.append(each ? each->primaryName() : QString());
        return names;
    };
    const struct {
        const char *name;
        // What the command met, or left.
        std::function<QStringList(INWorkbenchClientController *)> command;
        QStringList expected;
    } cases[] = {
        { "print, record a payment: the clients commands act on",
          [&](INWorkbenchClientController *pane) { return namesOf(pane->commandClients()); }, everyClient() },
        { "export, e-mail: the window's selection",
          [&](INWorkbenchClientController *pane) {
              QList<MOClient *> clients;
              for (const QVariant &object : pane->workbench()->selectedObjects())
                  clients.append(clientOf(object));
              return namesOf(clients);
          },
          everyClient() },
        { "delete: the clients left",
          [](INWorkbenchClientController *pane) {
              pane->remove();
              pane->managedObjectContext()->processPendingChanges();
              return fetchedHere(pane);
          },
          {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        INWorkbenchClientController *pane = openedWithClients(QString::fromLatin1(c.name));
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(onFirstRowsAgain(pane));
        QTableView *table = pane->tableView();
        ASSERT_NE(table, nullptr);
        table->setFocus();
        QTest::keySequence(table, QKeySequence::SelectAll);
        EXPECT_TRUE(pane->arrayController()->isWhole()) << "the rest fetched at once";
        EXPECT_EQ(pane->selectedObjects().size(), kClients);
        EXPECT_EQ(pane->multipleSelectionTitle(), QStringLiteral("%1 (%2)").arg(localizedAppString(QStringLiteral("Clients"))).arg(kClients));
        EXPECT_EQ(c.command(pane), c.expected);
        EXPECT_EQ(fetchedHereLogged(), QStringList());
    }
}

// What happens while the rest comes: a new client or an edit made while it is fetched is listed once,
// where the order puts it (the answer from the background, read before the change, is dropped); a client
// asked to be selected among the rows not known yet is selected once they are.
TEST_F(INWorkbenchClientControllerFirstRowsTest, WhileTheRestComes_ChangesAndSelectionsHoldAfterIt)
{
    const struct {
        const char *name;
        std::function<void(INWorkbenchClientController *, ManagedObjectContext &)> change;
        bool beforeTheRest; // made, and its turn of the event loop taken, before the rest is asked for
        QString selected; // empty: the first client stays selected
        int count;
    } cases[] = {
        { "new client past the first rows",
          [](INWorkbenchClientController *, ManagedObjectContext &context) {
              makeClient(context, QString(), QStringLiteral("First 120x"), QStringLiteral("Last"));
          },
          false, {}, kClients + 1 },
        { "new client among the first rows",
          [](INWorkbenchClientController *, ManagedObjectContext &context) {
              makeClient(context, QString(), QStringLiteral("Aaron"), QStringLiteral("Last"));
          },
          false, {}, kClients + 1 },
        { "client of the first rows renamed past them",
          [](INWorkbenchClientController *, ManagedObjectContext &context) {
              clientNamed(context, QStringLiteral("First 050"))->defaultContact()->setFirstName(QStringLiteral("Zack"));
          },
          false, {}, kClients },
        { "client past the first rows selected",
          [](INWorkbenchClientController *pane, ManagedObjectContext &context) {
              pane->selectObject(KeyValue::fromObject(clientNamed(context, QStringLiteral("First 125"))));
          },
          true, client(125), kClients },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        INWorkbenchClientController *pane = openedWithClients(QString::fromLatin1(c.name));
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(onFirstRowsAgain(pane));
        BackgroundFilterFetch &rest = pane->backgroundFilterFetch();
        if (!c.beforeTheRest) {
            ASSERT_TRUE(rest.startWholeList({}));
        }
        ManagedObjectContext &context = *pane->managedObjectContext();
        c.change(pane, context);
        context.processPendingChanges();
        if (c.beforeTheRest) {
            settle();
            ASSERT_FALSE(pane->arrayController()->isWhole());
            ASSERT_EQ(pane->selectedObjects().size(), 1);
            EXPECT_EQ(clientOf(pane->selectedObjects().first())->primaryName(), client(0)) << "not known yet";
            ASSERT_TRUE(rest.startWholeList({}));
        }
        ASSERT_TRUE(waitForWholeList(pane));
        settle();
        const QStringList names = listedNames(pane);
        EXPECT_EQ(names.size(), c.count);
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), c.count) << "each client once";
        EXPECT_EQ(names, fetchedHere(pane));
        ASSERT_EQ(pane->selectedObjects().size(), 1);
        EXPECT_EQ(clientOf(pane->selectedObjects().first())->primaryName(), c.selected.isEmpty() ? client(0) : c.selected);
    }
}

} // namespace
