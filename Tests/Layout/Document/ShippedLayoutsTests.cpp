/*
 * Checks every layout package shipped as a Qt resource, driven by the shippedLayouts table. Each
 * package must read with its scope and Info.plist metadata. Every placeholder must be offered by
 * the placeholder catalogue for its scope. Each package must render its sample data to a PDF that
 * passes the PDF check and holds the expected texts, and nine-digit amounts must stay on one line
 * in several locales. The ILLayoutSource tests build layouts from JSON source. They check error
 * reasons, placeholder options, inheritance through "extends", vanishing empty values and a
 * payment code graphic that survives a package round trip. keepPreview writes rendered PDFs to a
 * folder only when the environment asks for it.
 */
#include "Layout/Document/ILLayout.h"
#include "Layout/Document/ILLayoutSource.h"
#include "Layout/Graphics/INBezahlCodeGraphic.h"
#include "Layout/Placeholders/ILPlaceholderCatalog.h"
#include "Layout/Placeholders/ILPlaceholderResolver.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Layout/Resolution/ILLayoutResolver.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Text/TextLayout.h"

#include "Layout/LayoutTestSupport.h"
#include "Layout/ShippedLayoutSamples.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace LayoutTestSupport;

namespace {

// One row per shipped package. name is both the resource file's base name and Info.plist's Name.
// scope is the expected layout scope, fill puts sample values and rows into a data source, and
// expectedTexts are strings the rendered PDF text must contain.
struct Shipped
{
    const char *name;
    const char *scope;
    std::function<void(ILDataSource &)> fill;
    QStringList expectedTexts;
};

const std::vector<Shipped> &shippedLayouts()
{
    // A function-local static, built once on first use and shared by every test. The Reminder row
    // passes extra arguments to fillInvoice; the report rows use their own fill functions.
    static const std::vector<Shipped> layouts = {
        { "Default",
          "Entry",
          [](ILDataSource &s) { ShippedLayoutSamples::fillInvoice(s); },
          { "Invoice 2024-0117", "Fernwood Bakery Ltd", "Discovery workshop", "£608.00", "£2,762.48", "£1,762.48",
            "Total due", "Page 2 of 2", "Harbour Lane Studio" } },
        { "Butterfly",
          "Entry",
          [](ILDataSource &s) { ShippedLayoutSamples::fillInvoice(s); },
          { "Invoice 2024-0117", "£1,762.48" } },
        { "Colorful",
          "Entry",
          [](ILDataSource &s) { ShippedLayoutSamples::fillInvoice(s); },
          { "Invoice 2024-0117", "£1,762.48" } },
        { "Crocs",
          "Entry",
          [](ILDataSource &s) { ShippedLayoutSamples::fillInvoice(s); },
          { "Invoice 2024-0117", "£1,762.48" } },
        { "Leaf",
          "Entry",
          [](ILDataSource &s) { ShippedLayoutSamples::fillInvoice(s); },
          { "Invoice 2024-0117", "£1,762.48" } },
        { "Office",
          "Entry",
          [](ILDataSource &s) { ShippedLayoutSamples::fillInvoice(s); },
          { "Invoice 2024-0117", "£1,762.48" } },
        { "Reminder",
          "Attachment",
          [](ILDataSource &s) { ShippedLayoutSamples::fillInvoice(s, 4, "Reminder"); },
          { "Payment reminder", "2024-0098", "Still open", "£1,762.48", "Please pay the open amount by" } },
        { "AccountStatement",
          "StatementReport",
          ShippedLayoutSamples::fillStatement,
          { "Account statement", "Fernwood Bakery Ltd", "Totals in GBP", "Totals in EUR", "£700.00", "700,00 €" } },
        { "PaymentReport",
          "PaymentsReport",
          ShippedLayoutSamples::fillPaymentsReport,
          { "Payments in March", "Bank transfer (2)", "2 payments in GBP", "£1,750.75" } },
        { "DocumentReport",
          "EntriesReport",
          ShippedLayoutSamples::fillDocumentsReport,
          { "Invoices in March", "2024-0105", "2 documents", "£4,200.00", "Tax Standard rate" } },
        { "ItemReport",
          "CatalogReport",
          ShippedLayoutSamples::fillCatalogReport,
          { "Catalogue", "Services (3)", "Style guide print", "3 items in GBP" } },
        { "ClientReport",
          "ClientReport",
          ShippedLayoutSamples::fillClientsReport,
          { "Clients with open balances", "K-1042", "Bath", "2 clients", "£2,841.00" } },
    };
    return layouts;
}

QString resourcePackage(const char *name)
{
    // For example, "Default" gives ":/Layouts/Default.alayout", a path inside the Qt resources.
    return QStringLiteral(":/Layouts/%1.alayout").arg(QLatin1String(name));
}

// Writes the rendering for a look when AMBREL_LAYOUT_PREVIEW_DIR names a folder.
void keepPreview(const char *name, const QByteArray &pdf)
{
    const QString folder = qEnvironmentVariable("AMBREL_LAYOUT_PREVIEW_DIR");
    if (folder.isEmpty())
        return;
    QFile file(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".pdf")));
    // If the file cannot be opened, nothing is written and the test goes on.
    if (file.open(QIODevice::WriteOnly))
        file.write(pdf);
}

