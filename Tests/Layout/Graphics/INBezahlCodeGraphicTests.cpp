/*
 * Tests how payment links are built, how a bank-code graphic turns invoice values into such a
 * link, and how text becomes a QR symbol and image. BezahlCodeLinkCreator builds a link from a
 * Payment and checks a parameter string against a link kind. INBezahlCodeGraphic resolves its own
 * fields, its purposes and the invoice values through an ILPlaceholderResolver into that link.
 * QREncoder turns a string into a symbol and a scaled image. The last tests render a whole page to
 * PDF, or resolve it, and read the QR symbol back with zbarimg.
 */
#include "Layout/DataSources/ILDataSource.h"
#include "Layout/Graphics/BezahlCodeLinkCreator.h"
#include "Layout/Graphics/INBezahlCodeGraphic.h"
#include "Layout/Graphics/QREncoder.h"
#include "Layout/Placeholders/ILPlaceholderResolver.h"
#include "Layout/Resolution/ILLayoutResolver.h"
#include "Platform/Foundation/Decimal.h"

#include "Layout/LayoutTestSupport.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace LayoutTestSupport;

namespace {

QVariant amount(const char *text)
{
    // Parses the text as a Decimal, so "1234.56" keeps its exact digits, and wraps it in a
    // QVariant, the form in which these tests hand amounts to the resolver.
    return QVariant::fromValue(Decimal::fromString(QString::fromLatin1(text)));
}

// The values of a rendered invoice: number 2024-7, EUR, open balance and requested charge as given.
QVariantMap invoice(const char *openBalance, const char *requested)
{
    QVariantMap entry { { QStringLiteral("nr"), QStringLiteral("2024-7") },
                        { QStringLiteral("currency"),
                          QVariantMap { { QStringLiteral("code"), QStringLiteral("EUR") } } } };
    // A null pointer leaves the key out entirely rather than storing zero, so the cases can model
    // an invoice with no requested charge or no open balance.
    if (requested)
        entry.insert(QStringLiteral("requestedCharge"), amount(requested));
    QVariantMap values { { QStringLiteral("entry"), entry } };
    if (openBalance)
        values.insert(QStringLiteral("filteredOpenBalance"), amount(openBalance));
    return values;
}

std::shared_ptr<INBezahlCodeGraphic> code()
{
    // A graphic in scope Entry with a classic account (owner, account number, bank code) and no
    // link type set. The expected links show it produces the single-payment form. The owner holds
    // non-ASCII letters and an ampersand, so escaping is exercised.
    auto graphic = INBezahlCodeGraphic::makeWithScope(QStringLiteral("Entry"));
    graphic->setBounds(QRectF(0, 0, 120, 120));
    graphic->setAccountOwner(QStringLiteral("Müller & Söhne"));
    graphic->setAccountNr(QStringLiteral("1234567"));
    graphic->setBankCode(QStringLiteral("10020030"));
    return graphic;
}

QString linkFor(INBezahlCodeGraphic &graphic, const QVariantMap &values)
{
    // A fresh resolver on each call, so values from an earlier case cannot leak into the next one.
    ILPlaceholderResolver resolver;
    resolver.addValues(values);
    return graphic.linkForResolver(resolver);
}

// Decodes every QR symbol in a PNG with zbarimg; the decoded texts.
QString decodeQR(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    // The image is written as PNG into memory. runTool hands those bytes to zbarimg under the
    // given file name, --raw prints only the decoded data, and trimmed drops the trailing newline.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return runTool(QStringLiteral("zbarimg"),
                   { QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("IN") }, png,
                   QStringLiteral("code.png"))
        .output.trimmed();
}

} // namespace

