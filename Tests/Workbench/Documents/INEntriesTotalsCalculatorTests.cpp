/*
 * Checks that INEntriesTotalsCalculator offers each currency found among a fetch request's
 * documents. For the chosen currency it must give a count, net and gross equal to fetching the
 * documents and adding up each one's own amounts. SetUp adds three invoices to the inherited one:
 * bread and rolls in its currency, and a cake in CHF, then saves them. setContent adds up at once,
 * while startAddingUp works in the background and reports through a callback that waitForFigures
 * or the event loop delivers. Both ways must match byDocument and codesByDocument, under unsaved
 * and saved changes and several kinds of list.
 */
#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Workbench/Documents/INEntriesTotalsCalculator.h"

#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace {

// One currency's reference figures: how many listed documents are in it and their net and gross.
// Starting from zero lets a currency with no documents compare equal to the calculator's zero.
struct Sums
{
    qsizetype count = 0;
    Decimal net = Decimal::zero();
    Decimal gross = Decimal::zero();
};

class INEntriesTotalsCalculatorTest : public DocumentsTest
{
protected:
    void SetUp() override
    {
        DocumentsTest::SetUp();
        // The inherited invoice's currency is the default selection. The check below makes sure
        // CHF is a second, different code, so the listed documents really fall into two groups.
        euro = invoice->currency()->code();
        ASSERT_NE(euro, QStringLiteral("CHF"));
        bread = makeInvoice({ { QStringLiteral("Bread"), QStringLiteral("2"), QStringLiteral("10.05") } });
        bread->setSubject(QStringLiteral("Cake and bread"));
        rolls = makeInvoice({ { QStringLiteral("Rolls"), QStringLiteral("3"), QStringLiteral("0.35") },
                              { QStringLiteral("Butter"), QStringLiteral("1"), QStringLiteral("2.49") } });
        cake = makeInvoice({ { QStringLiteral("Cake"), QStringLiteral("1"), QStringLiteral("40") } });
        cake->setSubject(QStringLiteral("A cake"));
        // The cake invoice is moved into the CHF currency looked up in this context, making it the
        // only document outside the default currency.
        cake->setCurrency(MOCurrency::currencyForCode(QStringLiteral("CHF"), *context, true));
        Error error;
        // Saving puts all four documents into the store, where a second context on the same
        // coordinator can find them.
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
        settle();
    }

    // What adding up each listed document's own amount gives: the reference for the store's sums.
    Sums byDocument(const FetchRequest &request, const QString &code)
    {
        Sums sums;
        for (ManagedObject *object : context->executeFetchRequest(request)) {
            const auto *entry = dynamic_cast<MOEntry *>(object);
            // Documents without a currency, or in another currency, are left out of this
            // currency's sums. A fetched object that is not an MOEntry is skipped as well.
            if (!entry || !entry->currency() || entry->currency()->code() != code)
                continue;
            ++sums.count;
            sums.net = sums.net + entry->net();
            sums.gross = sums.gross + entry->gross();
        }
        return sums;
    }

    // The distinct currency codes of the listed documents, which the calculator's codes() must
    // equal exactly.
    QStringList codesByDocument(const FetchRequest &request)
    {
        QStringList codes;
        for (ManagedObject *object : context->executeFetchRequest(request)) {
            const auto *entry = dynamic_cast<MOEntry *>(object);
            if (entry && entry->currency() && !codes.contains(entry->currency()->code()))
                codes.append(entry->currency()->code());
        }
        // Sorting makes the comparison independent of fetch order. With the fixture's documents,
        // the expectation in TwoCurrencies shows CHF sorting before the default code.
        codes.sort();
        return codes;
    }

    // The calculator's figures for every currency it offers equal the reference, added up at once and in
    // the background; the latter asks the store on another thread unless `here` (on the main thread).
    enum class AddedUp { InTheStore, Here };
    void expectSumsOfEveryCurrency(const FetchRequest &request, AddedUp where = AddedUp::InTheStore)
    {
        INEntriesTotalsCalculator totals;
        totals.setContent(context, request, euro);
        expectSumsOfEveryCurrency(request, totals);
        SCOPED_TRACE("in the background");
        INEntriesTotalsCalculator background;
        int shown = 0;
        background.startAddingUp(context, request, euro, [&shown] { ++shown; });
        // Right after the start, the calculator is still busy only when the store is asked on
        // another thread. When everything is added up here, on the main thread, the figures are
        // already in.
        EXPECT_EQ(background.isAddingUp(), where == AddedUp::InTheStore);
        background.waitForFigures();
        // waitForFigures has already run the callback, exactly once, without the event loop being
        // drained.
        EXPECT_EQ(shown, 1);
        EXPECT_FALSE(background.isAddingUp());
        expectSumsOfEveryCurrency(request, background);
    }

