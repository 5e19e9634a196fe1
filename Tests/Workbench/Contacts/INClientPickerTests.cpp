/*
 * Tests for finding clients. They cover the static search that asks the store for one page of
 * clients by role segment and text, the picker popover with its delayed search and its close
 * callback, the picker's new-client form, and a path driven only by the keyboard that runs from
 * the clients pane's add menu to the client chooser of a new invoice sheet. Each test makes its
 * clients in the fixture's context and saves through the workbench before it searches.
 */
#include "Workbench/Contacts/PickerTestSupport.h"

#include "Model/Entities/MOEntry.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "Workbench/Contacts/INClientChooser.h"
#include "Workbench/Contacts/INClientGeneralViewController.h"
#include "Workbench/Contacts/INClientPicker.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Documents/INMakeDocumentAction.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace WorkbenchWindowTest;

namespace {

class INClientPickerTest : public PickerTest
{
protected:
    // The names come back in the order of the list, so a test can check the order of the results
    // as well as which clients were found.
    static QStringList names(const QList<MOClient *> &clients)
    {
        QStringList result;
        for (const MOClient *client : clients)
            result.append(client->primaryName());
        return result;
    }
};

// The store is asked for a page of matches by role and text: company, contact names, number.
TEST_F(INClientPickerTest, ClientsMatching_AsksTheStoreForAPageByRoleAndText)
{
    // The numbers are zero-padded to two digits, so "Shop 09" sorts before "Shop 10" and title
    // order matches number order.
    for (int index = 0; index < 60; ++index)
        makeClient(*context, QStringLiteral("Shop %1").arg(index, 2, 10, QLatin1Char('0')), {}, {});
    // Carla has no company, so her primary name is built from her contact. The "diaz" search below
    // finding "Díaz" shows that matching ignores case and accents.
    MOClient *carla = makeClient(*context, QString(), QStringLiteral("Carla"), QStringLiteral("Díaz"));
    carla->setNr(QStringLiteral("K-777"));
    // This second contact is not the default one. It is what the "VIDAL" search has to reach.
    MOClientContact *colleague = carla->addNewClientContact();
    colleague->setLastName(QStringLiteral("Vidal"));
    // Bolt is turned from a client into a supplier, so only the suppliers segment may list it.
    MOClient *supplier = makeClient(*context, QStringLiteral("Bolt Supplies"), {}, {});
    supplier->setIsClient(false);
    supplier->setIsSupplier(true);
    ASSERT_TRUE(save(workbench));

    // An empty text matches every client, so the page holds exactly kResultLimit of them.
    EXPECT_EQ(INClientPicker::clientsMatching(*context, {}, INClientPicker::ClientsSegment).size(), INClientPicker::kResultLimit);
    EXPECT_EQ(names(INClientPicker::clientsMatching(*context, QStringLiteral("diaz"), INClientPicker::ClientsSegment)),
              QStringList { "Carla Díaz" });
    // A lower-case part of the number "K-777" is enough to find the client.
    EXPECT_EQ(names(INClientPicker::clientsMatching(*context, QStringLiteral("k-7"), INClientPicker::ClientsSegment)),
              QStringList { "Carla Díaz" });
    EXPECT_EQ(names(INClientPicker::clientsMatching(*context, QStringLiteral("VIDAL"), INClientPicker::ClientsSegment)),
              QStringList { "Carla Díaz" })
        << "any contact of a client finds it, not only the default one";
    // The page read by title: the person between the shops.
    makeClient(*context, QString(), QStringLiteral("Rosa"), QStringLiteral("Sand"));
    ASSERT_TRUE(save(workbench));
    // Of the 61 clients that contain "s" (the 60 shops and Rosa Sand; Bolt is a supplier), all fit
    // within the limit of 70. "Rosa Sand" comes first because R sorts before S.
    EXPECT_EQ(names(INClientPicker::clientsMatching(*context, QStringLiteral("s"), INClientPicker::ClientsSegment, 70)).mid(0, 3),
              (QStringList { "Rosa Sand", "Shop 00", "Shop 01" }));
    // Ten shops match "shop 0". The limit of 3 keeps the first three in title order.
    EXPECT_EQ(names(INClientPicker::clientsMatching(*context, QStringLiteral("shop 0"), INClientPicker::ClientsSegment, 3)),
              (QStringList { "Shop 00", "Shop 01", "Shop 02" }));
    EXPECT_TRUE(INClientPicker::clientsMatching(*context, QStringLiteral("bolt"), INClientPicker::ClientsSegment).isEmpty());
    EXPECT_EQ(names(INClientPicker::clientsMatching(*context, QStringLiteral("bolt"), INClientPicker::SuppliersSegment)),
              QStringList { "Bolt Supplies" });
}

// Typing asks the store after the pause; cancelling still tells the target, with nothing chosen; a new
// client made in the picker is a company client with a company contact, chosen.
TEST_F(INClientPickerTest, Picker_SearchesAfterThePauseAndTellsItsTargetOnEveryClose)
{
    makeClient(*context, QStringLiteral("Acme"), QStringLiteral("Zoe"), QStringLiteral("Adams"));
    makeClient(*context, QStringLiteral("Bolt"), QStringLiteral("Yann"), QStringLiteral("Berg"));
    ASSERT_TRUE(save(workbench));
    QMainWindow *window = shownWindow();
    ASSERT_NE(window, nullptr);

    // The same picker is run twice below. Its callback is handed in anew for each run and is
    // called once per close.
    INClientPicker picker(*context);
    int closes = 0;
    // done starts as true, so the check after the cancel shows that the callback really wrote
    // false.
    bool done = true;
    picker.runOnView(window->centralWidget(), [&](INClientPicker &closed) {
        ++closes;
        done = closed.doneButtonClicked();
    });
    // Before any typing the search text is empty, so both clients are listed.
    EXPECT_EQ(picker.results().size(), 2);
    picker.setSearchText(QStringLiteral("bol"));
    // setSearchText only starts the pause. The old results stay until the pause is over.
    EXPECT_EQ(picker.results().size(), 2) << "not before the pause";
    // The store is asked once the pause is over (a loaded machine may take longer to get there).
    EXPECT_TRUE(QTest::qWaitFor([&] { return picker.results().size() == 1; }, 5000));
    EXPECT_EQ(names(picker.results()), QStringList { "Bolt" });
    // A cancel still calls the callback once, with doneButtonClicked false.
    picker.closePopoverWithCancel();
    settle();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(done);

    picker.runOnView(window->centralWidget(), [&](INClientPicker &closed) {
        ++closes;
        done = closed.doneButtonClicked();
    });
    // The fields of the new-client form are found by their object names. doneNewClient creates the
    // client, selects it and closes the popover as done.
    picker.showNewClientView();
    picker.view()->findChild<QLineEdit *>(QStringLiteral("companyField"))->setText(QStringLiteral("Keyboard GmbH"));
    picker.view()->findChild<QLineEdit *>(QStringLiteral("lastNameField"))->setText(QStringLiteral("Klee"));
    MOClient *made = picker.doneNewClient();
    settle();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(done);
    EXPECT_EQ(picker.selectedClient(), made);
    EXPECT_TRUE(made->isClient());
    EXPECT_FALSE(made->isSupplier());
    EXPECT_TRUE(made->isCompany());
    EXPECT_FALSE(made->nr().isEmpty());
    ASSERT_NE(made->defaultContact(), nullptr);
    EXPECT_EQ(made->defaultContact()->salutation(), 2);
    EXPECT_EQ(made->defaultContact()->lastName(), QStringLiteral("Klee"));
    // The new client comes with exactly one address.
    EXPECT_EQ(made->addresses().size(), 1);
}

// By keyboard alone: a client added from the pane's add menu and named in its form, then found through
// the client picker of a new invoice.
TEST_F(INClientPickerTest, ClientAddedByKeyboard_IsFoundThroughTheNewInvoicesPicker)
{
    QMainWindow *window = shownWindow(QSize(1180, 760));
    ASSERT_NE(window, nullptr);
    INWorkbenchClientController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);

