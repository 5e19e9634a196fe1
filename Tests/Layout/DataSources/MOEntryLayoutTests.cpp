/*
 * Builds a store the way the application creates a new database, with its default content and
 * shipped layouts, then makes an invoice through the same controllers the windows use and renders
 * it to PDF with MOEntryLayout. SetUp runs in a fixed order: store, default content, invoice,
 * save. The invoice needs the "Invoice" type, the tax and the numbering that the default content
 * supplies. The tests read the PDF back through the pdftotext-based helpers of LayoutTestSupport.
 * They check the printed figures, German formatting, the payment QR code, and that every shipped
 * document layout prints its totals at full size.
 */
#include "Layout/DataSources/MOEntryLayout.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Model/AmbrelModel.h"
#include "Model/Controllers/INClientController.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryFinalizeController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/Defaults/INDBDefaults.h"
#include "Storage/Document/INDocumentProxyParams.h"
#include "Storage/NewDatabase/INDBDefaultContent.h"

#include "Layout/LayoutTestSupport.h"
#include "TestDecimals.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace LayoutTestSupport;

namespace {

// A new database as the application makes one (its default content with the shipped layouts, a 19 % tax
// and the firm's bank account), then an invoice made as the windows make it: a numbered client, a
// document of the built-in "Invoice" type, two lines, finalised with its number, and one part payment.
class DefaultLayoutInvoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Everything below lives in this temporary directory, so a failed creation stops the test
        // before any store is opened.
        ASSERT_TRUE(m_dir.isValid());
        const QString package = m_dir.filePath(QStringLiteral("Shop.ambreldb3"));
        // The store file goes inside the package's Database/device folder, so the whole folder
        // chain is made before addPersistentStore is asked to open a file there.
        ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/Database/device")));
        Error error;
        // Loading the model with an error slot reports why it failed; the next line then takes the
        // already loaded model without one.
        ASSERT_TRUE(AmbrelModel::currentModel(&error)) << error.toString().toStdString();
        m_coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
        ASSERT_TRUE(m_coordinator->addPersistentStore(package + QStringLiteral("/Database/device/Ambrel.db"), &error));
        // The coordinator is shared between the m_coordinator member and this context.
        context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(m_coordinator);
        // createDatabaseContent must run first, because createInvoice looks the document type up
        // by name and relies on the tax and numbering it sets up.
        createDatabaseContent();
        createInvoice();
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    }

    // Inserts through the entity name that T declares in kEntityName, so any T used here must
    // carry that constant.
    template<class T> T *insert() { return context->insertNewObject<T>(QString::fromLatin1(T::kEntityName)); }

    void createDatabaseContent()
    {
        // The choices made when creating a database: the owner printed in the letterhead, and a
        // German locale that gives the 1.720,00 and 14.03.2024 formats. It also sets one tax of 19
        // %, an address format with the postcode before the city, and the bank parameters the
        // payment QR code is built from.
        const QVariantMap preferences {
            { QStringLiteral("storeOwner"),
              QVariantMap { { QStringLiteral("company"), QStringLiteral("Harbour Lane Studio") },
                            { QStringLiteral("firstName"), QStringLiteral("Mara") },
                            { QStringLiteral("lastName"), QStringLiteral("Lindqvist") },
                            { QStringLiteral("street_nr"), QStringLiteral("Hafenstraße 14") },
                            { QStringLiteral("zip"), QStringLiteral("20457") },
                            { QStringLiteral("city"), QStringLiteral("Hamburg") } } },
            { QStringLiteral("locales"), QVariantList { QStringLiteral("de_DE") } },
            { QStringLiteral("taxes"),
              QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("VAT 19%") },
                                           { QStringLiteral("taxName"), QStringLiteral("VAT") },
                                           { QStringLiteral("value"), 19 } } } },
            { QStringLiteral("addressFormat"), QStringLiteral("<t><recipient/>\n<streetNr/>\n<zip/> <city/></t>") },
            { QStringLiteral("parameters"),
              QVariantMap { { QStringLiteral("INBankIBAN"), QStringLiteral("DE02120300000000202051") },
                            { QStringLiteral("INBankBIC"), QStringLiteral("BYLADEM1001") } } },
        };
        Error error;
        // What the database document fills in when it opens the new package.
        INDocumentProxyParams params(*context);
        // A non-null error fails the setup even if a map came back.
        const QVariantMap defaults = INDBDefaults::defaultParams(&error);
        ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
        // Fills the document parameters from the defaults before the default content is written
        // into the context.
        params.fillMissingValues(defaults);
        // The callback is how the default content inserts each shipped layout from the bundle; the
        // layout tests below fetch these by name.
        INDBDefaultContent content(&MOLayoutContent::insertNewLayoutFromBundle);
        ASSERT_TRUE(content.populateContext(*context, preferences, &error)) << error.toString().toStdString();
        // Saved on its own, so the default content is in the store before any invoice object is
        // created.
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    }

    void createInvoice()
    {
        // TearNext takes the next client number; in a fresh database that is the first one, which
        // the first test expects as 0001.
        MOClient *client = INClientController(*context).createDefaultClient(NumberTearing::TearNext);
        client->setCompany(QStringLiteral("Fernwood Bakery GmbH"));
        client->setIsCompany(true);
        MOClientContact *contact = client->addNewClientContact();
        contact->setFirstName(QStringLiteral("Jonas"));
        contact->setLastName(QStringLiteral("Weber"));
        // The contact and address are set as defaults, which the address window prints; 22085
        // Hamburg is the line the German test looks for.
        client->setDefaultContact(contact);
        MOAddress *address = client->addNewAddress();
        address->setRecipient(QStringLiteral("Fernwood Bakery GmbH"));
        address->setStreetNr(QStringLiteral("Mühlenweg 7"));
        address->setZip(QStringLiteral("22085"));
        address->setCity(QStringLiteral("Hamburg"));
        client->setDefaultAddress(address);

        INEntryController entries(*context);
        // Looked up by the name the default content gives the built-in type.
        invoice = entries.createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        entries.assignClient(client, invoice);
        // Figures chosen for easy totals: 8 × 95 = 760 and 12 × 80 = 960, so 1,720.00 net.
        const struct
        {
            const char *title;
            const char *quantity;
            const char *price;
        } lines[] = { { "Discovery workshop", "8", "95" }, { "Wireframes", "12", "80" } };
        INEntryLineItemController lineItems(*context);
        for (const auto &l : lines) {
            // Passing the current line count as the position appends, so the first line goes to 0
            // and the second to 1, keeping the order of the array.
            MOLineItem *line = lineItems.insertDefaultLineItemWithType(
                MOLineItem::kItem, invoice->lineItems().size(), invoice);
            line->setTitle(QString::fromLatin1(l.title));
            line->setQuantity1(dec(l.quantity));
            line->setPrice(dec(l.price));
        }
        // One date serves as the entry date, the sent date and the last argument to finalizeEntry;
        // the German test expects it printed as 14.03.2024.
        const QDateTime sent(QDate(2024, 3, 14), QTime(0, 0));
        INEntryFinalizeController finalizer(*context);
        Error error;
        // The prognosis must be CanFinalize before finalizeEntry is called; otherwise the error
        // tells why and setup stops.
        ASSERT_EQ(finalizer.prognoseFinalizeEntry(invoice, INEntryFinalizeController::Inventory::Check, &error),
                  INEntryFinalizeController::CanFinalize)
            << error.toString().toStdString();
        // Finalised with KeepNumber; the first test then expects the invoice number 0001.
        finalizer.finalizeEntry(invoice, sent, sent, {}, INEntryFinalizeController::Inventory::Check,
                                INEntryFinalizeController::Numbering::KeepNumber, sent);

        // A part payment of 500 dated 20.03.2024 leaves 2,046.80 − 500 = 1,546.80 open, the amount
        // that is printed and put into the QR code.
        auto *paid = insert<MOPayment>();
        paid->setAmount(dec("500"));
        paid->setPaymentDate(QDateTime(QDate(2024, 3, 20), QTime(0, 0)));
        invoice->addToPayments(paid);
    }

    // Passes a fixed date-time, 21.03.2024 09:00, one day after the payment; the layout-loop tests
    // leave that argument out.
    QByteArray render()
    {
        Error error;
        const QByteArray pdf = MOEntryLayout::PDFDocumentUsingLayout(*invoice, nullptr, &error,
                                                                     QDateTime(QDate(2024, 3, 21), QTime(9, 0)));
        // EXPECT rather than ASSERT hands the empty array back to the caller, whose own checks
        // then fail as well.
        EXPECT_FALSE(pdf.isEmpty()) << error.toString().toStdString();
        return pdf;
    }

    std::unique_ptr<ManagedObjectContext> context;
    // Set by createInvoice and used by every test; the object belongs to the context.
    MOEntry *invoice = nullptr;