TEST(BezahlCodeLinkCreator, Links_FollowTheirKind)
{
    using P = BezahlCodeLinkCreator::Payment;
    struct Case
    {
        const char *name;
        P payment;
        std::optional<QString> link;
    };
    // Every case starts as a copy of this payment and changes one or two fields.
    const P base = [] {
        P p;
        p.name = QStringLiteral("A");
        p.accountNumber = QStringLiteral("1");
        p.bankCode = QStringLiteral("2");
        // The second reason is empty on purpose: the "single" case shows that an empty reason
        // still appears as "reason2=" with no value.
        p.reasons = { QStringLiteral("R 1"), QString() };
        // A decimal comma in the amount; it is percent-encoded as %2C in every expected link.
        p.amount = QStringLiteral("80,5");
        p.currencyCode = QStringLiteral("EUR");
        return p;
    }();
    // A missing name or amount still gives the bare scheme prefix, while a missing bank code, SEPA
    // without BIC, or periodic without unit give no link at all (nullopt).
    const std::vector<Case> cases = {
        { "single", base,
          QStringLiteral(
              "bank://singlepayment?name=A&account=1&bnc=2&amount=80%2C5&currency=EUR&reason1=R%201&reason2=") },
        { "no name",
          [&] {
              P p = base;
              p.name.clear();
              return p;
          }(),
          QStringLiteral("bank://") },
        { "no amount",
          [&] {
              P p = base;
              p.amount.clear();
              return p;
          }(),
          QStringLiteral("bank://") },
        { "no bank code",
          [&] {
              P p = base;
              p.bankCode.clear();
              return p;
          }(),
          std::nullopt },
        { "sepa without bic",
          [&] {
              P p = base;
              // Type 6 gives the singlepaymentsepa form. Here the IBAN is set but the BIC is not,
              // and that alone is enough for nullopt.
              p.type = 6;
              p.IBAN = QStringLiteral("DE1");
              return p;
          }(),
          std::nullopt },
        { "sepa",
          [&] {
              P p = base;
              p.type = 6;
              p.accountNumber.clear();
              p.bankCode.clear();
              p.IBAN = QStringLiteral("DE1");
              p.BIC = QStringLiteral("B");
              p.SEPAReference = QStringLiteral("S");
              // With no reasons, no reason parameters appear, and the SEPA reference is emitted as
              // "separeference".
              p.reasons = {};
              return p;
          }(),
          QStringLiteral("bank://singlepaymentsepa?name=A&iban=DE1&bic=B&amount=80%2C5&currency=EUR&separeference=S") },
        { "contact v2 with account only",
          [&] {
              P p = base;
              // Type 5 gives contact_v2. Without an amount or reasons, only the name, account, bnc
              // and currency remain.
              p.type = 5;
              p.amount.clear();
              p.reasons = {};
              return p;
          }(),
          QStringLiteral("bank://contact_v2?name=A&account=1&bnc=2&currency=EUR") },
        { "periodic without unit",
          [&] {
              P p = base;
              p.type = 2;
              return p;
          }(),
          std::nullopt },
        { "escapes every reserved character",
          [&] {
              P p = base;
              // Each reserved character is percent-encoded, and é becomes its two UTF-8 bytes,
              // %C3%A9.
              p.name = QStringLiteral("a&b=c+d/é#");
              p.reasons = {};
              return p;
          }(),
          QStringLiteral(
              "bank://singlepayment?name=a%26b%3Dc%2Bd%2F%C3%A9%23&account=1&bnc=2&amount=80%2C5&currency=EUR") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BezahlCodeLinkCreator::CreateBezahlCode(c.payment), c.link);
    }
    // Reasons "0" to "14". "&reason14=13" shows that numbering starts at reason1 for the first
    // entry, and the absence of reason15 shows that the fifteenth reason is dropped.
    QStringList fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen.append(QString::number(i));
    P many = base;
    many.reasons = fifteen;
    EXPECT_TRUE(BezahlCodeLinkCreator::CreateBezahlCode(many)->contains(QStringLiteral("&reason14=13")));
    EXPECT_FALSE(BezahlCodeLinkCreator::CreateBezahlCode(many)->contains(QStringLiteral("&reason15")));
}

