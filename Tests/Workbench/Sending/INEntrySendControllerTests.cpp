/*
 * Tests the document send controller against the fake alerts, sheets, defaults, sender, printing
 * and file dialogs of the sending test fixture. Covered are the finalise sheet and its stored
 * ticks, the proposed number, refusals before any sheet opens, the order of the e-mail, print and
 * save follow-ups, the proposed due days, the stock window and unlocking. Each test drives the
 * controller through its public calls, ends a sheet through its own dialog and then drains the
 * event loop, so that work queued by the dialog's ending has run before anything is checked. The
 * selection is read through a callback, so assigning to the fixture's list changes what the
 * controller sees.
 */
#include "Workbench/Sending/INEntrySendController.h"

#include "Model/Controllers/INEntryFinalizeController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPaymentCondition.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Numbering/INEntryNumberRoll.h"
#include "Model/Parameters/ContextParameters.h"
#include "ViewsAndControls/Sheets/INWindowController.h"
#include "ViewsAndControls/Sheets/SheetDialog.h"
#include "Workbench/Sending/INFinalizeSoundPlayer.h"
#include "Workbench/Sending/INUnlockEntryAction.h"

#include "Workbench/Sending/SendingTestSupport.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <ctime>

namespace {

// The process's local time zone for the scope of a test.
class TimeZoneScope
{
public:
    // Reads the old value before the constructor body overwrites it; both members are initialised
    // in the initialiser list for that reason.
    explicit TimeZoneScope(const char *zone)
        : m_previous(qgetenv("TZ"))
        , m_hadPrevious(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // Setting the variable alone does not change the C library's idea of local time; tzset
        // makes it read TZ again, so conversions inside the test use the given zone.
        tzset();
    }
    ~TimeZoneScope()
    {
        // An unset variable and an empty one both read back as an empty QByteArray, so the flag
        // decides between restoring the old value and removing the variable altogether.
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        // Calls tzset again so later tests see the restored zone and not the one from this scope.
        tzset();
    }

private:
    QByteArray m_previous;
    // True when TZ existed before the scope, even if its value was empty.
    bool m_hadPrevious;
};

class INEntrySendControllerTest : public SendingTest
{
protected:
    // Builds a fresh controller for every test, after the base fixture has made the services it is
    // given.
    void SetUp() override
    {
        SendingTest::SetUp();
        controller = std::make_unique<INEntrySendController>(services());
        controller->setWindow(&window);
        // The lambda captures this, not a copy of the list, so every later assignment to selection
        // is what the controller reads on its next call.
        controller->setSelectedEntries([this] { return selection; });
        // Any save dialog the controller opens answers with this file in the test's temporary
        // folder, so save follow-ups write a file the tests can look for.
        fileDialogs.saveAnswer = QUrl::fromLocalFile(dir.filePath(QStringLiteral("saved.pdf")));
    }
    void TearDown() override
    {
        // Destroys the controller before the base fixture tears down, so it never outlives the
        // services and window it was built with.
        controller.reset();
        SendingTest::TearDown();
    }

    // Ends the finalise sheet that is showing with OK (1) or Cancel (0).
    void endFinalizeSheet(int returnCode)
    {
        // ASSERT_NE returns from this helper only, not from the calling test; the caller goes on
        // with its next line.
        ASSERT_NE(controller->finalizeSheet(), nullptr);
        SheetDialog *sheet = controller->finalizeSheet()->window();
        returnCode == 1 ? sheet->accept() : sheet->reject();
        // Runs the events the accept or reject queued, so the controller has handled the sheet's
        // ending before the caller checks anything.
        drainEvents();
    }
    // Reads a value the sheet holds under the given key; a sheet must be showing, because the
    // pointer is used without a check.
    QVariant sheetValue(const QString &key) const
    {
        return controller->finalizeSheet()->attributes().valueForKey(key);
    }

    std::unique_ptr<INEntrySendController> controller;
    QList<MOEntry *> selection;
};

} // namespace