private:
    // Removed with its package when the fixture is destroyed.
    QTemporaryDir m_dir;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
};

} // namespace

TEST_F(DefaultLayoutInvoiceTest, Rendered_ReadsBackWithItsFiguresAndPaymentCode)
{
    // 8 × 95 + 12 × 80 = 1,720.00 net; 19 % VAT 326.80; 2,046.80 gross; 500 paid; 1,546.80 open.
    ASSERT_EQ(invoice->gross(), dec("2046.80"));
    // The first client and the first invoice of a new database are numbered 1.
    ASSERT_EQ(invoice->client()->nr(), QStringLiteral("0001"));
    ASSERT_EQ(invoice->nr(), QStringLiteral("0001"));
    // The gross and both numbers are checked before rendering, so a wrong figure in the model
    // fails here rather than as a missing string in the PDF.
    const QByteArray pdf = render();
    EXPECT_TRUE(qpdfCheckPasses(pdf));

    // simplified collapses whitespace runs and line breaks into single spaces, so phrases that
    // pdftotext splits across lines still match.
    const QString text = textOf(pdf).simplified();
    for (const char *expected :
         { "Invoice 0001", "Fernwood Bakery GmbH", "Mühlenweg 7", "Harbour Lane Studio",
           "Discovery workshop", "1.720,00", "326,80", "2.046,80", "Payment of 20.03.2024 -500,00", "1.546,80" }) {
        // German formats are expected: dots group thousands and a comma marks decimals; the
        // payment line shows its date and a negative amount.
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    }
    // Catches any error text a layout prints in place of a value, in any letter case.
    EXPECT_FALSE(text.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << text.toStdString();

    // The code asks for the open balance the page prints, to the firm's account.
    EXPECT_EQ(decodedQRCodesOfFirstPage(pdf),
              QStringLiteral("bank://singlepaymentsepa?name=Harbour%20Lane%20Studio&iban=DE02120300000000202051"
                             "&bic=BYLADEM1001&amount=1546%2C8&currency=EUR&reason1=0001&reason2="));
}

TEST_F(DefaultLayoutInvoiceTest, WithoutBankAccount_NoPaymentCode)
{
    // Clearing both bank parameters to a null value must still leave a valid page that prints the
    // open balance, but with no QR code found on the first page.
    ContextParameters::setParameterObjectValue(*context, QVariant(), QStringLiteral("INBankIBAN"));
    ContextParameters::setParameterObjectValue(*context, QVariant(), QStringLiteral("INBankBIC"));
    const QByteArray pdf = render();
    EXPECT_TRUE(qpdfCheckPasses(pdf));
    EXPECT_TRUE(textOf(pdf).contains(QStringLiteral("1.546,80")));
    EXPECT_TRUE(decodedQRCodesOfFirstPage(pdf).isEmpty());
}

namespace {

// The amount printed on the line that starts with `label` (pdftotext keeps a row on one line).
QString amountOnLine(const QString &text, const QString &label)
{
    // Anchored at a line start, the pattern takes the rest of the line after the label and its
    // spaces, trimmed; for "  Net total   450,00 €" it returns "450,00 €". Because of the anchor
    // and the case, "Total" does not match the "Net total" line. The first matching line wins; no
    // match gives an empty string.
    const QRegularExpression line(QStringLiteral("^\\s*%1\\s+(\\S.*?)\\s*$").arg(QRegularExpression::escape(label)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

TEST_F(DefaultLayoutInvoiceTest, EveryShippedDocumentLayout_PrintsTheGrandTotalOfADraftWithoutPayments)
{
    // A draft as a user starts one: no client, no payment, not finalised.
    INEntryController entries(*context);
    // A draft made apart from the fixture's invoice, so each layout prints a document with no
    // client and no payments.
    MOEntry *draft = entries.createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    INEntryLineItemController lineItems(*context);
    MOLineItem *line = lineItems.insertDefaultLineItemWithType(MOLineItem::kItem, 0, draft);
    line->setTitle(QStringLiteral("Consulting"));
    line->setQuantity1(dec("3"));
    line->setPrice(dec("150"));
    // 450.00 net, 19 % VAT 85.50: 535.50 in all.
    ASSERT_EQ(draft->gross(), dec("535.50"));

    QStringList rendered;
    // Every Layout in the store is fetched and cast to MOLayout; only the six names below are
    // rendered.
    for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QStringLiteral("Layout")))) {
        auto *layout = static_cast<MOLayout *>(object);
        if (!QStringList { "Default", "Butterfly", "Colorful", "Crocs", "Leaf", "Office" }.contains(layout->name()))
            continue;
        // The same draft is switched to each layout in turn.
        draft->setLayout(layout);
        Error error;
        const QByteArray pdf = MOEntryLayout::PDFDocumentUsingLayout(*draft, nullptr, &error);
        ASSERT_FALSE(pdf.isEmpty()) << layout->name().toStdString() << ": " << error.toString().toStdString();
        const QString text = textOf(pdf);
        EXPECT_EQ(amountOnLine(text, QStringLiteral("Net total")), QStringLiteral("450,00 €")) << layout->name().toStdString() << "\n" << text.toStdString();
        EXPECT_EQ(amountOnLine(text, QStringLiteral("Total")), QStringLiteral("535,50 €")) << layout->name().toStdString() << "\n" << text.toStdString();
        rendered << layout->name();
    }
    // Counting the rendered names confirms that all six layouts exist in the default content; a
    // missing one would otherwise just be skipped by the name filter.
    EXPECT_EQ(rendered.size(), 6) << rendered.join(QStringLiteral(", ")).toStdString();
}

// A database made for Germany prints as a German business expects: the address with the postcode before
// the city, the tax by its name and rate once, and dates in German.
TEST_F(DefaultLayoutInvoiceTest, AGermanDatabase_PrintsGermanAddressTaxRowAndDates)
{
    const QString text = textOf(render());
    const QString flat = text.simplified();
    // The line of the address window starts with the postcode.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^\\s*22085 Hamburg(\\s|$)"), QRegularExpression::MultilineOption)))
        << text.toStdString();
    // The tax row gives the tax name, its rate and the net it applies to.
    EXPECT_TRUE(flat.contains(QStringLiteral("VAT 19 % of 1.720,00"))) << flat.toStdString();
    // The rate must not appear twice in a row.
    EXPECT_FALSE(flat.contains(QStringLiteral("19% 19"))) << flat.toStdString();
    // The sent date in German day.month.year form.
    EXPECT_TRUE(flat.contains(QStringLiteral("14.03.2024"))) << flat.toStdString();
}

namespace {

// The height of each word pdftotext finds, by its text (the last one of a text wins).
QHash<QString, double> wordHeights(const QByteArray &pdf)
{
    // With -bbox, pdftotext writes each word with its box, and "-" sends that to standard output,
    // which runTool returns.
    const QString boxes = runTool(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), QStringLiteral("IN"), QStringLiteral("-") }, pdf).output;
    // Captures the four coordinates and the word text; it is static, so the pattern is built once.
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([-\\d.]+)\" yMin=\"([-\\d.]+)\" xMax=\"([-\\d.]+)\" yMax=\"([-\\d.]+)\">([^<]*)</word>"));
    QHash<QString, double> heights;
    for (auto match = word.globalMatch(boxes); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // The height is yMax − yMin, e.g. 710.5 − 700.2 = 10.3; insert replaces an earlier entry,
        // so the last word with that text wins.
        heights.insert(found.captured(5), found.captured(4).toDouble() - found.captured(2).toDouble());
    }
    return heights;
}

} // namespace