// A fixed rendering date makes date-dependent output the same on every run.
const QDateTime kRenderingDate(QDate(2024, 3, 31), QTime(9, 0));

} // namespace

TEST(ShippedLayouts, EachPackage_HasItsScopeAndMetadata)
{
    for (const Shipped &shipped : shippedLayouts()) {
        // SCOPED_TRACE labels each failure with the package name. An ASSERT inside the loop still
        // ends the whole test at the first failing package.
        SCOPED_TRACE(shipped.name);
        Error error;
        const auto layout = ILLayout::readFromURL(resourcePackage(shipped.name), &error);
        ASSERT_TRUE(layout) << error.toString().toStdString();
        EXPECT_EQ(layout->scope(), QLatin1String(shipped.scope));
        EXPECT_FALSE(layout->pages().empty());
        const QVariantMap info
            = PropertyList::readFile(resourcePackage(shipped.name) + QStringLiteral("/Info.plist")).toMap();
        EXPECT_EQ(info.value(QStringLiteral("Scope")).toString(), QLatin1String(shipped.scope));
        EXPECT_EQ(info.value(QStringLiteral("Name")).toString(), QLatin1String(shipped.name));
        // Only the presence of LocalizableName is checked, not its value.
        EXPECT_FALSE(info.value(QStringLiteral("LocalizableName")).toString().isEmpty());
    }
}

TEST(ShippedLayouts, EveryPlaceholder_IsOfferedByTheCatalogueForItsScope)
{
    Error error;
    // The catalogue is built once with an empty argument and then used for every package.
    const auto catalog = ILPlaceholderCatalog::catalog({}, &error);
    ASSERT_TRUE(catalog) << error.toString().toStdString();
    for (const Shipped &shipped : shippedLayouts()) {
        const auto layout = ILLayout::readFromURL(resourcePackage(shipped.name));
        ASSERT_TRUE(layout);
        int checked = 0;
        // Walks root and every graphic below it, validating the placeholders in both the text and
        // the hyperlink. validatePlaceholders maps each placeholder position to whether the given
        // scopes offer it, and placeholderAt turns a failing position into its path for the
        // message.
        const auto check = [&](ILGraphic &root, const QSet<QString> &scopes) {
            root.enumerateGraphics([&](ILGraphic &graphic, const QList<int> &) {
                for (const AttributedString *text : { &graphic.attributedText(), &graphic.attributedHyperlink() }) {
                    const QHash<int, bool> valid = catalog->validatePlaceholders(*text, scopes);
                    for (auto it = valid.begin(); it != valid.end(); ++it) {
                        ++checked;
                        EXPECT_TRUE(it.value())
                            << shipped.name << ": "
                            << PlaceholderAttachments::placeholderAt(*text, it.key())->fullPath().toStdString()
                            << " is not offered in " << QStringList(scopes.values()).join(',').toStdString();
                    }
                }
                // Returning true keeps the walk going.
                return true;
            });
        };
        for (const auto &page : layout->pages())
            check(*page, { layout->scope() });
        for (const auto &row : layout->rows())
            check(*row, { row->scope(), layout->scope() });
        // More than ten checked placeholders shows that the walk actually reached the texts, so an
        // empty walk cannot pass silently.
        EXPECT_GT(checked, 10) << shipped.name;
    }
}

