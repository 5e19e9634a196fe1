// One exchange-rate request of INCurrencyFetcher: GET <service>/CurrencyConvertor.asmx/ConversionRate?
// FromCurrency=<from>&ToCurrency=<to> over HTTP, with a time-out, whose reply is an XML document with the
// root element "double" holding the rate. Tells its delegate once: the rate, or why there is none (no
// connection, a time-out, an error status, a reply that is not a rate). Main thread only.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class INCurrencyFetcherWorker;
class QNetworkAccessManager;
class QNetworkReply;

class INCurrencyFetcherWorkerDelegate
{
public:
    virtual ~INCurrencyFetcherWorkerDelegate() = default;
    virtual void currencyFetchWorkerDidReceiveExchange(INCurrencyFetcherWorker &worker, const Decimal &rate) = 0;
    virtual void currencyFetchWorkerDidFail(INCurrencyFetcherWorker &worker, const QString &message) = 0;
};

class INCurrencyFetcherWorker : public QObject
{
    Q_OBJECT

public:
    using Block = std::function<void(const std::optional<Decimal> &rate, bool success, const QString &why)>;
    static constexpr int kTimeoutMilliseconds = 60000;

    INCurrencyFetcherWorker(QString serviceAddress, QString from, QString to, Block block,
                            INCurrencyFetcherWorkerDelegate *delegate, QObject *parent = nullptr);
    ~INCurrencyFetcherWorker() override;

    const QString &from() const { return m_from; }
    const QString &to() const { return m_to; }
    const Block &block() const { return m_block; }
    QUrl fetchURL() const;

    // Starts the request on the manager; a worker starts once.
    void fetch(QNetworkAccessManager &manager, int timeoutMilliseconds = kTimeoutMilliseconds);

    // The rate a reply holds: the text of its root element "double" (badly formed XML repaired where
    // it can be), or nothing with *why.
    static std::optional<Decimal> rateFromReply(const QByteArray &data, QString *why);

private:
    void finished();

    QString m_serviceAddress;
    QString m_from;
    QString m_to;
    Block m_block;
    INCurrencyFetcherWorkerDelegate *m_delegate;
    QPointer<QNetworkReply> m_reply;
};