// Nine-digit totals fit the totals column of every shipped document layout at the size of their labels,
// not shrunk.
TEST_F(DefaultLayoutInvoiceTest, NineDigitTotals_PrintAtFullSizeInEveryShippedLayout)
{
    INEntryController entries(*context);
    MOEntry *draft = entries.createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    MOLineItem *line = INEntryLineItemController(*context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, draft);
    line->setTitle(QStringLiteral("Harbour crane"));
    line->setQuantity1(dec("1"));
    line->setPrice(dec("123456789"));
    // 123,456,789 plus 19 % tax of 23,456,789.91 gives 146,913,578.91: nine digits before the
    // decimal comma.
    ASSERT_EQ(draft->gross(), dec("146913578.91"));
    int rendered = 0;
    for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QStringLiteral("Layout")))) {
        auto *layout = static_cast<MOLayout *>(object);
        if (!QStringList { "Default", "Butterfly", "Colorful", "Crocs", "Leaf", "Office" }.contains(layout->name()))
            continue;
        // Tags every failure below with the layout's name.
        SCOPED_TRACE(layout->name().toStdString());
        draft->setLayout(layout);
        Error error;
        const QByteArray pdf = MOEntryLayout::PDFDocumentUsingLayout(*draft, nullptr, &error);
        ASSERT_FALSE(pdf.isEmpty()) << error.toString().toStdString();
        const QHash<QString, double> heights = wordHeights(pdf);
        // Each amount is found as a single word, since German grouping has no spaces inside the
        // number.
        ASSERT_TRUE(heights.contains(QStringLiteral("146.913.578,91"))) << textOf(pdf).toStdString();
        ASSERT_TRUE(heights.contains(QStringLiteral("123.456.789,00")));
        // The grand total stands as large as "Total" beside it, the net as large as "Net".
        EXPECT_NEAR(heights.value(QStringLiteral("146.913.578,91")), heights.value(QStringLiteral("Total")), 0.5);
        EXPECT_NEAR(heights.value(QStringLiteral("123.456.789,00")), heights.value(QStringLiteral("Net")), 0.5);
        ++rendered;
    }
    EXPECT_EQ(rendered, 6);
}