TEST(ShippedLayouts, EachRendersItsSampleToAValidPdfWithTheExpectedText)
{
    for (const Shipped &shipped : shippedLayouts()) {
        SCOPED_TRACE(shipped.name);
        const auto layout = ILLayout::readFromURL(resourcePackage(shipped.name));
        ASSERT_TRUE(layout);
        ILDataSource source;
        shipped.fill(source);
        const QByteArray pdf = layout->PDFDocumentWithDataSource(source, kRenderingDate);
        // The PDF is kept before the checks, so a failing rendering can still be inspected.
        keepPreview(shipped.name, pdf);
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_TRUE(qpdfCheckPasses(pdf));
        const QString text = textOf(pdf);
        // An error page would list errors instead of the document.
        EXPECT_FALSE(text.contains(QStringLiteral("cannot be resolved"))) << text.toStdString();
        // Each expected text must appear somewhere in the whole document's text.
        for (const QString &expected : shipped.expectedTexts)
            EXPECT_TRUE(text.contains(expected)) << "missing “" << expected.toStdString() << "” in\n"
                                                 << text.toStdString();
    }
}

TEST(ShippedLayouts, LongInvoice_ContinuesOnFollowUpPagesWithPageNumbers)
{
    const auto layout = ILLayout::readFromURL(resourcePackage("Default"));
    ASSERT_TRUE(layout);
    ILDataSource source;
    // Sixty items force the invoice table over at least three pages.
    ShippedLayoutSamples::fillInvoice(source, 60);
    const QByteArray pdf = layout->PDFDocumentWithDataSource(source, kRenderingDate);
    keepPreview("Default-long", pdf);
    const int pages = PdfEditing::pageCount(pdf, nullptr);
    ASSERT_GE(pages, 3);
    const QString text = textOf(pdf);
    // Both %1 markers get the page count; with 3 pages this is "Page 3 of 3", which only the last
    // page shows.
    EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %1").arg(pages)));
    EXPECT_TRUE(text.contains(QStringLiteral("Invoice 2024-0117 · "))) << "the follow-up heading";
    // Every table page has the column header, but a page that opens with a summary row.
    EXPECT_GE(text.count(QStringLiteral("DESCRIPTION")), pages - 1);
}

namespace {

// Every amount of a value replaced by `amount`.
QVariant withAmounts(const QVariant &value, const QVariant &amount)
{
    // Only values whose meta type is exactly Decimal are replaced; strings and numbers of other
    // types stay. Maps and lists are rebuilt recursively from copies. For example, a map holding a
    // Decimal "gross" and a string "nr" comes back with "gross" set to amount and "nr" unchanged.
    if (value.canConvert<Decimal>() && value.metaType() == QMetaType::fromType<Decimal>())
        return amount;
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = withAmounts(it.value(), amount);
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = withAmounts(item, amount);
        return list;
    }
    return value;
}

// Whether the text wraps at the width the graphic gives it: taller there than laid out on one line.
bool wraps(const ILGraphic &graphic)
{
    // The first height is measured at the width the graphic gives its text. The second uses
    // TextLayout::kContainerHeight as the width, which serves as the one-line reference.
    const double width = graphic.interiorBounds().width();
    return TextLayout::usedSize(graphic.attributedText(), width).height()
        > TextLayout::usedSize(graphic.attributedText(), TextLayout::kContainerHeight).height();
}

} // namespace