TEST(BezahlCodeLinkCreator, CheckLink_NeedsTheParametersOfItsKind)
{
    // The check takes only the parameter part, with no scheme. For kind 1, removing bnc or
    // emptying name makes it fail.
    EXPECT_TRUE(BezahlCodeLinkCreator::CheckBezahlCodeLink(QStringLiteral("name=A&account=1&bnc=2&amount=3"), 1));
    EXPECT_FALSE(BezahlCodeLinkCreator::CheckBezahlCodeLink(QStringLiteral("name=A&account=1&amount=3"), 1));
    EXPECT_FALSE(BezahlCodeLinkCreator::CheckBezahlCodeLink(QStringLiteral("name=&account=1&bnc=2&amount=3"), 1));
    // Kind 5 accepts upper-case keys, while kind 6 rejects name, iban and bic with no further
    // parameters.
    EXPECT_TRUE(BezahlCodeLinkCreator::CheckBezahlCodeLink(QStringLiteral("NAME=A&IBAN=x&BIC=y"), 5));
    EXPECT_FALSE(BezahlCodeLinkCreator::CheckBezahlCodeLink(QStringLiteral("name=A&iban=x&bic=y"), 6));
    // Kind 2 needs periodictimeunit on top of the kind-1 parameters, as the next check shows.
    EXPECT_FALSE(BezahlCodeLinkCreator::CheckBezahlCodeLink(QStringLiteral("name=A&account=1&bnc=2&amount=3"), 2));
    EXPECT_TRUE(BezahlCodeLinkCreator::CheckBezahlCodeLink(
        QStringLiteral("name=A&account=1&bnc=2&amount=3&periodictimeunit=M"), 2));
    EXPECT_FALSE(BezahlCodeLinkCreator::CheckBezahlCodeLink(QStringLiteral("name=A&account=1&bnc=2"), 7));
}

TEST(INBezahlCodeGraphic, Amount_IsTheSmallerOfPrintedOpenBalanceAndRequestedCharge)
{
    auto graphic = code();
    struct Case
    {
        const char *open;
        const char *requested;
        const char *amountText; // null: no code
    };
    // Each row lists open balance, requested charge and expected amount text. "1234.5" is written
    // as "1234,5". Zero or negative on either side gives no code, and so does a missing open
    // balance with no requested charge.
    for (const Case &c : std::initializer_list<Case> { { "80", "100", "80" },
                                                       { "120", "100", "100" },
                                                       { "1234.5", nullptr, "1234,5" },
                                                       { "0", "100", nullptr },
                                                       { "-5", "100", nullptr },
                                                       { "50", "0", nullptr },
                                                       { nullptr, nullptr, nullptr } }) {
        SCOPED_TRACE(c.open ? c.open : "none");
        const QString link = linkFor(*graphic, invoice(c.open, c.requested));
        // A case with no amount expects a null link, not just an empty one.
        if (!c.amountText) {
            EXPECT_TRUE(link.isNull()) << link.toStdString();
            continue;
        }
        // The expectation is built by percent-encoding the amount text in the same way as the link
        // does, e.g. "1234,5" becomes "1234%2C5".
        EXPECT_TRUE(link.contains(QStringLiteral("&amount=")
                                  + QString::fromLatin1(QUrl::toPercentEncoding(QLatin1String(c.amountText)))))
            << link.toStdString();
    }
}