// A stored tick for printing shows on the sheet while the others stay off, the number is left
// empty with the suggestion only as placeholder text, and the sent date is the test clock's time.
TEST_F(INEntrySendControllerTest, FinalizeDraft_SheetShowsStoredTicksAndSuggestedNumberAsPlaceholder)
{
    defaults->setValue(true, QStringLiteral("INFinalizePrintEntry"));
    controller->finalizeEntry(invoice);
    ASSERT_NE(controller->finalizeSheet(), nullptr);
    EXPECT_EQ(sheetValue(QStringLiteral("emailEntry")).toBool(), false);
    EXPECT_EQ(sheetValue(QStringLiteral("printEntry")).toBool(), true);
    EXPECT_EQ(sheetValue(QStringLiteral("saveAsPDF")).toBool(), false);
    // An invalid value means the sheet has no number of its own yet; the field's placeholder
    // carries the suggestion.
    EXPECT_FALSE(sheetValue(QStringLiteral("nr")).isValid());
    EXPECT_EQ(sheetValue(QStringLiteral("sentDate")).toDateTime(), clock.currentDateTime());

    auto *numberField = controller->finalizeSheet()->window()->findChild<QLineEdit *>(QStringLiteral("numberField"));
    ASSERT_NE(numberField, nullptr);
    EXPECT_TRUE(numberField->text().isEmpty());
    EXPECT_EQ(numberField->placeholderText(), INEntryNumberRoll::suggestedEntryNumberForEntry(*invoice));
    EXPECT_FALSE(numberField->placeholderText().isEmpty());
}

// Confirming with an empty number field gives the document the suggested number; text typed into
// the field wins over the suggestion.
TEST_F(INEntrySendControllerTest, ConfirmWithEmptyNumber_GivesSuggestedNumber_TypedNumberIsKept)
{
    // Taken before finalising, because once the invoice has a number the roll may suggest
    // something else.
    const QString suggested = INEntryNumberRoll::suggestedEntryNumberForEntry(*invoice);
    controller->finalizeEntry(invoice);
    endFinalizeSheet(1);
    EXPECT_FALSE(invoice->isDraft());
    EXPECT_EQ(invoice->nr(), suggested);

    MOEntry *second = makeInvoice({ { QStringLiteral("Logo"), QStringLiteral("1"), QStringLiteral("400") } });
    controller->finalizeEntry(second);
    auto *numberField = controller->finalizeSheet()->window()->findChild<QLineEdit *>(QStringLiteral("numberField"));
    // Types through real key events, so the sheet picks the number up through the field's own edit
    // handling.
    QTest::keyClicks(numberField, QStringLiteral("RE-2024-77"));
    endFinalizeSheet(1);
    EXPECT_EQ(second->nr(), QStringLiteral("RE-2024-77"));
}

// A finalised document opens the sheet again only when its document type is attachable; otherwise
// the call shows nothing and adds no sheet.
TEST_F(INEntrySendControllerTest, FinalizeCommand_OnFinalisedDocument_OnlyAttachableTypesOpenTheSheetAgain)
{
    controller->finalizeEntry(invoice);
    endFinalizeSheet(1);
    ASSERT_FALSE(invoice->isDraft());
    // The count of sheets shown so far, so the check below proves the second call added none.
    const qsizetype sheetsBefore = sheets.sheets.size();

    controller->finalizeEntry(invoice);
    EXPECT_EQ(controller->finalizeSheet(), nullptr);
    EXPECT_EQ(sheets.sheets.size(), sheetsBefore);

    invoice->entryType()->setIsAttachable(true);
    controller->finalizeEntry(invoice);
    EXPECT_NE(controller->finalizeSheet(), nullptr);
}