// The largest amounts a small business writes, 999,999,999.99 in any currency, stand on one line in
// every amount of every shipped layout, as they are and negated (payments, discounts).
TEST(ShippedLayouts, NineDigitAmounts_StayOnOneLineInEveryCurrency)
{
    // Each locale decides how the number is written, and each code names the currency of the
    // formatter.
    const struct
    {
        const char *locale;
        const char *code;
    } currencies[] = { { "en_GB", "GBP" }, { "de_DE", "EUR" }, { "de_CH", "CHF" }, { "en_US", "USD" },
                       { "fr_FR", "EUR" } };
    const QVariant amount = ShippedLayoutSamples::amount("999999999.99");
    for (const Shipped &shipped : shippedLayouts()) {
        const auto layout = ILLayout::readFromURL(resourcePackage(shipped.name));
        ASSERT_TRUE(layout);
        for (const auto &currency : currencies) {
            SCOPED_TRACE(std::string(shipped.name) + " in " + currency.code + " (" + currency.locale + ")");
            ILDataSource sample;
            // The sample is filled first and then copied into a second source, which gets the
            // formatter before any value is added. Rows get the formatter one by one.
            shipped.fill(sample);
            const auto formatter = ShippedLayoutSamples::currencyFormatter(currency.locale, currency.code);
            ILDataSource source;
            source.setNumberFormatter(formatter);
            for (auto it = sample.values().cbegin(); it != sample.values().cend(); ++it)
                source.addValue(withAmounts(it.value(), amount), it.key());
            for (const auto &row : sample.rows()) {
                source.addRowWithID(row->rowID(), withAmounts(row->objects(), amount).toMap(), row->type())
                    ->setNumberFormatter(formatter);
            }
            QList<Error> errors;
            // The layout is resolved rather than rendered, so the laid-out graphics and their
            // widths can be inspected.
            const auto pages = ILLayoutResolver::resolveUsingLayout(*layout, source, errors, kRenderingDate);
            // The message, and with it errors.first(), is evaluated only when the assertion fails,
            // so the list is never empty there.
            ASSERT_TRUE(errors.isEmpty()) << errors.first().localizedDescription().toStdString();
            // Sums of several such amounts (report totals) are larger than asked for and not checked.
            const QString number = DecimalFormatter(QLatin1String(currency.locale)).toString(amount.value<Decimal>());
            int amounts = 0;
            for (const auto &page : pages) {
                page->enumerateGraphics([&](ILGraphic &graphic, const QList<int> &) {
                    if (graphic.plainText().contains(number)) {
                        ++amounts;
                        EXPECT_FALSE(wraps(graphic)) << "“" << graphic.plainText().toStdString() << "” wraps in "
                                                     << graphic.width() << " points";
                    }
                    return true;
                });
            }
            // At least one amount must be found for each layout and currency; otherwise the check
            // would pass without testing anything.
            EXPECT_GT(amounts, 0);
            // Rendering the extra PDFs costs time, so it runs only when a preview folder is set.
            if (!qEnvironmentVariableIsEmpty("AMBREL_LAYOUT_PREVIEW_DIR"))
                keepPreview((std::string(shipped.name) + "-nine-digits-" + currency.code + "-" + currency.locale).c_str(),
                            layout->PDFDocumentWithDataSource(source, kRenderingDate));
        }
    }
}

// Each case pairs a damaged JSON source with a phrase that the error description must contain.
TEST(ILLayoutSource, DamagedSources_AreRefusedWithAReason)
{
    const struct
    {
        const char *json;
        const char *reason;
    } cases[] = {
        { "{", "not JSON" },
        { R"({"name": "A", "scope": "Entry", "pages": [{"graphics": [{"frame": [1, 2, 3]}]}]})", "four numbers" },
        { R"({"name": "A", "scope": "Entry", "pages": [{"graphics": [{"frame": [0, 0, 9, 9], "colour": "red"}]}]})",
          "unknown key" },
        { R"({"name": "A", "scope": "Entry", "pages": [{"graphics": [{"frame": [0, 0, 9, 9], "text": "{entry.nr|bold}"}]}]})",
          "option" },
        { R"({"name": "A", "scope": "Entry", "pages": [{"graphics": [{"frame": [0, 0, 9, 9], "text": "{entry.nr"}]}]})",
          "without its" },
        { R"({"name": "A", "scope": "Entry", "pages": [{"graphics": [{"frame": [0, 0, 9, 9], "color": "@none"}]}]})",
          "not defined" },
        { R"({"name": "A", "scope": "Entry", "extends": "Missing.json"})", "cannot be read" },
        { R"({"scope": "Entry"})", "needs a" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        Error error;
        EXPECT_FALSE(ILLayoutSource::layoutFromSource(
            c.json, [](const QString &) { return QByteArray(); }, nullptr, &error));
        EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(c.reason)))
            << error.localizedDescription().toStdString();
    }
}

