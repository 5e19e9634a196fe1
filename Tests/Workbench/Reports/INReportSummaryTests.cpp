/*
 * Checks INReportSummary::compute, which groups the objects of an entity under a filter and sums
 * their figures, against a reference that adds up each fetched object on its own. The fixture adds
 * invoices in different currencies and dates, one without a currency, payments whose currency
 * comes from themselves, their document or neither, and items with and without a category, then
 * saves. byObject builds the reference map from group title to count and named figures, byStore
 * turns a summary into the same shape, and expectSameSums compares both key by key. Further tests
 * cover unsaved edits, documents whose figures the store does not keep, and the count text.
 */
#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Workbench/Reports/INReportSummary.h"

#include <QLocale>
#include <QMap>

namespace {

// Count and named sums for one group, shared by the reference and the summary so both can be
// compared as maps.
struct Expected
{
    qsizetype count = 0;
    QMap<QString, Decimal> figures;
};

// Builds on the documents fixture, which provides the context, makeInvoice, insert and the invoice
// edited in the last test.
class INReportSummaryTest : public DocumentsTest
{
protected:
    void SetUp() override
    {
        DocumentsTest::SetUp();
        // The last argument asks for the currency to be made when it does not exist yet.
        MOCurrency *swiss = MOCurrency::currencyForCode(QStringLiteral("CHF"), *context, true);
        MOEntry *bread = makeInvoice({ { QStringLiteral("Bread"), QStringLiteral("2"), QStringLiteral("10.05") } });
        bread->setEntryDate(QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
        // Dated in 2023, so the 2024 date filter leaves it out.
        MOEntry *rolls = makeInvoice({ { QStringLiteral("Rolls"), QStringLiteral("3"), QStringLiteral("0.35") },
                                       { QStringLiteral("Butter"), QStringLiteral("1"), QStringLiteral("2.49") } });
        rolls->setEntryDate(QDateTime(QDate(2023, 12, 30), QTime(9, 0)));
        MOEntry *cake = makeInvoice({ { QStringLiteral("Cake"), QStringLiteral("1"), QStringLiteral("40") } });
        cake->setCurrency(swiss);
        cake->setEntryDate(QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
        // A document without a currency (made by a script or an old import) counts in a group of its own.
        MOEntry *voucher = makeInvoice({ { QStringLiteral("Voucher"), QStringLiteral("1"), QStringLiteral("15") } });
        // Cleared after creation, so the document has no currency at all.
        voucher->setCurrency(nullptr);
        voucher->setEntryDate(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));

        // Payments in their own currency, in their document's, and in none.
        payment(QStringLiteral("12.50"), nullptr, bread);
        // Its own CHF overrides the document's currency.
        payment(QStringLiteral("7.25"), swiss, bread);
        // Takes CHF from the cake invoice; with 7.25 above the CHF group sums 47.25 over two
        // payments.
        payment(QStringLiteral("40"), nullptr, cake);
        // No currency and no document: the untitled group, as does the voucher payment below,
        // making 3.10 + 15 = 18.10 there.
        payment(QStringLiteral("3.10"), nullptr, nullptr);
        payment(QStringLiteral("15"), nullptr, voucher);

        MOCategory *breads = MOCategory::categoryForTitle(QStringLiteral("Breads"), *context, true);
        MOCategory *cakes = MOCategory::categoryForTitle(QStringLiteral("Cakes"), *context, true);
        item(QStringLiteral("Rye"), breads);
        item(QStringLiteral("Spelt"), breads);
        item(QStringLiteral("Cheese cake"), cakes);
        // An item without a category, counted in the untitled group.
        item(QStringLiteral("Gift card"), nullptr);
        Error error;
        // Saved so the store's sums see these objects.
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
        settle();
    }

    // Every payment is dated the same day; only amount, currency and document differ.
    void payment(const QString &amount, MOCurrency *currency, MOEntry *entry)
    {
        auto *made = insert<MOPayment>();
        made->setAmount(Decimal::fromString(amount));
        made->setCurrency(currency);
        made->setEntry(entry);
        made->setPaymentDate(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    }

    void item(const QString &title, MOCategory *category)
    {
        auto *made = insert<MOItem>();
        made->setTitle(title);
        made->setCategory(category);
    }

    // Runs the same fetch the summary is compared against, so both see the same objects and
    // filter.
    QList<ManagedObject *> listed(const QString &entity, const PredicatePtr &predicate)
    {
        return context->executeFetchRequest(FetchRequest(entity, predicate));
    }

    // The groups by adding up each listed object on its own: the reference for the store's sums.
    QMap<QString, Expected> byObject(const QString &entity, const PredicatePtr &predicate)
    {
        QMap<QString, Expected> groups;
        for (ManagedObject *object : listed(entity, predicate)) {
            if (auto *entry = dynamic_cast<MOEntry *>(object)) {
                // Documents group by currency code; no currency gives the empty title.
                Expected &group = groups[entry->currency() ? entry->currency()->code() : QString()];
                ++group.count;
                // value() yields a default Decimal for a figure not yet present, which the first
                // document adds to.
                group.figures["Net"] = group.figures.value("Net") + entry->net();
                group.figures["Tax"] = group.figures.value("Tax") + entry->tax();
                group.figures["Gross"] = group.figures.value("Gross") + entry->gross();
            } else if (auto *made = dynamic_cast<MOPayment *>(object)) {
                // The payment's own currency wins, then its document's, else none.
                const MOCurrency *currency = made->currency() ? made->currency()
                    : made->entry()                           ? made->entry()->currency()
                                                              : nullptr;
                Expected &group = groups[currency ? currency->code() : QString()];
                ++group.count;
                // A payment with no amount counts as zero but still raises the count.
                group.figures["Amount"] = group.figures.value("Amount") + made->amount().value_or(Decimal::zero());
            } else if (auto *listedItem = dynamic_cast<MOItem *>(object)) {
                // Items group by category title, the empty title when there is none.
                ++groups[listedItem->category() ? listedItem->category()->title() : QString()].count;
            } else {
                // Any other entity, clients among them, falls into one untitled group with only a
                // count.
                ++groups[QString()].count;
            }
        }
        return groups;
    }

    // Keys each group by its title and its figures by their titles, so a duplicate title would
    // overwrite an earlier group.
    static QMap<QString, Expected> byStore(const INReportSummary &summary)
    {
        QMap<QString, Expected> groups;
        for (const INReportSummary::Group &group : summary.groups) {
            Expected &expected = groups[group.title];
            expected.count = group.count;
            for (const INReportSummary::Figure &figure : group.figures)
                expected.figures[QString::fromLatin1(figure.title)] = figure.value;
        }
        return groups;
    }

    void expectSameSums(const QString &entity, const PredicatePtr &predicate)
    {
        // The trace names the entity and the filter's text, or only the entity when there is no
        // filter.
        SCOPED_TRACE(entity.toStdString() + (predicate ? " " + predicate->predicateFormat().toStdString() : ""));
        const INReportSummary summary = INReportSummary::compute(*context, entity, predicate);
        // An error from the summary stops the comparison, as its groups would mean nothing.
        ASSERT_TRUE(summary.error.isNull()) << summary.error.toString().toStdString();
        const QMap<QString, Expected> expected = byObject(entity, predicate);
        const QMap<QString, Expected> actual = byStore(summary);
        // Same group titles, in the same (sorted map) order.
        EXPECT_EQ(actual.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_EQ(actual.value(it.key()).count, it.value().count);
            // Same figure names per group, then each value compared with both sums printed on
            // failure.
            EXPECT_EQ(actual.value(it.key()).figures.keys(), it.value().figures.keys());
            for (auto figure = it.value().figures.cbegin(); figure != it.value().figures.cend(); ++figure)
                EXPECT_EQ(actual.value(it.key()).figures.value(figure.key()), figure.value())
                    << figure.key().toStdString() << " "
                    << actual.value(it.key()).figures.value(figure.key()).toString().toStdString() << " against "
                    << figure.value().toString().toStdString();
        }
    }
};

} // namespace

// Each kind's groups and sums equal those of adding up its objects one by one, with and without a filter.
TEST_F(INReportSummaryTest, EveryKind_GroupsAndSumsAsItsObjectsAddUp)
{
    const QDateTime from2024(QDate(2024, 1, 1), QTime(0, 0));
    const struct {
        const char *entity;
        PredicatePtr filter;
    } cases[] = {
        { "Entry", nullptr },
        { "Entry", Predicate::parse(QStringLiteral("entryDate >= %@"), { from2024 }) },
        { "Entry", Predicate::parse(QStringLiteral("subject CONTAINS[cd] 'nothing like it'")) },
        { "Payment", nullptr },
        { "Payment", Predicate::parse(QStringLiteral("amount > 10")) },
        { "Item", nullptr },
        { "Item", Predicate::parse(QStringLiteral("title BEGINSWITH 'S'")) },
        { "Client", nullptr },
    };
    for (const auto &entry : cases)
        expectSameSums(QString::fromLatin1(entry.entity), entry.filter);
    // The groups come in a defined order: codes, then titles, the group without one last.
    const INReportSummary items = INReportSummary::compute(*context, QStringLiteral("Item"), nullptr);
    QStringList titles;
    for (const INReportSummary::Group &group : items.groups)
        titles.append(group.title);
    // Breads before Cakes, then the empty title last, though an empty string would sort first.
    EXPECT_EQ(titles, (QStringList{ QStringLiteral("Breads"), QStringLiteral("Cakes"), QString() }));
}

// Unsaved edits count as the list shows them: a new line of a document, a deleted payment.
TEST_F(INReportSummaryTest, UnsavedChanges_CountAsTheListShowsThem)
{
    MOEntry *extra = makeInvoice({ { QStringLiteral("Tart"), QStringLiteral("4"), QStringLiteral("3.30") } });
    // Only the insert matters; the record itself is not used.
    Q_UNUSED(extra);
    // Deletes whichever payment the fetch returns first, without saving.
    context->deleteObject(context->executeFetchRequest(FetchRequest(QStringLiteral("Payment"))).first());
    // Processing pending changes lets the insert and delete show in fetches before the sums are
    // taken.
    context->processPendingChanges();
    expectSameSums(QStringLiteral("Entry"), nullptr);
    expectSameSums(QStringLiteral("Payment"), nullptr);
}

// Where the store keeps no figure for some documents (a tax rate changed and saved, one document saved
// again since), those are read and computed and the others added up by the store: the sums stay exact.
TEST_F(INReportSummaryTest, DocumentsWithoutKeptFigures_AreComputed)
{
    const MOLineItem *line = invoice->lineItems().first();
    MOTaxRule *rule = line->itemGroup()->taxGroup()->taxRuleForClientGroup(invoice->client()->clientGroup());
    ASSERT_NE(rule, nullptr);
    // Changing the rate and saving leaves stored figures that no longer match the rate.
    rule->setTax1Rate(Decimal::fromString(QStringLiteral("7")));
    Error error;
    ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    expectSameSums(QStringLiteral("Entry"), nullptr);
    // Saving this one document again gives it different stored state from the others.
    invoice->setSubject(QStringLiteral("Saved again"));
    ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    expectSameSums(QStringLiteral("Entry"), nullptr);
    // The same check under a date filter, so mixing computed and stored documents also holds for a
    // subset.
    expectSameSums(QStringLiteral("Entry"), Predicate::parse(QStringLiteral("entryDate >= %@"), { QDateTime(QDate(2024, 1, 1), QTime(0, 0)) }));
}

// A page's counts read in the locale's grouping, as every count shown.
TEST(INReportSummaryText, CountsInTheLocalesGrouping)
{
    INReportSummary summary;
    // One group with an empty title, a count of 12345 and no figures.
    summary.groups.append({ {}, 12345, {} });
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const QString clients = summary.text(QStringLiteral("Client"));
    // The default is reset before the check, so later tests do not format under en_US.
    QLocale::setDefault(QLocale::c());
    // en_US groups thousands with a comma, and the entity name appears in the plural.
    EXPECT_EQ(clients, QStringLiteral("12,345 clients"));
}
