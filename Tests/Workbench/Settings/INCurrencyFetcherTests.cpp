/*
 * Tests fetching exchange rates and editing currencies in the settings. RateService is a small
 * HTTP server on loopback that the fetcher is pointed at: it reads each request line, records its
 * path and query, and answers with the body set for the ToCurrency parameter, with an error
 * document for any other code, or not at all. The tests cover the reply parser on its own,
 * refreshing every rate from the Currencies page, the Fetch Rate button of a document's info form,
 * which code a new currency gets, and the code and format menus of a currency.
 */
#include "Workbench/Settings/SettingsTestFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "Workbench/Settings/INCurrencyFetcher.h"
#include "Workbench/Documents/INEntryGeneralViewController.h"
#include "Workbench/Settings/INPreferenceCurrenciesViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ViewsAndControls/Support/RecordingServices.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

namespace {

using namespace SettingsTest;

// A rate service on loopback: answers each request by the currency asked for (ToCurrency) with the
// body given for it, or says nothing at all for a currency marked silent.
class RateService : public QObject
{
public:
    // Listening on port zero lets the system pick a free port; address() reads it back.
    explicit RateService(QHash<QString, QByteArray> replies)
        : m_replies(std::move(replies))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several pending sockets, so the loop takes
            // all of them.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The socket is the receiver, so the connection ends when the socket is destroyed.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/service").arg(m_server.serverPort()); }
    QStringList requested;
    // For a silent currency the request is recorded but never answered and the socket stays open,
    // so the client only gives up through its own timeout.
    static inline const QByteArray kSilent = "(silent)";

private:
    void answer(QTcpSocket *socket)
    {
        // Whatever has arrived is taken as the request, and only its first line is used: for "GET
        // /service/CurrencyConvertor.asmx/ConversionRate?FromCurrency=USD&ToCurrency=CHF
        // HTTP/1.1", splitting on spaces puts the target at index 1.
        const QByteArray head = socket->readAll();
        const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
        const QUrl url(QString::fromLatin1(line.value(1)));
        requested.append(url.path() + QLatin1Char('?') + url.query());
        const QString to = QUrlQuery(url).queryItemValue(QStringLiteral("ToCurrency"));
        // A currency with no reply set gets "<error/>", which is not a rate.
        const QByteArray body = m_replies.value(to, "<error/>");
        if (body == kSilent)
            return;
        // Content-Length and "Connection: close" tell the client where the reply ends.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, QByteArray> m_replies;
};

class INCurrencyFetcherTest : public SettingsFixture
{
protected:
    MOCurrency *currency(const char *code)
    {
        return MOCurrency::currencyForCode(QString::fromLatin1(code), context(), true);
    }
};

// The reply's root element "double" is the rate; anything else is no rate.
TEST(INCurrencyFetcherWorker, RateFromReply)
{
    // Each reply with the rate it must yield: a well-formed document, a number with spaces around
    // it, an unclosed element, and replies that hold no positive number.
    const struct
    {
        const char *reply;
        const char *rate; // null: none
    } cases[] = {
        { R"(<?xml version="1.0" encoding="utf-8"?><double xmlns="http://www.example.net/">1.0842</double>)",
          "1.0842" },
        { "<double> 0.9 </double>", "0.9" },
        { "<double>1.5", "1.5" }, // repaired
        { "<html><body>Service unavailable</body></html>", nullptr },
        { "<double>abc</double>", nullptr },
        { "<double>-2</double>", nullptr },
        { "<double></double>", nullptr },
        { "", nullptr },
        { "\x01\x02 garbage", nullptr },
    };
    for (const auto &test : cases) {
        QString why;
        const std::optional<Decimal> rate = INCurrencyFetcherWorker::rateFromReply(QByteArray(test.reply), &why);
        // Every rejected reply gives the same reason, "Invalid result", whatever was wrong with
        // it.
        if (!test.rate) {
            EXPECT_FALSE(rate.has_value()) << test.reply;
            EXPECT_EQ(why, QStringLiteral("Invalid result"));
        } else {
            ASSERT_TRUE(rate.has_value()) << test.reply;
            // Comparing as Decimal makes " 0.9 " and "0.9" equal.
            EXPECT_EQ(*rate, Decimal::fromString(QString::fromLatin1(test.rate))) << test.reply;
        }
    }
}

// Rates come from the configured service; a garbage reply, a service that does not answer in time and a
// currency the service does not know leave their rates as they were, and the page says why.
TEST_F(INCurrencyFetcherTest, RefreshRates_FromLoopbackServiceAndItsFailures)
{
    auto *page = showPage<INPreferenceCurrenciesViewController>("Currencies");
    ASSERT_NE(page, nullptr);
    MOCurrency *base = MOCurrency::defaultLocale(context());
    ASSERT_NE(base, nullptr);
    const QString baseCode = base->code();
    // A code equal to the base is skipped: the base's rate is not fetched, as the request checks
    // at the end show.
    const char *others[] = { "CHF", "GBP", "JPY", "SEK" };
    QHash<QString, MOCurrency *> currencies;
    for (const char *code : others) {
        if (QString::fromLatin1(code) == baseCode)
            continue;
        MOCurrency *made = currency(code);
        ASSERT_NE(made, nullptr) << code;
        // Every rate starts at 7, so a kept rate can be told from a fetched one.
        made->setExchange(Decimal(7));
        currencies.insert(QString::fromLatin1(code), made);
    }
    // One reply per outcome: CHF a valid rate behind an XML declaration, GBP a page that is no
    // rate, JPY silence until the timeout, SEK a bare rate.
    RateService service({ { QStringLiteral("CHF"), "<?xml version=\"1.0\"?><double>0.9412</double>" },
                          { QStringLiteral("GBP"), "<html>Not today</html>" },
                          { QStringLiteral("JPY"), RateService::kSilent },
                          { QStringLiteral("SEK"), "<double>11.25</double>" } });
    page->fetcher().setServiceAddress(service.address());
    page->fetcher().setTimeoutMilliseconds(5000);
    bool done = false;
    page->refreshExchangeRates([&done] { done = true; });
    // Still active right after the call: the refresh goes on asynchronously and ends through the
    // callback.
    EXPECT_TRUE(page->fetcher().isActive());
    // Ten seconds leaves room for JPY's five-second timeout to run out first.
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 10000));
    EXPECT_FALSE(page->fetcher().isActive());
    EXPECT_EQ(base->exchange(), Decimal(1));
    // Each check depends on whether the code was created, since a code equal to the base was left
    // out.
    if (currencies.contains(QStringLiteral("CHF"))) {
        EXPECT_EQ(currencies[QStringLiteral("CHF")]->exchange(), Decimal::fromString(u"0.9412"));
    }
    if (currencies.contains(QStringLiteral("SEK"))) {
        EXPECT_EQ(currencies[QStringLiteral("SEK")]->exchange(), Decimal::fromString(u"11.25"));
    }
    for (const char *kept : { "GBP", "JPY" }) {
        if (currencies.contains(QString::fromLatin1(kept))) {
            EXPECT_EQ(currencies[QString::fromLatin1(kept)]->exchange(), Decimal(7)) << kept;
        }
    }
    // Failures appear as "CODE: reason"; for JPY only the prefix is checked, as the timeout's
    // wording is not fixed here.
    const QString message = page->refreshMessage();
    EXPECT_TRUE(message.contains(QStringLiteral("GBP: Invalid result"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("JPY: "))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("CHF"))) << message.toStdString();
    // The base's own rate was never asked for.
    for (const QString &request : service.requested) {
        // Every request carries the base as FromCurrency.
        EXPECT_TRUE(request.startsWith(QStringLiteral("/service/CurrencyConvertor.asmx/ConversionRate?FromCurrency=")
                                       + baseCode))
            << request.toStdString();
        EXPECT_FALSE(request.endsWith(QStringLiteral("ToCurrency=") + baseCode));
    }
    screenshot("settings-currencies");
}

