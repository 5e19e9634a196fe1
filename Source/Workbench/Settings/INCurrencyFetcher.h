// Fetches exchange rates against a base currency from the rate service the user configured (the user
// default "INCurrencyRateServiceAddress"), one request per currency, several at once. The base's own
// code is 1 at once, without a request. A request that fails (no address, no connection, a time-out,
// a reply that is not a rate) gives the caller nothing and the reason; the caller keeps its rate.
// Active while a request runs (a progress indicator turns meanwhile). Main thread only.
#pragma once

#include "Workbench/Settings/INCurrencyFetcherWorker.h"

#include <QPointer>

#include <memory>
#include <vector>

class QNetworkAccessManager;
class QProgressBar;

class INCurrencyFetcher : public QObject, private INCurrencyFetcherWorkerDelegate
{
    Q_OBJECT

public:
    static const QString kServiceAddressKey; // "INCurrencyRateServiceAddress"

    explicit INCurrencyFetcher(QObject *parent = nullptr);
    ~INCurrencyFetcher() override;

    const QString &base() const { return m_base; }
    void setBase(const QString &base) { m_base = base; }
    // Where rates are asked (the scheme, host and any path before "/CurrencyConvertor.asmx").
    const QString &serviceAddress() const { return m_serviceAddress; }
    void setServiceAddress(const QString &address) { m_serviceAddress = address; }
    void setTimeoutMilliseconds(int milliseconds) { m_timeoutMilliseconds = milliseconds; }

    bool isActive() const { return m_active; }
    // Shown busy while the fetcher is active.
    void setProgressIndicator(QProgressBar *indicator);

    // The rate of `code` against the base: the block is called once, on this thread.
    void fetch(const QString &code, INCurrencyFetcherWorker::Block block);

signals:
    void activeChanged(bool active);

private:
    void currencyFetchWorkerDidReceiveExchange(INCurrencyFetcherWorker &worker, const Decimal &rate) override;
    void currencyFetchWorkerDidFail(INCurrencyFetcherWorker &worker, const QString &message) override;
    // Takes the worker out of the list (deleted later) and answers its block.
    INCurrencyFetcherWorker::Block finishWorker(INCurrencyFetcherWorker &worker);
    void setActive(bool active);

    QString m_base;
    QString m_serviceAddress;
    int m_timeoutMilliseconds = INCurrencyFetcherWorker::kTimeoutMilliseconds;
    bool m_active = false;
    QPointer<QProgressBar> m_progressIndicator;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QList<INCurrencyFetcherWorker *> m_workers;
};
