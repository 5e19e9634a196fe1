/*
 * Builds the request URL from the service address and both codes, sends one GET, and turns the
 * reply into a rate or a message for the delegate. fetch either fails at once on an unusable URL
 * or keeps the reply and waits for finished. finished clears m_reply before reporting, so the
 * destructor aborts only a reply still pending. rateFromReply is static and parses with libxml2,
 * taking only a positive number held as the text of a root element named double.
 */
#include "Workbench/Settings/INCurrencyFetcherWorker.h"

#include "Platform/Core/Assert.h"
#include "Platform/Foundation/StringTables.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

INCurrencyFetcherWorker::INCurrencyFetcherWorker(QString serviceAddress, QString from, QString to, Block block,
                                                 INCurrencyFetcherWorkerDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_serviceAddress(std::move(serviceAddress))
    , m_from(std::move(from))
    , m_to(std::move(to))
    , m_block(std::move(block))
    , m_delegate(delegate)
{ }

INCurrencyFetcherWorker::~INCurrencyFetcherWorker()
{
    if (m_reply) {
        // Disconnected before the abort, so its finished signal never reaches a worker being
        // destroyed and the delegate hears nothing.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QUrl INCurrencyFetcherWorker::fetchURL() const
{
    QString address = m_serviceAddress;
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    QUrl url(address + QStringLiteral("/CurrencyConvertor.asmx/ConversionRate"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("FromCurrency"), m_from);
    query.addQueryItem(QStringLiteral("ToCurrency"), m_to);
    url.setQuery(query);
    return url;
}

void INCurrencyFetcherWorker::fetch(QNetworkAccessManager &manager, int timeoutMilliseconds)
{
    AMBREL_ASSERT(!m_reply && !m_from.isEmpty() && !m_to.isEmpty(), "A worker fetches once, with both codes");
    const QUrl url = fetchURL();
    // A URL that does not parse or is not http(s), such as an address typed without a scheme,
    // fails before any request, through the same delegate call as a network error.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        m_delegate->currencyFetchWorkerDidFail(*this,
                                               localizedAppString(QStringLiteral("Could not create connection to %@"))
                                                   .replace(QStringLiteral("%@"), url.toString()));
        return;
    }
    QNetworkRequest request(url);
    // The request is aborted when no data moves for this long; finished then sees
    // OperationCanceledError.
    request.setTransferTimeout(timeoutMilliseconds);
    m_reply = manager.get(request);
    connect(m_reply, &QNetworkReply::finished, this, &INCurrencyFetcherWorker::finished);
}

void INCurrencyFetcherWorker::finished()
{
    // Taking and clearing m_reply first turns a second finished into a no-op and keeps the
    // destructor from aborting an answered reply.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        // A cancel is reported as a time-out, since the only other abort, the destructor's, is
        // disconnected first.
        const QString why = reply->error() == QNetworkReply::OperationCanceledError
            ? localizedAppString(QStringLiteral("The rate service did not answer in time."))
            : reply->errorString();
        m_delegate->currencyFetchWorkerDidFail(
            *this,
            localizedAppString(QStringLiteral("Connection failed! Error - %@ %@"))
                .replace(QStringLiteral("%@ %@"), why + QLatin1Char(' ') + fetchURL().toString()));
        return;
    }
    QString why;
    const std::optional<Decimal> rate = rateFromReply(reply->readAll(), &why);
    if (!rate) {
        m_delegate->currencyFetchWorkerDidFail(*this, why);
        return;
    }
    // A currency against itself is 1, whatever the service said.
    m_delegate->currencyFetchWorkerDidReceiveExchange(*this, m_from == m_to ? Decimal(1) : *rate);
}

std::optional<Decimal> INCurrencyFetcherWorker::rateFromReply(const QByteArray &data, QString *why)
{
    // Every rejection gives the same message, whatever went wrong.
    const auto invalid = [why] {
        if (why)
            *why = localizedAppString(QStringLiteral("Invalid result"));
        return std::nullopt;
    };
    if (data.isEmpty())
        return invalid();
    // Repaired where it can be; never a network access, no entities expanded.
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        xmlReadMemory(data.constData(), int(data.size()), nullptr, nullptr,
                      XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    // A document libxml2 could not read gives no root and fails like a wrong root name; names
    // compare exactly, so "Double" fails.
    const xmlNode *root = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!root || xmlStrcmp(root->name, reinterpret_cast<const xmlChar *>("double")) != 0)
        return invalid();
    // The content includes the text of any child elements; it is freed with xmlFree when the
    // pointer goes.
    const std::unique_ptr<xmlChar, void (*)(xmlChar *)> content(xmlNodeGetContent(root),
                                                                [](xmlChar *text) { xmlFree(text); });
    bool ok = false;
    const Decimal rate
        = Decimal::fromString(QString::fromUtf8(reinterpret_cast<const char *>(content.get())).trimmed(), &ok);
    // A failed parse, NaN, zero or a negative rate such as "-1.2" is refused; the text was
    // trimmed, so " 1.08 " is accepted.
    if (!ok || rate.isNaN() || rate <= Decimal())
        return invalid();
    return rate;
}
