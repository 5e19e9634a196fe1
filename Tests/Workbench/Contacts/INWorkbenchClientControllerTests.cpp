#include "Workbench/Contacts/ContactsTestSupport.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Contacts/INClientCustomViewController.h"
#include "Workbench/Contacts/INClientGeneralViewController.h"
#include "Workbench/Contacts/INClientNotesViewController.h"
#include "Workbench/Sending/INPreviewShareAction.h"
#include "Workbench/Sending/SendingServices.h"
#include "Workbench/Sidebar/INSidebarItem.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"

#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTest>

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

    // A sent invoice of the client over `price`, due `dueDate`.
    static MOEntry *sentInvoice(ManagedObjectContext &context, MOClient *client, int price, const QDate &dueDate)
    {
        MOEntry *entry = INEntryController(context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        entry->setClient(client);
        MOLineItem *line = INEntryLineItemController(context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, entry);
        line->setQuantity1(Decimal(1));
        line->setPrice(Decimal(price));
        entry->setSentDate(QDateTime(QDate::currentDate().addDays(-40), QTime(9, 0)));
        entry->setDueDate(QDateTime(dueDate, QTime(9, 0)));
        return entry;
    }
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

// "Open" lists clients with an open, partly paid or overdue balance; "Overdue" and "Paid" only those.
TEST_F(INWorkbenchClientControllerTest, PaymentStatusFilters_FollowTheClientsDocuments)
{
    INWorkbench *workbench = openNew();
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOClient *open = makeClient(context, QStringLiteral("Open Ltd"), {}, {});
    MOClient *overdue = makeClient(context, QStringLiteral("Overdue Ltd"), {}, {});
    MOClient *paid = makeClient(context, QStringLiteral("Paid Ltd"), {}, {});
    makeClient(context, QStringLiteral("Quiet Ltd"), {}, {});
    sentInvoice(context, open, 100, QDate::currentDate().addDays(30));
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
    EXPECT_EQ(titles, (QStringList { "General", "Custom", "Payments", "Statement", "Notes" }));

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

    const QString folder = qEnvironmentVariable("AMBREL_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QMainWindow *window = workbench->window();
        window->resize(1280, 860);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QDir().mkpath(folder);
        const char *names[] = { "ClientsPaneGeneral.png", "ClientsPaneCustom.png", "ClientsPanePayments.png",
                                "ClientsPaneStatement.png", "ClientsPaneNotes.png" };
        for (int index = 0; index < pane->detailViewControllers().size(); ++index) {
            pane->setDetailSelectionIndex(index);
            QTest::qWait(400);
            settle();
            window->grab().save(QDir(folder).filePath(QString::fromLatin1(names[index])));
        }
    }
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