// Each case breaks a fresh invoice in one way; the controller must refuse before any sheet, with a
// reason shown under the title, leave the document a draft and hold nothing it would later write
// to the user defaults.
TEST_F(INEntrySendControllerTest, PrognosisRefusal_ShowsCouldNotFinalizeWithTheReason)
{
    struct Case
    {
        const char *name;
        std::function<void(MOEntry &)> breakIt;
    } cases[] = {
        { "no layout", [](MOEntry &e) { e.setLayout(nullptr); } },
        { "no client", [](MOEntry &e) { e.setClient(nullptr); } },
        { "no lines",
          [](MOEntry &e) {
              // Deletes every line, then processes the pending changes so the entry's line list is
              // already empty when the controller checks it.
              for (MOLineItem *line : e.lineItems())
                  line->managedObjectContext()->deleteObject(line);
              e.managedObjectContext()->processPendingChanges();
          } },
    };
    for (const Case &c : cases) {
        MOEntry *entry = makeInvoice({ { QStringLiteral("Logo"), QStringLiteral("1"), QStringLiteral("400") } });
        c.breakIt(*entry);
        // Cleared per case, so exactly one alert is expected from each refusal.
        alerts.alerts.clear();
        controller->finalizeEntry(entry);
        ASSERT_EQ(alerts.alerts.size(), 1) << c.name;
        EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("Could not finalize")) << c.name;
        EXPECT_FALSE(alerts.alerts[0].informativeText.isEmpty()) << c.name;
        EXPECT_EQ(controller->finalizeSheet(), nullptr) << c.name;
        EXPECT_TRUE(entry->isDraft()) << c.name;
        // A stopped road leaves nothing that a later sheet would write to the user defaults.
        EXPECT_FALSE(controller->savesInUserDefaults()) << c.name;
    }
}

// A refused finalise followed by e-mailing a draft must leave the stored ticks as they were: the
// e-mail road forces only its own tick on the sheet and writes none of them back on confirm.
TEST_F(INEntrySendControllerTest, StoppedFinalize_ThenEmailOnDraft_StoredTicksStayAsTheUserLeftThem)
{
    defaults->setValue(true, QStringLiteral("INFinalizePrintEntry"));
    MOEntry *broken = makeInvoice({ { QStringLiteral("Logo"), QStringLiteral("1"), QStringLiteral("400") } });
    broken->setLayout(nullptr);
    controller->finalizeEntry(broken);
    ASSERT_EQ(alerts.alerts.size(), 1);

    controller->emailEntry(invoice);
    EXPECT_EQ(sheetValue(QStringLiteral("emailEntry")).toBool(), true);
    EXPECT_EQ(sheetValue(QStringLiteral("printEntry")).toBool(), false);
    endFinalizeSheet(1);
    // The print tick stored before the refusal survives, and the e-mail tick forced by the e-mail
    // road is not stored.
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("INFinalizePrintEntry")));
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("INFinalizeEmailEntry")));
}

// Cancelling leaves the document a draft without a number and opens no save dialog, yet the ticks
// the user set on the sheet are still stored; the sheet's saveAsPDF tick is kept under the
// INFinalizeSaveEntry key.
TEST_F(INEntrySendControllerTest, CancelledSheet_ChangesNothingButStoresTheTicks)
{
    controller->finalizeEntry(invoice);
    ASSERT_NE(controller->finalizeSheet(), nullptr);
    controller->finalizeSheet()->attributes().setValueForKey(true, QStringLiteral("saveAsPDF"));
    endFinalizeSheet(0);
    EXPECT_TRUE(invoice->isDraft());
    EXPECT_TRUE(invoice->nr().isEmpty());
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("INFinalizeSaveEntry")));
    EXPECT_TRUE(fileDialogs.saveOptions.isEmpty());
}