    // The add button's menu, its first entry "Add Client" taken with Return.
    auto *add = pane->view()->findChild<QToolButton *>(QStringLiteral("addButton"));
    ASSERT_NE(add, nullptr);
    add->setFocus();
    // The timer is set before the key press because the tool button's menu runs its own event
    // loop, and the key press does not return while that loop runs. The timer fires inside the
    // menu, where Down highlights the first entry. If no popup is open after 200 ms the timer does
    // nothing, and the selection check fails.
    QTimer::singleShot(200, [] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    QTest::keyClick(add, Qt::Key_Space);
    settle();
    // Adding a client selects it in the pane, which is how the test gets hold of the new object.
    ASSERT_EQ(pane->selectedObjects().size(), 1);
    auto *client = dynamic_cast<MOClient *>(KeyValue::object(pane->selectedObjects().first()));
    ASSERT_NE(client, nullptr);

    // The company typed into the client's form.
    auto *company = pane->generalController()->view()->findChild<QLineEdit *>(QStringLiteral("companyField"));
    ASSERT_NE(company, nullptr);
    company->setFocus();
    QTest::keyClicks(company, QStringLiteral("Keyboard GmbH"));
    // Tab leaves the field. At that point the test expects the typed company to be on the client.
    QTest::keyClick(company, Qt::Key_Tab);
    settle();
    EXPECT_EQ(client->company(), QStringLiteral("Keyboard GmbH"));

    // A new invoice (Ctrl+Alt+N); its client chosen in the picker: Down, the name, Return.
    QTest::keySequence(window, QKeySequence(QStringLiteral("Ctrl+Alt+N")));
    settle();
    // The new-invoice shortcut opens a sheet, which the sheet recorder keeps.
    ASSERT_FALSE(m_sheets.sheets.isEmpty());
    QDialog *sheet = m_sheets.sheets.last();
    auto *chooser = sheet->findChild<INClientChooser *>(QStringLiteral("clientChooser"));
    ASSERT_NE(chooser, nullptr);
    chooser->setFocus();
    // Down on the chooser opens its picker. The next check relies on that.
    QTest::keyClick(chooser, Qt::Key_Down);
    ASSERT_NE(chooser->picker(), nullptr);
    auto *search = chooser->picker()->view()->findChild<QLineEdit *>(QStringLiteral("searchField"));
    QTest::keyClicks(search, QStringLiteral("keyb"));
    // The search runs only after the pause, so the test polls for up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return chooser->picker()->results().size() == 1; }, 5000));
    EXPECT_EQ(chooser->picker()->results(), QList<MOClient *> { client });
    // Return in the search field takes the only result. The chooser then shows the company as its
    // text.
    QTest::keyClick(search, Qt::Key_Return);
    settle();
    EXPECT_EQ(chooser->client(), client);
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Keyboard GmbH"));
    // Return on the sheet confirms it and makes the invoice.
    QTest::keyClick(sheet, Qt::Key_Return);
    settle();

    // Exactly one entry for this client proves that the invoice was made with the client picked by
    // keyboard.
    const QList<ManagedObject *> made = context->executeFetchRequest(
        FetchRequest(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("client == %@"), { KeyValue::fromObject(client) })));
    ASSERT_EQ(made.size(), 1);
}

} // namespace