    void expectSumsOfEveryCurrency(const FetchRequest &request, INEntriesTotalsCalculator &totals)
    {
        // A null error means the figures came through. The offered codes must then be exactly the
        // listed documents' distinct codes.
        EXPECT_TRUE(totals.error().isNull());
        EXPECT_EQ(totals.codes(), codesByDocument(request));
        for (const QString &code : totals.codes()) {
            SCOPED_TRACE(code.toStdString());
            // Each code is selected in turn on the same calculator, so switching the selection
            // must regroup the figures without another setContent or start.
            totals.setSelectedCode(code);
            const Sums expected = byDocument(request, code);
            EXPECT_EQ(totals.count(), expected.count);
            EXPECT_EQ(totals.net(), expected.net) << totals.net().toString().toStdString() << " against "
                                                  << expected.net.toString().toStdString();
            EXPECT_EQ(totals.gross(), expected.gross) << totals.gross().toString().toStdString() << " against "
                                                      << expected.gross.toString().toStdString();
        }
    }

    MOTaxRule *taxRule() const
    {
        const MOLineItem *line = invoice->lineItems().first();
        return line->itemGroup()->taxGroup()->taxRuleForClientGroup(invoice->client()->clientGroup());
    }

    // ASSERT_TRUE inside a helper returns only from the helper. The failure is still recorded with
    // the error's text, but the calling test goes on.
    void saveOrFail()
    {
        Error error;
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    }

    // The default currency code passed to every calculator, and the three invoices SetUp adds to
    // the inherited one.
    QString euro;
    MOEntry *bread = nullptr;
    MOEntry *rolls = nullptr;
    MOEntry *cake = nullptr;
};

// With documents in two currencies listed, both are offered; the sums take only the chosen currency's
// documents, and the choice stays while the list changes.
TEST_F(INEntriesTotalsCalculatorTest, TwoCurrencies_SumOnlyTheChosenOne)
{
    const FetchRequest all(QStringLiteral("Entry"));
    INEntriesTotalsCalculator totals;
    totals.setContent(context, all, euro);
    // CHF holds the cake; the default currency holds the inherited invoice, bread and rolls.
    EXPECT_EQ(totals.codes(), (QStringList { QStringLiteral("CHF"), euro }));
    EXPECT_EQ(totals.selectedCode(), euro) << "the default currency first";
    EXPECT_EQ(totals.count(), 3);
    EXPECT_EQ(totals.net(), invoice->net() + bread->net() + rolls->net());
    EXPECT_EQ(totals.gross(), invoice->gross() + bread->gross() + rolls->gross());

    // XTS: the code kept for tests, never a database's default.
    totals.setSelectedCode(QStringLiteral("XTS"));
    // XTS is in no listed document, so the selection falls to the first offered code, CHF, rather
    // than staying unknown.
    EXPECT_EQ(totals.selectedCode(), QStringLiteral("CHF")) << "a code no listed document is in gives way to the first";
    totals.setSelectedCode(euro);
    EXPECT_EQ(totals.count(), 3);
    totals.setSelectedCode(QStringLiteral("CHF"));
    EXPECT_EQ(totals.count(), 1);
    EXPECT_EQ(totals.net(), cake->net());
    EXPECT_EQ(totals.gross(), cake->gross());
    // 'ake' is found in both "Cake and bread" and "A cake", so bread and the cake are listed. Both
    // currencies stay offered, and the CHF selection keeps only the cake's amount.
    totals.setContent(context, FetchRequest(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("subject CONTAINS 'ake'"))), euro);
    EXPECT_EQ(totals.selectedCode(), QStringLiteral("CHF")) << "the choice stays";
    EXPECT_EQ(totals.gross(), cake->gross());

    // Only bread is listed now, so CHF is no longer offered and the selection goes back to the
    // default code passed in.
    totals.setContent(context, FetchRequest(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("subject == 'Cake and bread'"))), euro);
    EXPECT_EQ(totals.selectedCode(), euro) << "a currency no longer listed gives way";
    EXPECT_EQ(totals.gross(), bread->gross());
    // A list that matches nothing offers no code, and every figure is zero.
    totals.setContent(context, FetchRequest(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("subject == 'none'"))), euro);
    EXPECT_TRUE(totals.codes().isEmpty());
    EXPECT_EQ(totals.count(), 0);
    EXPECT_EQ(totals.gross(), Decimal::zero());
    totals.setContent(nullptr, all, euro);
    EXPECT_TRUE(totals.codes().isEmpty()) << "no context, nothing listed";
}