// With all three ticks stored, confirming the sheet runs the follow-ups one after another on the
// finalised document: e-mail, then print once the message has ended, then save.
TEST_F(INEntrySendControllerTest, AllThreeTicks_EmailThenPrintThenSave_OnTheFinalisedDocument)
{
    for (const char *key : { "INFinalizeEmailEntry", "INFinalizePrintEntry", "INFinalizeSaveEntry" })
        defaults->setValue(true, QString::fromLatin1(key));
    MOEntry *other = makeInvoice({ { QStringLiteral("Logo"), QStringLiteral("1"), QStringLiteral("400") } });
    QStringList order;
    // Records the key of each follow-up as it ends, so the order of the three can be compared
    // afterwards.
    QObject::connect(controller.get(), &INEntrySendController::followUpDidEnd,
                     [&](const QString &key, bool) { order.append(key); });
    bool shown = false;
    // Called when the finalised document is shown; it also moves the selection away, which proves
    // the follow-ups do not read the selection again.
    controller->setShowEntry([&](MOEntry &entry) {
        shown = &entry == invoice;
        // The list selects something else meanwhile: the follow-ups still act on the finalised document.
        selection = { other };
    });

    // With the selection still empty, finalising the selection opens nothing.
    controller->finalizeSelectedEntry();
    EXPECT_EQ(controller->finalizeSheet(), nullptr) << "nothing selected: nothing happens";
    selection = { invoice };
    controller->finalizeSelectedEntry();
    endFinalizeSheet(1);
    EXPECT_TRUE(shown);

    ASSERT_EQ(sender.messages.size(), 1);
    EXPECT_TRUE(sender.messages[0].filePath.endsWith(invoice->preferredFileName()));
    EXPECT_EQ(sender.messages[0].recipient, QStringLiteral("jonas@fernwood.example"));
    EXPECT_TRUE(sender.messages[0].fileData.startsWith("%PDF"));
    // The print follow-up does not start until the sender reports the message's end, which the
    // next line does.
    EXPECT_TRUE(printing.jobTitles.isEmpty()) << "printing waits for the message to end";
    sender.completion(true);
    drainEvents();

    EXPECT_EQ(order, (QStringList { "emailEntry", "printEntry", "saveAsPDF" }));
    EXPECT_EQ(printing.jobTitles, QStringList { invoice->preferredFileName() });
    ASSERT_EQ(fileDialogs.saveOptions.size(), 1);
    EXPECT_EQ(fileDialogs.saveOptions[0].nameFieldValue, invoice->preferredFileName());
    // The save follow-up used the answer set in SetUp, so the file exists there.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("saved.pdf"))));
    // The e-mailed time comes from the injected clock; the other document, selected meanwhile,
    // stays untouched and a draft.
    EXPECT_EQ(invoice->emailedAt(), clock.currentDateTime());
    EXPECT_FALSE(other->isEmailed());
    EXPECT_TRUE(other->isDraft());
}

// E-mailing a draft opens the finalise sheet with only the e-mail tick on; confirming finalises,
// sends one message and prints nothing, and no e-mail tick is written to the defaults.
TEST_F(INEntrySendControllerTest, EmailOnDraft_FinalisesWithOnlyTheEmailTickThenEmails_DefaultsUntouched)
{
    controller->emailEntry(invoice);
    EXPECT_EQ(sheetValue(QStringLiteral("emailEntry")).toBool(), true);
    EXPECT_EQ(sheetValue(QStringLiteral("printEntry")).toBool(), false);
    EXPECT_EQ(sheetValue(QStringLiteral("saveAsPDF")).toBool(), false);
    endFinalizeSheet(1);
    EXPECT_FALSE(invoice->isDraft());
    ASSERT_EQ(sender.messages.size(), 1);
    EXPECT_FALSE(defaults->hasStoredValue(QStringLiteral("INFinalizeEmailEntry")));
    EXPECT_TRUE(printing.jobTitles.isEmpty());
}

// The e-mailed time is set only when the sender reports success; a failed message and a print
// leave the document not e-mailed.
TEST_F(INEntrySendControllerTest, EmailedAt_SetOnlyWhenTheMessageWentOut)
{
    controller->finalizeEntry(invoice);
    endFinalizeSheet(1);

    controller->emailEntry(invoice);
    ASSERT_EQ(sender.messages.size(), 1);
    // The sender reports failure for the first message.
    sender.completion(false);
    EXPECT_FALSE(invoice->isEmailed());

    controller->printEntry(invoice);
    EXPECT_EQ(printing.jobTitles.size(), 1);
    EXPECT_FALSE(invoice->isEmailed());

    controller->emailEntry(invoice);
    ASSERT_EQ(sender.messages.size(), 2);
    // The second message succeeds, and only now is the e-mailed time set from the clock.
    sender.completion(true);
    EXPECT_EQ(invoice->emailedAt(), clock.currentDateTime());
}

