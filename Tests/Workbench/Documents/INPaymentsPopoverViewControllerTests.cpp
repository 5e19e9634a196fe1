/*
 * Tests INPaymentsPopoverViewController inside a real workbench: the list of a document and its
 * payments, the form that records or edits a payment, the payment menu, date display per locale,
 * and opening the popover from the documents pane. SetUp registers the entry controller, opens a
 * workbench, makes sure there is a default payment type and shows an anchor widget for the
 * popover. The document helper clears undo, so each undo check below sees only the test's own
 * step. A QPointer tracks the popover, so its deletion on close can be checked.
 */
#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Additions/DateAdditions.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentType.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "Workbench/Documents/INPaymentEditViewController.h"
#include "Workbench/Documents/INPaymentsPopoverViewController.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using namespace WorkbenchWindowTest;

class INPaymentsPopoverViewControllerTest : public WorkbenchWindowFixture
{
protected:
    void SetUp() override
    {
        // Registering the controller lets the documents pane be selected in the last test.
        INWorkbenchEntryController::registerController();
        workbench = openNew();
        ASSERT_NE(workbench, nullptr);
        context = workbench->managedObjectContext();
        // Payments need a default type, so one is inserted only when the database has none.
        if (!MOPaymentType::defaultPaymentType(*context)) {
            MOPaymentType *transfer = MOPaymentType::insertPaymentType(*context);
            transfer->setName(QStringLiteral("Bank transfer"));
            transfer->setIsDefault(true);
        }
        // The popover is anchored to this widget, so it must be sized and shown first.
        anchor.resize(200, 30);
        anchor.show();
    }
    void TearDown() override
    {
        closePopover();
        settle();
    }

    // A draft of the type with one line of `amount` without tax, and payments of the amounts given.
    MOEntry *document(const char *typeName, int amount, QList<int> paid = {})
    {
        INEntryController entries(*context);
        MOEntry *entry = entries.createDefaultEntryWithTypeName(QString::fromLatin1(typeName));
        MOLineItem *line
            = INEntryLineItemController(*context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, entry);
        line->setTitle(QStringLiteral("Shop fitting"));
        line->setItemGroup(nullptr);
        line->setQuantity1(Decimal(1));
        line->setPrice(Decimal(amount));
        // Payments fall on consecutive days of March starting at the 1st, in the order given.
        int day = 1;
        for (int amountPaid : paid) {
            auto *payment = context->insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
            payment->setAmount(Decimal(amountPaid));
            payment->setPaymentDate(QDateTime(QDate(2024, 3, day++), QTime(9, 0)));
            payment->setPaymentType(MOPaymentType::defaultPaymentType(*context));
            payment->setCurrency(entry->currency());
            payment->setEntry(entry);
        }
        settle();
        // Building the document is removed from undo, so an undo only reverses what the test does
        // later.
        context->undoManager()->removeAllActions();
        return entry;
    }
    INPaymentsPopoverViewController *show(MOEntry *entry)
    {
        // The popover is kept in a QPointer, which turns null once it is deleted.
        popover = INPaymentsPopoverViewController::showPaymentsForEntry(entry, &anchor, {});
        settle();
        return popover;
    }
    void closePopover()
    {
        // Closing is guarded because a save may already have closed and deleted the popover.
        if (popover && popover->popover())
            popover->popover()->performClose();
        settle();
    }
    QWidget *form() const { return popover->paymentEditViewController()->view(); }
    QLineEdit *amountField() const { return form()->findChild<QLineEdit *>(QStringLiteral("amountField")); }
    void save() const
    {
        auto *buttons = form()->findChild<QDialogButtonBox *>();
        // Saving is done by clicking the form's Save button, so the same validation as the user's
        // runs.
        QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
        settle();
    }

    INWorkbench *workbench = nullptr;
    ManagedObjectContext *context = nullptr;
    QWidget anchor;
    QPointer<INPaymentsPopoverViewController> popover;
};

// The list is the document and its payments, 54 + 62 points per row high; a document without payments
// opens straight on the form proposing its open balance.
TEST_F(INPaymentsPopoverViewControllerTest, RowsAndHeight_OrTheFormWithoutPayments)
{
    struct Case
    {
        QList<int> paid;
        int rows;
        int height;
    };
    // Rows are the document plus each payment, and the height is 54 + 62 per row: 2 rows give 54 +
    // 124 = 178 and 3 give 240; with no payments there are no rows.
    const Case cases[] = { { {}, 0, 0 }, { { 30 }, 2, 178 }, { { 30, 20 }, 3, 240 } };
    for (const Case &c : cases) {
        MOEntry *entry = document("Invoice", 100, c.paid);
        show(entry);
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->rows().size(), c.rows);
        // The edit form is shown when there is no row.
        EXPECT_EQ(popover->showsEditView(), c.rows == 0);
        if (c.rows > 0) {
            EXPECT_EQ(popover->view()->height(), c.height);
            EXPECT_EQ(popover->view()->findChild<QListWidget *>()->count(), c.rows);
        } else {
            EXPECT_TRUE(form()->isVisible());
            EXPECT_EQ(popover->paymentEditViewController()->editor().values().amount,
                      std::optional<Decimal>(Decimal(100)));
        }
        closePopover();
    }
}