TEST(INBezahlCodeGraphic, PurposesAndPayee_AreResolvedEscapedOrLeaveTheCodeOut)
{
    auto graphic = code();
    const QString link = linkFor(*graphic, invoice("80", nullptr));
    // Spaces become %20 and umlauts their UTF-8 bytes in the payee name.
    EXPECT_TRUE(link.startsWith(
        QStringLiteral("bank://singlepayment?name=M%C3%BCller%20%26%20S%C3%B6hne&account=1234567&bnc=10020030")))
        << link.toStdString();
    // Without purposes the document number is the first reason, and the second is present and empty.
    EXPECT_TRUE(link.endsWith(QStringLiteral("&currency=EUR&reason1=2024-7&reason2="))) << link.toStdString();

    // Purposes are templates: the entry.nr element is resolved from the invoice values.
    graphic->setPurpose1(QStringLiteral("<t>Invoice <entry.nr>value</entry.nr></t>"));
    graphic->setPurpose2(QStringLiteral("<t>Thank you</t>"));
    const QString withPurposes = linkFor(*graphic, invoice("80", nullptr));
    EXPECT_TRUE(withPurposes.contains(QStringLiteral("&reason2=Thank%20you"))) << withPurposes.toStdString();

    // With no account owner, the graphic yields a null link even though every other value is
    // present.
    graphic->setAccountOwner(QString());
    EXPECT_TRUE(linkFor(*graphic, invoice("80", nullptr)).isNull());
}

TEST(INBezahlCodeGraphic, EmptyFields_TakeTheRenderingsBankAccount)
{
    auto graphic = INBezahlCodeGraphic::makeWithScope(QStringLiteral("Entry"));
    // Type 6 needs IBAN and BIC. The graphic holds neither, so at first no code can be made.
    graphic->setLinkType(6);
    const QVariantMap payee { { QStringLiteral("accountOwner"), QStringLiteral("Studio") },
                              { QStringLiteral("IBAN"), QStringLiteral("DE02120300000000202051") },
                              { QStringLiteral("BIC"), QStringLiteral("BYLADEM1001") } };
    QVariantMap values = invoice("80", nullptr);
    // No account anywhere: no code.
    EXPECT_TRUE(linkFor(*graphic, values).isNull());

    // The payee map supplies owner, IBAN and BIC. The expected link takes all three from it, with
    // amount 80 and the document number as first reason.
    values.insert(QStringLiteral("payee"), payee);
    EXPECT_EQ(linkFor(*graphic, values),
              QStringLiteral("bank://singlepaymentsepa?name=Studio&iban=DE02120300000000202051&bic=BYLADEM1001"
                             "&amount=80&currency=EUR&reason1=2024-7&reason2="));

    // What the graphic holds itself wins.
    graphic->setAccountOwner(QStringLiteral("Own Name"));
    // Only owner and BIC are set on the graphic; the expected link still takes the IBAN from the
    // payee, so the override works field by field.
    graphic->setBIC(QStringLiteral("OWNBIC"));
    const QString own = linkFor(*graphic, values);
    EXPECT_TRUE(own.startsWith(QStringLiteral("bank://singlepaymentsepa?name=Own%20Name&iban=DE02120300000000202051"
                                              "&bic=OWNBIC&")))
        << own.toStdString();
}

TEST(QREncoder, Symbol_HasAQuietZoneOfFiveModulesAndScalesByPixelSize)
{
    const QREncoder::Symbol symbol = QREncoder::symbolFromString(QStringLiteral("hello"));
    // "hello" fits the smallest symbol of 21 modules a side.
    ASSERT_EQ(symbol.width, 21);
    const QImage image = QREncoder::QRCodeFromString(QStringLiteral("hello"), 5);
    // With pixel size 5 and five quiet modules on each side: (21 + 2·5)·5 = 155.
    EXPECT_EQ(image.size(), QSize(155, 155));
    // The quiet zone is 5·5 = 25 pixels wide. Row 77 is the middle row, checked across the left
    // margin, and column 77 is checked across the bottom margin, rows 154 down to 130.
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(image.pixelColor(i, 77), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(77, 154 - i), QColor(Qt::white));
    }
    // The top-left finder pattern starts right after the quiet zone.
    EXPECT_EQ(image.pixelColor(25, 25), QColor(Qt::black));
    // An empty string gives a null image rather than a symbol.
    EXPECT_TRUE(QREncoder::QRCodeFromString(QString()).isNull());
    EXPECT_EQ(decodeQR(image), QStringLiteral("hello"));
}