// The proposed due days count calendar days from the sheet's entry date to the document's due
// date; a due date on the same day, earlier or missing falls back to the client's days, and
// without those to the document type's days.
TEST_F(INEntrySendControllerTest, ProposedDueDays_CountCalendarDaysFromTheSheetsEntryDate)
{
    const QDateTime entryDate(QDate(2024, 3, 14), QTime(18, 0));
    client->setDueDays(30);
    invoice->entryType()->setDueDays(14);
    struct Case
    {
        QDateTime dueDate;
        std::optional<int> clientDays;
        int expected;
    } cases[] = {
        { QDateTime(QDate(2024, 3, 16), QTime(9, 0)), 30, 2 }, // two days later, earlier in the day
        { QDateTime(QDate(2024, 3, 14), QTime(23, 0)), 30, 30 }, // the same day: the client's
        { QDateTime(QDate(2024, 3, 1), QTime(9, 0)), 30, 30 }, // past: the client's
        { QDateTime(), 30, 30 }, // none: the client's
        { QDateTime(), std::nullopt, 14 }, // the client has none: the type's
    };
    for (const Case &c : cases) {
        invoice->setDueDate(c.dueDate);
        // A client without due days is given as an empty optional, which is what lets the last
        // case fall back to the document type's 14.
        client->setDueDays(c.clientDays);
        EXPECT_EQ(INEntrySendController::proposedDueDays(*invoice, entryDate), c.expected) << c.dueDate.toString().toStdString();
    }
}

// The payment terms of the document's payment type come before the document type's days, so the sheet
// never proposes 0 days where the terms give more.
TEST_F(INEntrySendControllerTest, ProposedDueDays_FollowThePaymentTerms)
{
    // Clears the client's days, the document's due date and the type's days, so only the payment
    // terms can give a proposal.
    const QDateTime entryDate(QDate(2024, 3, 14), QTime(18, 0));
    client->setDueDays(std::nullopt);
    invoice->setDueDate({});
    invoice->entryType()->setDueDays(std::nullopt);
    MOPaymentType *bank = MOPaymentType::insertPaymentType(*context);
    // The payment type supplies terms for the invoice's document type; they must exist for this
    // test to mean anything.
    MOPaymentCondition *terms = bank->paymentConditionForEntryType(invoice->entryType());
    ASSERT_NE(terms, nullptr);
    terms->setDueDays(21);
    invoice->setPaymentType(bank);
    // 21 comes from the terms, the only source left.
    EXPECT_EQ(INEntrySendController::proposedDueDays(*invoice, entryDate), 21);
    client->setDueDays(10);
    // Once the client has days of its own, its 10 wins over the terms' 21.
    EXPECT_EQ(INEntrySendController::proposedDueDays(*invoice, entryDate), 10) << "the client's own days come first";
}

// Confirming the sheet sets the due date to the entry date plus the sheet's due days as calendar
// days at the same local time of day.
TEST_F(INEntrySendControllerTest, ConfirmedSheet_DueDateIsEntryDatePlusCalendarDays)
{
    // Across the change to summer time in Europe (31 March) the due date keeps its time of day.
    const TimeZoneScope berlin("Europe/Berlin");
    // Opened while the zone scope is active, so the sheet and the check below use the same local
    // time.
    controller->finalizeEntry(invoice);
    const QDateTime entryDate(QDate(2024, 3, 20), QTime(9, 0));
    controller->finalizeSheet()->attributes().setValueForKey(entryDate, QStringLiteral("entryDate"));
    controller->finalizeSheet()->attributes().setValueForKey(14, QStringLiteral("dueDays"));
    endFinalizeSheet(1);
    EXPECT_EQ(invoice->entryDate(), entryDate);
    EXPECT_EQ(invoice->dueDate().toLocalTime(), QDateTime(QDate(2024, 4, 3), QTime(9, 0)));
    // Fourteen calendar days at the same 9:00 local time are one hour short of 14 × 86400 seconds,
    // because the clock moves forward by one hour in that span.
    EXPECT_EQ(entryDate.secsTo(invoice->dueDate()), 14 * 86400 - 3600);
    EXPECT_EQ(invoice->sentDate(), clock.currentDateTime());
}