TEST(ILLayoutSource, PlaceholderOptions_BecomePlaceholderFields)
{
    Error error;
    // Doubled braces give a literal "{x}", so the eight brace groups yield seven placeholders.
    // Options after '|' set the fields: amount and negate give a decimal value with display type 1
    // that is negated; number=0-3 gives scales 0 to 3; hideZero, date=long (date type 3), else
    // with its replacement text, dropBefore, and integer with a display format.
    const AttributedString text = ILLayoutSource::textFromSource(
        QStringLiteral(
            "{{x}} {entry.gross|amount|negate} {item.quantity|number=0-3|hideZero} {entry.dueDate|date=long} "
            "{client.nr|else=–} {me.city|dropBefore} {page.totalPages|integer|format=<t>of <value/></t>} {date}"),
        {}, &error);
    ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
    EXPECT_TRUE(text.string().startsWith(QStringLiteral("{x} ")));
    std::vector<std::shared_ptr<ILPlaceholder>> placeholders;
    PlaceholderAttachments::enumeratePlaceholders(
        text, [&](int, const std::shared_ptr<ILPlaceholder> &p, bool &) { placeholders.push_back(p); });
    ASSERT_EQ(placeholders.size(), 7u);
    EXPECT_EQ(placeholders[0]->fullPath(), QStringLiteral("entry.gross"));
    EXPECT_EQ(placeholders[0]->valueType(), ILPlaceholder::DecimalValue);
    EXPECT_EQ(placeholders[0]->decimalDisplayType(), 1);
    EXPECT_TRUE(placeholders[0]->negateValue());
    EXPECT_EQ(placeholders[1]->decimalMinScale(), 0);
    EXPECT_EQ(placeholders[1]->decimalMaxScale(), 3);
    EXPECT_TRUE(placeholders[1]->hideIfZero());
    EXPECT_EQ(placeholders[2]->dateType(), 3);
    EXPECT_EQ(placeholders[3]->emptyValueBehavior(), ILPlaceholder::ShowPlaceholder);
    EXPECT_EQ(placeholders[3]->placeholder(), QStringLiteral("–"));
    EXPECT_EQ(placeholders[4]->emptyValueBehavior(), ILPlaceholder::VanishWithPrecedingCharacter);
    EXPECT_EQ(placeholders[5]->valueType(), ILPlaceholder::NumberValue);
    EXPECT_EQ(placeholders[5]->displayFormat(), QStringLiteral("<t>of <value/></t>"));
    EXPECT_EQ(placeholders[6]->fullPath(), QStringLiteral("date"));
}

TEST(ILLayoutSource, ExtendingSource_TakesStylesPagesAndReplacesRowsByID)
{
    const QByteArray base = R"({"name": "Base", "scope": "Entry", "styles": {"accent": "#ff0000"},
        "pages": [{"table": [50, 300, 400, 400], "graphics": [{"frame": [50, 50, 200, 20], "text": "Base", "color": "@accent"}]}],
        "rows": [{"id": "Header", "height": 20}, {"id": "Item", "height": 30}]})";
    // The variant takes the base's page and table. Its accent style replaces the base's, and it
    // adds a blue band to page 0. It replaces the Item row by ID and appends Total.
    const QByteArray variant = R"({"extends": "Base.json", "name": "Variant", "styles": {"accent": "#00ff00"},
        "pageGraphics": {"0": [{"kind": "box", "frame": [0, 0, 595, 40], "fill": "#0000ff"}]},
        "rows": [{"id": "Item", "height": 44}, {"id": "Total", "height": 25}]})";
    ILLayoutSource::Metadata metadata;
    Error error;
    const auto layout = ILLayoutSource::layoutFromSource(
        variant, [&](const QString &name) { return name == QLatin1String("Base.json") ? base : QByteArray(); },
        &metadata, &error);
    ASSERT_TRUE(layout) << error.toString().toStdString();
    EXPECT_EQ(metadata.name, QStringLiteral("Variant"));
    EXPECT_EQ(metadata.scope, QStringLiteral("Entry"));
    ASSERT_EQ(layout->pages().size(), 1u);
    const auto &graphics = layout->pages()[0]->graphics();
    // The added band comes first and so lies behind the base's text and table.
    ASSERT_EQ(graphics.size(), 3u); // the band behind, the text, the table
    EXPECT_EQ(graphics[0]->solidColor(), QColor(0, 0, 255));
    // The base's text refers to "@accent" and is drawn in the variant's green, so styles are
    // looked up after the two sources are merged.
    EXPECT_EQ(graphics[1]->textColor(), QColor(0, 255, 0));
    ASSERT_EQ(layout->rows().size(), 3u);
    EXPECT_EQ(layout->rows()[1]->rowID(), QStringLiteral("Item"));
    // Item keeps its place between Header and Total but takes the variant's height of 44.
    EXPECT_EQ(layout->rows()[1]->height(), 44);
    EXPECT_EQ(layout->rows()[2]->scope(), QStringLiteral("Entry.Total"));
    // The rows take their width of 400 from the base page's table frame.
    EXPECT_EQ(layout->rows()[0]->width(), 400);
}