// Without a service (nothing listens, or no address set) every rate stays, with the reason.
TEST_F(INCurrencyFetcherTest, RefreshRates_WithoutAServiceKeepTheRates)
{
    auto *page = showPage<INPreferenceCurrenciesViewController>("Currencies");
    ASSERT_NE(page, nullptr);
    MOCurrency *other = currency(MOCurrency::defaultLocale(context())->code() == QLatin1String("CHF") ? "SEK" : "CHF");
    ASSERT_NE(other, nullptr);
    other->setExchange(Decimal(3));
    // Opening and closing a server yields a port nothing listens on, so the connection is refused
    // at once.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    // A refused port and an empty address both end the refresh through the callback, keep the rate
    // and name the currency in the message.
    for (const QString &address : { QStringLiteral("http://127.0.0.1:%1").arg(port), QString() }) {
        page->fetcher().setServiceAddress(address);
        bool done = false;
        page->refreshExchangeRates([&done] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 10000));
        EXPECT_EQ(other->exchange(), Decimal(3));
        EXPECT_TRUE(page->refreshMessage().contains(other->code() + QStringLiteral(": ")))
            << page->refreshMessage().toStdString();
    }
}

// The document's Fetch Rate button asks the rate service the user set for the document's currency against
// the default one and converts the document at the rate; a reply that is no rate changes nothing and the
// alert says why.
TEST_F(INCurrencyFetcherTest, InfoForm_FetchRateConvertsTheDocumentOrSaysWhyNot)
{
    MOCurrency *base = MOCurrency::defaultLocale(context());
    ASSERT_NE(base, nullptr);
    // SEK stands in when the base is CHF, so the foreign currency is never the base.
    MOCurrency *foreign = currency(base->code() == QLatin1String("CHF") ? "SEK" : "CHF");
    ASSERT_NE(foreign, nullptr);
    // Rate and exchange start at 1, so a fetched 1.25 is visible.
    foreign->setExchange(Decimal(1));
    MOEntry *invoice = INEntryController(context()).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    ASSERT_NE(invoice, nullptr);
    invoice->setCurrency(foreign);
    invoice->setCurrencyRate(Decimal(1));
    settle();

    RateService service({ { foreign->code(), "<double>1.25</double>" } });
    UserDefaults &defaults = m_workbench->userDefaults();
    // The address is stored in the workbench's defaults; the changes below take effect on the next
    // click.
    defaults.setValue(service.address(), INCurrencyFetcher::kServiceAddressKey);
    RecordingAlertPresenter alerts;
    SendingServices services = SendingServices::ofWorkbench(*m_workbench);
    // A copy of the workbench's interface services with the alerts swapped for a recorder;
    // `interface` must outlive `info`, which keeps a pointer to it.
    InterfaceServices interface = services.interface ? *services.interface : InterfaceServices();
    interface.alerts = &alerts;
    services.interface = &interface;
    INEntryGeneralViewController info(m_workbench);
    info.setSendingServices(services);
    info.setRepresentedObject(KeyValue::fromObject(invoice));
    auto *fetchButton = info.view()->findChild<QPushButton *>(QStringLiteral("fetchRateButton"));
    ASSERT_NE(fetchButton, nullptr);
    ASSERT_TRUE(fetchButton->isEnabled());

    QTest::mouseClick(fetchButton, Qt::LeftButton);
    // The button stays disabled while a fetch is running.
    EXPECT_FALSE(fetchButton->isEnabled()); // once at a time
    ASSERT_TRUE(QTest::qWaitFor([&info] { return !info.fetcher().isActive(); }, 10000));
    settle();
    EXPECT_EQ(invoice->currencyRate(), std::optional<Decimal>(Decimal::fromString(u"1.25")));
    // The currency's exchange is updated as well as the document's rate.
    EXPECT_EQ(foreign->exchange(), Decimal::fromString(u"1.25")); // kept for the next document
    EXPECT_TRUE(alerts.alerts.isEmpty());
    EXPECT_TRUE(fetchButton->isEnabled());
    ASSERT_EQ(service.requested.size(), 1);
    // Exactly one request, from the base to the document's currency.
    EXPECT_EQ(service.requested.first(),
              QStringLiteral("/service/CurrencyConvertor.asmx/ConversionRate?FromCurrency=%1&ToCurrency=%2")
                  .arg(base->code(), foreign->code()));

    // The service answers with a page that is no rate: nothing changes, the alert names the reason.
    RateService broken({ { foreign->code(), "<html>Down for maintenance</html>" } });
    defaults.setValue(broken.address(), INCurrencyFetcher::kServiceAddressKey);
    QTest::mouseClick(fetchButton, Qt::LeftButton);
    // The test waits for the alert, because the failure is reported only there.
    ASSERT_TRUE(QTest::qWaitFor([&alerts] { return !alerts.alerts.isEmpty(); }, 10000));
    settle();
    EXPECT_EQ(invoice->currencyRate(), std::optional<Decimal>(Decimal::fromString(u"1.25")));
    EXPECT_TRUE(alerts.alerts.first().informativeText.contains(QStringLiteral("Invalid result")))
        << alerts.alerts.first().informativeText.toStdString();

    // No service set: said at once, nothing asked.
    defaults.removeValue(INCurrencyFetcher::kServiceAddressKey);
    QTest::mouseClick(fetchButton, Qt::LeftButton);
    ASSERT_EQ(alerts.alerts.size(), 2);
    EXPECT_TRUE(alerts.alerts.last().informativeText.contains(QStringLiteral("No address of a rate service")))
        << alerts.alerts.last().informativeText.toStdString();
    EXPECT_EQ(invoice->currencyRate(), std::optional<Decimal>(Decimal::fromString(u"1.25")));
}