// The user records a payment through the popover: the form proposes what is still open, the user types
// a smaller amount and saves; the payment is made, the popover closes, and one undo takes it back. An
// amount that is no number, or 0, keeps the form open with the reason and saves nothing.
TEST_F(INPaymentsPopoverViewControllerTest, RecordAPayment_ThroughThePopover)
{
    MOEntry *entry = document("Invoice", 100, { 30 });
    show(entry);
    QTest::mouseClick(popover->view()->findChild<QPushButton *>(QStringLiteral("newPaymentButton")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(popover->showsEditView());
    EXPECT_TRUE(amountField()->text().contains(QStringLiteral("70"))) << amountField()->text().toStdString();
    auto *error = form()->findChild<QLabel *>(QStringLiteral("errorLabel"));
    // "seventy" is not a number and "0" is refused as an amount; each keeps the popover open with
    // a reason and adds no payment.
    for (const char *refused : { "seventy", "0" }) {
        amountField()->selectAll();
        QTest::keyClicks(amountField(), QString::fromLatin1(refused));
        save();
        ASSERT_NE(popover, nullptr) << refused;
        EXPECT_TRUE(error->isVisible()) << refused;
        EXPECT_FALSE(error->text().isEmpty()) << refused;
        EXPECT_EQ(entry->payments().size(), 1) << refused;
    }
    amountField()->selectAll();
    QTest::keyClicks(amountField(), QStringLiteral("50"));
    form()->findChild<QLineEdit *>(QStringLiteral("slipField"))->setText(QStringLiteral("TX-4411"));
    save();
    // Deferred deletes are delivered so that a popover closed by the save is gone and the QPointer
    // reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popover.isNull()) << "the popover closes: " << error->text().toStdString();
    ASSERT_EQ(entry->payments().size(), 2);
    // 100 - 30 - 50 leaves 20 open.
    EXPECT_EQ(entry->totalBalance(), Decimal(20));
    context->undoManager()->undo();
    settle();
    EXPECT_EQ(entry->payments().size(), 1);
}

// The form's pop-ups list every payment type and currency; those the user did not choose are named by
// no document, yet stay while the form shows them, through the window's releases of unused objects.
TEST_F(INPaymentsPopoverViewControllerTest, PopUpObjects_StayThroughTheWindowsReleases)
{
    MOEntry *entry = document("Invoice", 100, { 30 });
    MOPaymentType::insertPaymentType(*context)->setName(QStringLiteral("Card"));
    // A currency other than the entry's is created, so the pop-up has a second currency to choose.
    MOCurrency::currencyForCode(entry->currency()->code() == QStringLiteral("CHF") ? QStringLiteral("SEK")
                                                                                   : QStringLiteral("CHF"),
                                *context, true);
    settle();
    context->undoManager()->removeAllActions();
    show(entry);
    QTest::mouseClick(popover->view()->findChild<QPushButton *>(QStringLiteral("newPaymentButton")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(popover->showsEditView());
    auto *types = form()->findChild<QComboBox *>(QStringLiteral("paymentTypePopUp"));
    auto *currencies = form()->findChild<QComboBox *>(QStringLiteral("currencyPopUp"));
    ASSERT_GE(currencies->count(), 2);
    const QString entryCurrency = entry->currency()->code();
    // Unused objects are released while the form is showing; the pop-ups' entries must still be
    // usable afterwards.
    context->releaseUnusedObjects();

    types->setCurrentIndex(types->findText(QStringLiteral("Card")));
    // Whichever currency is not current is chosen, so the made payment's currency must differ from
    // the entry's.
    const int otherCurrency = currencies->currentIndex() == 0 ? 1 : 0;
    const QString chosenCode = currencies->itemText(otherCurrency);
    currencies->setCurrentIndex(otherCurrency);
    save();
    ASSERT_EQ(entry->payments().size(), 2);
    MOPayment *made = nullptr;
    // The new payment is found by its "Card" type; the older one has the default type.
    for (MOPayment *payment : entry->payments()) {
        if (payment->paymentType() && payment->paymentType()->name() == QStringLiteral("Card"))
            made = payment;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->currency()->code(), chosenCode);
    EXPECT_NE(chosenCode, entryCurrency);
}

// A payment's menu edits it (the form shows its values and saving changes it, making none) or removes
// it; removing the last one turns the popover to the form for a new payment.
TEST_F(INPaymentsPopoverViewControllerTest, PaymentMenu_EditsOrRemoves)
{
    MOEntry *entry = document("Invoice", 100, { 30 });
    MOPayment *payment = entry->payments().first();
    show(entry);
    auto *menuButton = popover->view()->findChild<QToolButton *>(QStringLiteral("popUpButton"));
    ASSERT_NE(menuButton, nullptr);
    QList<QAction *> actions = menuButton->menu()->actions();
    // The menu has two actions: index 0 edits the payment and index 1 removes it.
    ASSERT_EQ(actions.size(), 2);
    actions.at(0)->trigger();
    settle();
    ASSERT_TRUE(popover->showsEditView());
    EXPECT_TRUE(amountField()->text().contains(QStringLiteral("30")));
    amountField()->selectAll();
    QTest::keyClicks(amountField(), QStringLiteral("35"));
    save();
    // Editing changes the payment in place, so the count stays 1.
    EXPECT_EQ(entry->payments().size(), 1);
    EXPECT_EQ(payment->amount(), std::optional<Decimal>(Decimal(35)));

    // The save closed the popover, so it is opened again for the remove action.
    show(entry);
    popover->view()->findChild<QToolButton *>(QStringLiteral("popUpButton"))->menu()->actions().at(1)->trigger();
    settle();
    EXPECT_TRUE(entry->payments().isEmpty());
    EXPECT_TRUE(popover->showsEditView());
    EXPECT_EQ(popover->paymentEditViewController()->editor().payment(), nullptr);
    // The removal is registered as one undo step named "Remove Payment".
    EXPECT_EQ(context->undoManager()->undoActionName(), QStringLiteral("Remove Payment"));
}

// A payment's date reads alike in the list and in the form that edits it: the short date style, in
// whichever locale.
TEST_F(INPaymentsPopoverViewControllerTest, PaymentDate_ReadsAlikeInTheListAndTheForm)
{
    MOEntry *entry = document("Invoice", 100, { 30 });
    const QDateTime paid = entry->payments().first()->paymentDate();
    for (const char *locale : { "C", "en_US", "de_DE" }) {
        SCOPED_TRACE(locale);
        // Each locale is made the default before the popover opens, so the list and the form both
        // format with it.
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        const QString written = DateAdditions::shortFormat(paid);
        show(entry);
        QStringList texts;
        for (const QLabel *label : popover->view()->findChildren<QLabel *>())
            texts.append(label->text());
        EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(written))
            << written.toStdString() << " not in " << texts.join(QLatin1Char('|')).toStdString();
        popover->view()->findChild<QToolButton *>(QStringLiteral("popUpButton"))->menu()->actions().at(0)->trigger();
        settle();
        ASSERT_TRUE(popover->showsEditView());
        // The date field shows exactly the short format written in the list.
        EXPECT_EQ(form()->findChild<QDateEdit *>(QStringLiteral("dateField"))->text(), written);
        closePopover();
    }
    // The default locale is set back to C so later tests are not affected.
    QLocale::setDefault(QLocale::c());
}

// The documents pane offers the payments of one document of a type that keeps a balance and opens them
// on its row; a delivery note keeps none.
TEST_F(INPaymentsPopoverViewControllerTest, DocumentsPane_OpensThePaymentsOfOneDocument)
{
    MOEntry *invoice = document("Invoice", 100, { 30 });
    MOEntry *delivery = document("DeliveryNote", 100);
    workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    settle();
    auto *pane = dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
    ASSERT_NE(pane, nullptr);
    workbench->window()->show();
    // A delivery note keeps no balance, so the pane offers no payments and returns null.
    pane->selectObject(KeyValue::fromObject(delivery));
    settle();
    EXPECT_FALSE(pane->canShowPayments());
    EXPECT_EQ(pane->showPaymentsPopover(), nullptr);
    pane->selectObject(KeyValue::fromObject(invoice));
    settle();
    ASSERT_TRUE(pane->canShowPayments());
    // The invoice is selected, so the popover opens for it and is kept in the fixture so TearDown
    // closes it.
    popover = pane->showPaymentsPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->entry(), invoice);
    EXPECT_TRUE(popover->popover()->isShown());
}

} // namespace