TEST(INBezahlCodeGraphic, RenderedInAPage_DecodesToTheLink)
{
    auto layout = ILLayout::make();
    layout->setScope(QStringLiteral("Entry"));
    auto page = ILPageGraphic::makeWithScope(QStringLiteral("Entry"));
    layout->addPage(page);
    auto graphic = code();
    // The graphic is placed well inside the page, away from the default bounds that code() sets.
    graphic->setBounds(QRectF(400, 600, 100, 100));
    page->addGraphic(graphic);

    ILDataSource source;
    // An open balance of 1234.56 and a requested charge of 2000 make the smaller value, 1234,56,
    // the amount in the expected link.
    const QVariantMap values = invoice("1234.56", "2000");
    for (auto it = values.begin(); it != values.end(); ++it)
        source.addValue(it.value(), it.key());
    const QByteArray pdf = layout->PDFDocumentWithDataSource(source);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(qpdfCheckPasses(pdf));
    EXPECT_EQ(decodedQRCodesOfFirstPage(pdf),
              QStringLiteral("bank://singlepayment?name=M%C3%BCller%20%26%20S%C3%B6hne&account=1234567&bnc=10020030"
                             "&amount=1234%2C56&currency=EUR&reason1=2024-7&reason2="));

    // Nothing left to pay: no symbol at all.
    ILDataSource paid;
    // The entry still carries no requested charge, and the open balance is 0, so the graphic has
    // nothing to encode.
    paid.addValue(invoice("0", nullptr).value(QStringLiteral("entry")), QStringLiteral("entry"));
    paid.addValue(amount("0"), QStringLiteral("filteredOpenBalance"));
    QList<Error> errors;
    // Resolving the layout directly, instead of rendering a PDF, gives access to the resolved
    // graphic. The bank-code graphic is the last one added to the page, so graphics().back() is
    // the one to check.
    const auto pages = ILLayoutResolver::resolveUsingLayout(*layout, paid, errors);
    ASSERT_EQ(pages.size(), 1u);
    auto resolved = std::dynamic_pointer_cast<INBezahlCodeGraphic>(pages[0]->graphics().back());
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(resolved->image().isNull());
    EXPECT_TRUE(resolved->symbol().isNull());
}

TEST(INBezahlCodeGraphic, Archive_KeepsItsFields)
{
    auto graphic = code();
    graphic->setLinkType(6);
    graphic->setIBAN(QStringLiteral("DE02"));
    graphic->setBIC(QStringLiteral("BIC1"));
    graphic->setSEPA(QStringLiteral("ref"));
    graphic->setPurpose1(QStringLiteral("<t>x</t>"));
    ILLayout::ensureArchiveClassesRegistered();
    // Read back from its archive, and copied in memory as a rendering copies it.
    for (const ILGraphic::Ptr &back : { ILGraphic::graphicFromArchivedData(graphic->archivedData()), graphic->copy() }) {
        const auto copy = std::dynamic_pointer_cast<INBezahlCodeGraphic>(back);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->linkType(), 6);
        EXPECT_EQ(copy->accountOwner(), graphic->accountOwner());
        EXPECT_EQ(copy->accountNr(), QStringLiteral("1234567"));
        EXPECT_EQ(copy->bankCode(), QStringLiteral("10020030"));
        EXPECT_EQ(copy->purpose1(), QStringLiteral("<t>x</t>"));
        EXPECT_EQ(copy->IBAN(), QStringLiteral("DE02"));
        EXPECT_EQ(copy->BIC(), QStringLiteral("BIC1"));
        EXPECT_EQ(copy->SEPA(), QStringLiteral("ref"));
    }
}
