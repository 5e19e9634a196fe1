/*
 * Tests INEntryGeneralEditor, which changes a document's header within one context. It covers
 * applying the currency's exchange rate to the line prices, and taking a rate that a fetch
 * delivers later. It also covers setting recurrence, client, project and payment type as undoable
 * steps that a locked document refuses, and building the content title. Each test gets its editor
 * from editorFor, bound to the fixture's context and one document.
 */
#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Model/Controllers/INClientController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOProject.h"
#include "Workbench/Documents/INEntryGeneralEditor.h"
#include "Workbench/Documents/INEntryLock.h"

namespace {

class INEntryGeneralEditorTest : public DocumentsTest
{
protected:
    INEntryGeneralEditor editorFor(MOEntry *entry)
    {
        INEntryGeneralEditor editor(*context);
        editor.setEntry(entry);
        return editor;
    }
    // The first line's price of the fixture's invoice.
    std::optional<Decimal> firstPrice() const { return invoice->orderedLineItems().first()->price(); }
};

TEST_F(INEntryGeneralEditorTest, StoredRate_ScalesEveryLinePriceAndSaysWhenThereIsNoCurrency)
{
    // With the stored rate at 1 and the exchange at 1.2, applying the settings scales each price
    // by 1.2. The expected 114 is 1.2 times a first price of 95, and 1.2 becomes the document's
    // stored rate.
    invoice->setCurrencyRate(Decimal(1));
    invoice->currency()->setExchange(Decimal::fromString(u"1.2"));
    INEntryGeneralEditor editor = editorFor(invoice);
    ASSERT_TRUE(editor.changeCurrencySettings());
    EXPECT_EQ(firstPrice(), std::optional<Decimal>(Decimal(114)));
    EXPECT_EQ(invoice->currencyRate(), std::optional<Decimal>(Decimal::fromString(u"1.2")));

    // Without a currency there is no exchange to apply: the call fails, and the error gives the
    // reason.
    invoice->setCurrency(nullptr);
    Error error;
    EXPECT_FALSE(editor.changeCurrencySettings(&error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Currency not found"));
}

// A fetched rate is taken only when it is a number above 0, for the document it was asked for, while
// that document is unlocked.
TEST_F(INEntryGeneralEditorTest, FetchedRate_IsAppliedOnlyWhenValidForTheDocumentAskedFor)
{
    // One case: the rate the fetch returns, whether another document is shown or this one is
    // locked before the answer comes, and whether the rate must be applied.
    struct Case
    {
        const char *name;
        Decimal rate;
        bool showAnother, lockFirst;
        bool applied;
    };
    const Case cases[] = {
        { "valid", Decimal(2), false, false, true },
        { "zero", Decimal::zero(), false, false, false },
        { "negative", Decimal(-2), false, false, false },
        { "not a number", Decimal::notANumber(), false, false, false },
        { "another document shown", Decimal(2), true, false, false },
        { "locked meanwhile", Decimal(2), false, true, false },
    };
    for (const Case &c : cases) {
        // Each case gets its own new invoice, with one line at 50 and a stored rate of 1, so a
        // rate of 2 doubles the price to 100 only when it is applied.
        MOEntry *entry = makeInvoice({ { QStringLiteral("Hours"), QStringLiteral("1"), QStringLiteral("50") } });
        entry->setCurrencyRate(Decimal(1));
        INEntryGeneralEditor editor = editorFor(entry);
        INEntryGeneralEditor::RateCallback pending;
        bool heard = false, applied = false;
        // The fetcher checks that it is asked for the document's currency code. It keeps the
        // callback instead of answering, so the test can switch or lock the document before the
        // rate arrives.
        ASSERT_TRUE(editor.fetchCurrency(
            [&](const QString &, const QString &code, INEntryGeneralEditor::RateCallback callback) {
                EXPECT_EQ(code, entry->currency()->code());
                pending = std::move(callback);
            },
            [&](bool wasApplied, const Error &) {
                // The completion must run in every case, and it reports whether the rate was
                // applied.
                heard = true;
                applied = wasApplied;
            }));
        if (c.showAnother)
            editor.setEntry(invoice);
        if (c.lockFirst)
            lock(entry);
        // The rate arrives only now, after any switch or lock. Zero, negative and not-a-number
        // rates are refused even for the document asked for.
        pending(true, c.rate);
        EXPECT_TRUE(heard) << c.name;
        EXPECT_EQ(applied, c.applied) << c.name;
        EXPECT_EQ(entry->orderedLineItems().first()->price(), std::optional<Decimal>(Decimal(c.applied ? 100 : 50)))
            << c.name;
        if (c.applied) {
            EXPECT_EQ(entry->currency()->exchange(), Decimal(2)) << "stored for the currency";
        }
        // The currency's exchange goes back to 1 after each case, taking back the 2 that the valid
        // case stored.
        entry->currency()->setExchange(Decimal(1));
    }
}

TEST_F(INEntryGeneralEditorTest, HeaderCommands_ChangeTheDocumentAsOneStepAndAreRefusedWhenLocked)
{
    // A second client, a project and a card payment type to switch the invoice to.
    MOClient *other = INClientController(*context).createDefaultClient(NumberTearing::TearNext);
    other->setCompany(QStringLiteral("Linden Press"));
    auto *project = insert<MOProject>();
    MOPaymentType *card = MOPaymentType::insertPaymentType(*context);
    card->setName(QStringLiteral("Card"));
    settle();
    INEntryGeneralEditor editor = editorFor(invoice);

    // Recurrence on sets the mode to monthly; off clears it to a null string.
    ASSERT_TRUE(editor.setRecurring(true));
    EXPECT_EQ(invoice->recurringMode(), QStringLiteral("monthly"));
    ASSERT_TRUE(editor.setRecurring(false));
    EXPECT_TRUE(invoice->recurringMode().isNull());
    ASSERT_TRUE(editor.assignClient(other));
    EXPECT_EQ(invoice->client(), other);
    ASSERT_TRUE(editor.setProject(project));
    ASSERT_TRUE(editor.setPaymentType(card));
    EXPECT_EQ(invoice->paymentType(), card);
    // Each command is one undo step. Three undos take back, newest first, the payment type, the
    // project and the client.
    undo.undo();
    EXPECT_NE(invoice->paymentType(), card);
    undo.undo();
    EXPECT_EQ(invoice->project(), nullptr);
    undo.undo();
    EXPECT_EQ(invoice->client(), client);

    // Once the invoice is locked, every command returns false and leaves it as it was. The error
    // given to setRecurring carries INEntryLock's locked code.
    lock(invoice);
    Error error;
    EXPECT_FALSE(editor.setRecurring(true, &error));
    EXPECT_EQ(error.code(), INEntryLock::LockedErrorCode);
    EXPECT_FALSE(editor.assignClient(other));
    EXPECT_FALSE(editor.setProject(project));
    EXPECT_FALSE(editor.setPaymentType(card));
    EXPECT_FALSE(editor.changeCurrencySettings());
    EXPECT_FALSE(editor.fetchCurrency([](const QString &, const QString &, INEntryGeneralEditor::RateCallback) {}));
    EXPECT_EQ(invoice->client(), client);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(INEntryGeneralEditorTest, ContentTitle_ShowsTheStatusOfADraft)
{
    // A draft without a number is titled by its status and its type's label; once it has a number,
    // the number takes the status's place.
    EXPECT_EQ(INEntryGeneralEditor::contentTitle(invoice),
              QStringLiteral("%1 - %2").arg(invoice->localizedEntryStatus(), invoice->entryType()->label()));
    invoice->setNr(QStringLiteral("RE-0042"));
    EXPECT_EQ(INEntryGeneralEditor::contentTitle(invoice),
              QStringLiteral("RE-0042 - ") + invoice->entryType()->label());
}

} // namespace