// A new currency takes the first code no currency has yet: USD, then EUR, then CAD.
TEST_F(INCurrencyFetcherTest, AddCurrency_OffersUSDThenEURThenCAD)
{
    auto *page = showPage<INPreferenceCurrenciesViewController>("Currencies");
    ASSERT_NE(page, nullptr);
    // USD, EUR, CAD in that order, minus the codes the database already has; the first one left is
    // what a new currency gets.
    QStringList expected { QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("CAD") };
    for (ManagedObject *object :
         context().executeFetchRequest(FetchRequest(QString::fromLatin1(MOCurrency::kEntityName))))
        expected.removeOne(dynamic_cast<MOCurrency *>(object)->code());
    ASSERT_FALSE(expected.isEmpty());
    // offeredCodes(nullptr) lists the codes for a new currency; only its leading entries are
    // compared.
    EXPECT_EQ(page->offeredCodes(nullptr).mid(0, expected.size()), expected);
    MOCurrency *added = page->addCurrency();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->code(), expected.first());
    EXPECT_FALSE(added->locale().isEmpty());
    // A code in use is no longer offered to others but is still offered to the currency that holds
    // it.
    EXPECT_FALSE(page->offeredCodes(nullptr).contains(expected.first()));
    EXPECT_TRUE(page->offeredCodes(added).contains(expected.first()));
}