// A document type that takes from stock and a line tied to an item open the used-items window
// first, listing that item; cancelling it stops before the finalise sheet, and OK leads on to the
// sheet.
TEST_F(INEntrySendControllerTest, ShortOfStock_UsedItemsWindowListsItems_OkGoesOn_CancelStops)
{
    auto *item = insert<MOItem>();
    item->setTitle(QStringLiteral("Oak shelf"));
    item->setNr(QStringLiteral("A-17"));
    invoice->lineItems().first()->setItem(item);
    // A stock modifier of -1 makes finalising this type take items out of stock, which is what
    // raises the window.
    invoice->entryType()->setStockModifier(-1);

    controller->finalizeEntry(invoice);
    ASSERT_NE(controller->usedItemsSheet(), nullptr);
    EXPECT_EQ(controller->finalizeSheet(), nullptr);
    auto *view = controller->usedItemsSheet()->window()->findChild<QTreeWidget *>(QStringLiteral("itemsView"));
    ASSERT_EQ(view->topLevelItemCount(), 1);
    EXPECT_EQ(view->topLevelItem(0)->text(0), QStringLiteral("Oak shelf"));
    // The window's attributes hold the same single used item that its tree view shows.
    EXPECT_EQ(controller->usedItemsSheet()->attributes().valueForKey(QStringLiteral("usedItems")).toList().size(), 1);

    controller->usedItemsSheet()->window()->reject();
    drainEvents();
    EXPECT_EQ(controller->finalizeSheet(), nullptr);
    // The stopped road leaves nothing that a later sheet would write to the defaults.
    EXPECT_FALSE(controller->savesInUserDefaults());

    controller->finalizeEntry(invoice);
    controller->usedItemsSheet()->window()->accept();
    drainEvents();
    ASSERT_NE(controller->finalizeSheet(), nullptr);
    endFinalizeSheet(1);
    EXPECT_FALSE(invoice->isDraft());
}

// With the context parameter that ignores inventory control set, the same stock situation goes
// straight to the finalise sheet.
TEST_F(INEntrySendControllerTest, IgnoreInventoryParameter_SkipsTheStockWindow)
{
    auto *item = insert<MOItem>();
    invoice->lineItems().first()->setItem(item);
    invoice->entryType()->setStockModifier(-1);
    ContextParameters::setParameterObjectValue(*context, true, QStringLiteral("INIgnoreInventoryControl"));
    controller->finalizeEntry(invoice);
    EXPECT_EQ(controller->usedItemsSheet(), nullptr);
    EXPECT_NE(controller->finalizeSheet(), nullptr);
}

// Unlocking a finalised document asks first; Cancel reports false and changes nothing, OK makes it
// a draft again, clears the sent date and plays the finalise sound once.
TEST_F(INEntrySendControllerTest, Unlock_OkMakesADraftWithTheSound_CancelChangesNothing)
{
    controller->finalizeEntry(invoice);
    endFinalizeSheet(1);
    ASSERT_FALSE(invoice->isDraft());
    // The sound player is shared by the whole process, so plays are counted relative to this value
    // rather than from zero.
    const int played = INFinalizeSoundPlayer::sharedPlayer().playCount();

    auto action = INUnlockEntryAction::unlockActionForEntry(invoice, services());
    // The alert answer is the index of the button pressed, in the order Ok, Cancel.
    alerts.answer = 1; // "Cancel"
    // Starts true, so the check below proves the completion ran and reported false.
    bool unlocked = true;
    action->perform(&window, [&](bool done) { unlocked = done; });
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("Really unlock?"));
    EXPECT_EQ(alerts.alerts[0].informativeText, QStringLiteral("Unlocking will set this document to draft again"));
    EXPECT_EQ(alerts.alerts[0].buttons, (QStringList { "Ok", "Cancel" }));
    EXPECT_FALSE(unlocked);
    EXPECT_FALSE(invoice->isDraft());
    EXPECT_EQ(INFinalizeSoundPlayer::sharedPlayer().playCount(), played);

    alerts.answer = 0; // "Ok"
    action->perform(&window, [&](bool done) { unlocked = done; });
    EXPECT_TRUE(unlocked);
    EXPECT_TRUE(invoice->isDraft());
    EXPECT_FALSE(invoice->sentDate().isValid());
    EXPECT_EQ(INFinalizeSoundPlayer::sharedPlayer().playCount(), played + 1);
}