// Documents whose figures the store keeps are added up by the store: none of them is read.
TEST_F(INEntriesTotalsCalculatorTest, KeptFigures_AreAddedUpWithoutReadingTheDocuments)
{
    // A fresh context on the same coordinator has nothing registered yet, so any document the
    // calculator loads through it shows up in objectRegisteredForID.
    ManagedObjectContext reader;
    reader.setPersistentStoreCoordinator(database.coordinator);
    INEntriesTotalsCalculator totals;
    totals.setContent(&reader, FetchRequest(QStringLiteral("Entry")), euro);
    EXPECT_EQ(totals.count(), 3);
    EXPECT_EQ(totals.gross(), invoice->gross() + bread->gross() + rolls->gross());
    // The cake is checked too: it is outside the default currency's sums, but grouping it must not
    // load it either.
    for (const MOEntry *entry : { invoice, bread, rolls, cake })
        EXPECT_EQ(reader.objectRegisteredForID(entry->objectID()), nullptr) << "a listed document was read";

    // Once a tax rate changed, no figure is known: each document is read and computed.
    taxRule()->setTax1Rate(Decimal::fromString(QStringLiteral("7")));
    // Saving the new rate leaves no kept figure to use. reset empties the reader, so the next
    // check sees only what this second setContent loads.
    saveOrFail();
    reader.reset();
    totals.setContent(&reader, FetchRequest(QStringLiteral("Entry")), euro);
    EXPECT_EQ(totals.gross(), invoice->gross() + bread->gross() + rolls->gross());
    EXPECT_NE(reader.objectRegisteredForID(bread->objectID()), nullptr);
}

// Each kind of change the figures may not follow yet, under each kind of list: the sums equal adding up
// each listed document's amount, in every currency. The store adds up on another thread, leaving out what
// the changes reach, wherever that can be told; a tax rate reaches every document's figures, and a
// currency's code moves the groups: those lists add up on the main thread.
TEST_F(INEntriesTotalsCalculatorTest, EveryChange_SumsEqualAddingUpEachDocument)
{
    using enum AddedUp;
    // One change to make, a label for the trace, and where its sums are expected to be added up.
    struct Case
    {
        const char *change;
        std::function<void()> make;
        AddedUp where;
    };
    // The first line, in display order, of a document.
    const auto lineOf = [](MOEntry *entry) { return entry->orderedLineItems().first(); };
    // The two cases that save come last, so every earlier case starts from the store as SetUp
    // saved it.
    const QList<Case> cases {
        { "nothing", [] {}, InTheStore },
        { "a line's price, unsaved", [&] { lineOf(rolls)->setPrice(Decimal::fromString(QStringLiteral("0.45"))); }, InTheStore },
        { "a new document, unsaved",
          [&] { makeInvoice({ { QStringLiteral("Pie"), QStringLiteral("3"), QStringLiteral("7.77") } })->setSubject(QStringLiteral("cake")); },
          InTheStore },
        { "a document deleted, unsaved", [&] { context->deleteObject(bread); }, InTheStore },
        { "a payment, unsaved",
          [&] {
              auto *payment = insert<MOPayment>();
              payment->setAmount(Decimal(5));
              payment->setCurrency(rolls->currency());
              payment->setEntry(rolls);
          },
          InTheStore },
        { "a line deleted, unsaved", [&] { context->deleteObject(rolls->orderedLineItems().last()); }, InTheStore },
        { "a line moved into the other currency, unsaved", [&] { lineOf(invoice)->setEntry(cake); }, InTheStore },
        { "a document's currency, unsaved", [&] { rolls->setCurrency(cake->currency()); }, InTheStore },
        { "a new currency of a document, unsaved",
          [&] { rolls->setCurrency(MOCurrency::currencyForCode(QStringLiteral("USD"), *context, true)); }, InTheStore },
        { "a currency's exchange rate, unsaved", [&] { cake->currency()->setExchange(Decimal(2)); }, InTheStore },
        { "the client's name, unsaved: the filter on it lists none", [&] { invoice->client()->setCompany(QStringLiteral("Oak")); },
          InTheStore },
        { "a currency's code, unsaved", [&] { cake->currency()->setCode(QStringLiteral("SEK")); }, Here },
        { "a tax rate, unsaved", [&] { taxRule()->setTax1Rate(Decimal::fromString(QStringLiteral("7"))); }, Here },
        { "a tax rate, saved: no figure known",
          [&] {
              taxRule()->setTax1Rate(Decimal::fromString(QStringLiteral("7")));
              saveOrFail();
          },
          InTheStore },
        { "a tax rate saved, then one document saved again and another edited",
          [&] {
              taxRule()->setTax1Rate(Decimal::fromString(QStringLiteral("16")));
              saveOrFail();
              bread->setSubject(QStringLiteral("Bread and cake"));
              saveOrFail();
              lineOf(cake)->setQuantity1(Decimal::fromString(QStringLiteral("3")));
          },
          InTheStore },
    };
    // Four kinds of list: every document; a case-insensitive search on the subject; a filter
    // through the client and entry-type relationships; and a filter with objects passed as %@
    // arguments. The last lists documents of the inherited invoice's type other than bread.
    const QList<std::pair<const char *, FetchRequest>> lists {
        { "every document", FetchRequest(QStringLiteral("Entry")) },
        { "a search", FetchRequest(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("subject CONTAINS[c] 'cake'"))) },
        { "a filter on the client and the type",
          FetchRequest(QStringLiteral("Entry"),
                       Predicate::parse(QStringLiteral("client.company BEGINSWITH 'Fern' AND entryType.typeName == 'Invoice'"))) },
        { "a filter on a type object and a document object",
          FetchRequest(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("entryType == %@ AND SELF != %@"),
                                                                 { KeyValue::fromObject(invoice->entryType()),
                                                                   KeyValue::fromObject(bread) })) },
    };
    // Each change is made once, checked against every list in both modes, then rolled back before
    // the next change.
    for (const Case &test : cases) {
        SCOPED_TRACE(test.change);
        test.make();
        for (const auto &[name, request] : lists) {
            SCOPED_TRACE(name);
            expectSumsOfEveryCurrency(request, test.where);
        }
        context->rollback();
    }
}