// The code menu of a currency offers the codes no other currency has; choosing one takes the first
// format of that code, one undo step. The format menu lists each preview once. Once a document, payment
// or item uses the currency, the menu says "In use" and holds only its code.
TEST_F(INCurrencyFetcherTest, CodeMenu_ChangesCodeAndFormatUntilTheCurrencyIsInUse)
{
    auto *page = showPage<INPreferenceCurrenciesViewController>("Currencies");
    ASSERT_NE(page, nullptr);
    auto *currency = dynamic_cast<MOCurrency *>(page->section(0)->add());
    ASSERT_NE(currency, nullptr);
    settle();
    auto *codes = page->view()->findChild<QComboBox *>(QStringLiteral("codeMenu"));
    auto *formats = page->view()->findChild<QComboBox *>(QStringLiteral("formatMenu"));
    ASSERT_NE(codes, nullptr);
    ASSERT_NE(formats, nullptr);
    QStringList offered;
    for (int index = 0; index < codes->count(); ++index)
        offered.append(codes->itemText(index));
    EXPECT_EQ(offered, page->offeredCodes(currency));
    EXPECT_EQ(codes->currentText(), currency->code());
    EXPECT_EQ(formats->currentData().toString(), currency->locale());

    const QString before = currency->code();
    const int swiss = codes->findText(QStringLiteral("CHF"));
    ASSERT_GE(swiss, 0);
    codes->setCurrentIndex(swiss);
    // setCurrentIndex does not emit activated, so the test emits it, as a choice by the user
    // would.
    emit codes->activated(swiss);
    settle();
    EXPECT_EQ(currency->code(), "CHF");
    ASSERT_NE(currency->localeObject(), nullptr);
    EXPECT_EQ(currency->localeObject()->currencyCode(), "CHF");
    EXPECT_EQ(currency->localeObject()->countryCode(), "CH");
    EXPECT_EQ(formats->currentData().toString(), currency->locale());
    QSet<QString> previews;
    for (int index = 0; index < formats->count(); ++index) {
        EXPECT_FALSE(previews.contains(formats->itemText(index))) << formats->itemText(index).toStdString();
        previews.insert(formats->itemText(index));
    }
    ASSERT_GE(formats->count(), 2);

    // Another format of the code.
    const int other = formats->currentIndex() == 0 ? 1 : 0;
    formats->setCurrentIndex(other);
    emit formats->activated(other);
    settle();
    EXPECT_EQ(currency->locale(), formats->itemData(other).toString());

    // Two undos take back the format change and then the code change; processPendingChanges lets
    // the menus see the undone values.
    context().undoManager()->undo();
    context().undoManager()->undo();
    context().processPendingChanges();
    settle();
    EXPECT_EQ(currency->code(), before);
    EXPECT_EQ(codes->currentText(), before);

    // An item that uses the currency puts it in use.
    auto *item = context().insertNewObject<MOItem>(QStringLiteral("Item"));
    item->setCurrency(currency);
    context().processPendingChanges();
    settle();
    // Two entries: a disabled "In use" entry and the currency's own code.
    ASSERT_EQ(codes->count(), 2);
    EXPECT_EQ(codes->itemText(0), "In use");
    EXPECT_FALSE(qobject_cast<QStandardItemModel *>(codes->model())->item(0)->isEnabled());
    EXPECT_EQ(codes->currentText(), before);
    // changeCode refuses while the currency is in use and leaves the code as it was.
    EXPECT_FALSE(page->changeCode(currency, QStringLiteral("JPY")));
    EXPECT_EQ(currency->code(), before);
}

} // namespace