TEST(ILLayoutSource, EmptyTextValue_VanishesWithTheSeparatorBeforeItLikeNoValue)
{
    ILPlaceholderResolver resolver;
    // desc holds a null string and note an empty one; the test expects both to behave like a
    // missing value.
    resolver.addValues({ { QStringLiteral("item"),
                           QVariantMap { { QStringLiteral("title"), QStringLiteral("T") },
                                         { QStringLiteral("desc"), QString() },
                                         { QStringLiteral("note"), QStringLiteral("") } } } });
    const AttributedString text = ILLayoutSource::textFromSource(
        QStringLiteral("{item.title}\n{item.desc|dropBefore}\n{item.note|dropBefore}|{item.note|else=–}"), {});
    // Traced step by step: "T" stays, and each dropBefore placeholder vanishes together with the
    // newline before it. The "|" stays, and the else option shows "–" for the empty note, which
    // gives "T|–".
    EXPECT_EQ(resolver.resolveAttributedString(text).string(), QStringLiteral("T|–"));
}

TEST(ILLayoutSource, PaymentCode_BecomesAPaymentCodeGraphicThatSurvivesThePackage)
{
    const QByteArray source = R"({"name": "Pay", "scope": "Entry",
        "pages": [{"graphics": [{"kind": "paymentCode", "frame": [400, 700, 80, 80], "linkType": 6,
                                 "accountOwner": "Studio", "IBAN": "DE02120300000000202051", "purpose1": "<t>Paid</t>"}]}]})";
    ILLayoutSource::Metadata metadata;
    Error error;
    // An empty loader is enough here because the source has no "extends".
    const auto layout = ILLayoutSource::layoutFromSource(source, {}, &metadata, &error);
    ASSERT_TRUE(layout) << error.toString().toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pay.alayout"));
    ASSERT_TRUE(layout->writeToURL(path));
    const auto read = ILLayout::readFromURL(path);
    ASSERT_TRUE(read);
    // The graphic's kind "paymentCode" becomes an INBezahlCodeGraphic that is still one after
    // being written and read.
    const auto code = std::dynamic_pointer_cast<INBezahlCodeGraphic>(read->pages()[0]->graphics().front());
    ASSERT_TRUE(code);
    EXPECT_EQ(code->bounds(), QRectF(400, 700, 80, 80));
    EXPECT_EQ(code->linkType(), 6);
    EXPECT_EQ(code->accountOwner(), QStringLiteral("Studio"));
    EXPECT_EQ(code->IBAN(), QStringLiteral("DE02120300000000202051"));
    // BIC is absent from the source and reads back empty.
    EXPECT_TRUE(code->BIC().isEmpty());
    EXPECT_EQ(code->purpose1(), QStringLiteral("<t>Paid</t>"));
    // The graphic takes its scope from the layout's scope.
    EXPECT_EQ(code->scope(), QStringLiteral("Entry"));
}