// The pane's way: the store's part is asked on another thread and the figures come on the main thread's
// event loop; until then the figures before stay, marked as being added up. A newer list drops what an
// older one would bring.
TEST_F(INEntriesTotalsCalculatorTest, InTheBackground_TheFiguresComeOnTheEventLoop_AndOnlyTheNewest)
{
    const FetchRequest all(QStringLiteral("Entry"));
    const FetchRequest cakes(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("subject CONTAINS[c] 'cake'")));
    INEntriesTotalsCalculator totals;
    QStringList shown;
    // show(name) builds a callback that records the list's name with the count the calculator
    // holds when its figures arrive. The record can then be compared for both the order and the
    // content of deliveries.
    const auto show = [&](const char *list) {
        return [&shown, &totals, list] { shown.append(QStringLiteral("%1: %2").arg(QLatin1String(list)).arg(totals.count())); };
    };
    totals.startAddingUp(context, all, euro, show("all"));
    EXPECT_TRUE(totals.isAddingUp());
    EXPECT_TRUE(shown.isEmpty()) << "the store's part is asked on another thread";
    // Nothing has been delivered yet, so the calculator still holds its empty start.
    EXPECT_EQ(totals.count(), 0);
    QElapsedTimer waited;
    waited.start();
    // Polls for up to 20 seconds, letting queued events run between short sleeps. Here the figures
    // arrive through the event loop, not through waitForFigures.
    while (totals.isAddingUp() && waited.elapsed() < 20'000) {
        drainEvents();
        QThread::msleep(2);
    }
    EXPECT_FALSE(totals.isAddingUp()) << "the figures came through the event loop";
    EXPECT_EQ(shown, QStringList { QStringLiteral("all: 3") });
    EXPECT_EQ(totals.gross(), invoice->gross() + bread->gross() + rolls->gross());

    // A line edited and not saved: that document is computed at once, the others asked.
    rolls->orderedLineItems().first()->setQuantity1(Decimal(10));
    // Rolls' first line now has quantity 10, unsaved, so the all-documents list differs from what
    // the store kept.
    totals.startAddingUp(context, all, euro, show("edited"));
    // Starting the cakes list right away supersedes the edited one. Only "cakes: 1" follows the
    // earlier "all: 3".
    totals.startAddingUp(context, cakes, euro, show("cakes"));
    EXPECT_EQ(totals.count(), 3) << "the figures before stay until the new ones are in";
    totals.waitForFigures();
    drainEvents();
    // The cakes list holds bread, in the default currency, and the cake, in CHF. With the default
    // selected, the count is 1 and the gross is bread's.
    EXPECT_EQ(shown, (QStringList { QStringLiteral("all: 3"), QStringLiteral("cakes: 1") }));
    EXPECT_EQ(totals.codes(), (QStringList { QStringLiteral("CHF"), euro }));
    EXPECT_EQ(totals.gross(), bread->gross());
    // This time nothing is drained: waitForFigures alone brings the edited list's figures and
    // makes the third call of show.
    totals.startAddingUp(context, all, euro, show("edited"));
    totals.waitForFigures();
    EXPECT_EQ(totals.gross(), invoice->gross() + bread->gross() + rolls->gross());

    // Cancelled, nothing more comes; the figures shown stay.
    totals.startAddingUp(context, cakes, euro, show("cancelled"));
    totals.cancel();
    EXPECT_FALSE(totals.isAddingUp());
    // The pause and drain give a result of the cancelled start the chance to arrive late. The
    // record stays at three entries, and the count stays at the edited list's 3.
    QThread::msleep(50);
    drainEvents();
    EXPECT_EQ(shown.size(), 3);
    EXPECT_EQ(totals.count(), 3);
}

} // namespace
