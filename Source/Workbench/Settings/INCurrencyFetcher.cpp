/*
 * Answers the base currency at once and every other code through its own INCurrencyFetcherWorker,
 * all sharing one network manager made on first need. Workers report back through the private
 * delegate methods, and both go through finishWorker. It unlists the worker, schedules its
 * deletion, updates the active flag and returns the block, which is then called. The active flag
 * drives the optional progress bar and the activeChanged signal.
 */
#include "Workbench/Settings/INCurrencyFetcher.h"

#include "Platform/Foundation/StringTables.h"

#include <QNetworkAccessManager>
#include <QProgressBar>

const QString INCurrencyFetcher::kServiceAddressKey = QStringLiteral("INCurrencyRateServiceAddress");

INCurrencyFetcher::INCurrencyFetcher(QObject *parent)
    : QObject(parent)
{ }

INCurrencyFetcher::~INCurrencyFetcher()
{
    // The workers' replies go with the manager; their blocks are not called any more.
    qDeleteAll(m_workers);
}

void INCurrencyFetcher::setProgressIndicator(QProgressBar *indicator)
{
    m_progressIndicator = indicator;
    if (m_progressIndicator) {
        // Attached in mid-request, the bar shows busy at once, because a 0..0 range is
        // indeterminate.
        m_progressIndicator->setRange(0, m_active ? 0 : 1);
        m_progressIndicator->setVisible(m_active);
    }
}

void INCurrencyFetcher::fetch(const QString &code, INCurrencyFetcherWorker::Block block)
{
    // Compared exactly, so "usd" against a base of "USD" still goes to the service.
    if (code == m_base) {
        block(Decimal(1), true, QString());
        return;
    }
    if (m_serviceAddress.trimmed().isEmpty()) {
        block(std::nullopt, false, localizedAppString(QStringLiteral("No address of a rate service is set.")));
        return;
    }
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    // This fetcher is the worker's delegate, not its parent. The worker is listed before fetch
    // because an unusable URL fails inside fetch and calls finishWorker straight away, which must
    // find it to unlist it.
    auto *worker = new INCurrencyFetcherWorker(m_serviceAddress, m_base, code, std::move(block), this);
    m_workers.append(worker);
    // Set before fetch starts, so a failure inside fetch switches it off again instead of leaving
    // it on.
    setActive(true);
    worker->fetch(*m_network, m_timeoutMilliseconds);
}

INCurrencyFetcherWorker::Block INCurrencyFetcher::finishWorker(INCurrencyFetcherWorker &worker)
{
    // The block is copied out before the worker is unlisted and deleted later. A block that starts
    // another fetch therefore sees a list without this worker.
    INCurrencyFetcherWorker::Block block = worker.block();
    m_workers.removeOne(&worker);
    worker.deleteLater();
    setActive(!m_workers.isEmpty());
    return block;
}

void INCurrencyFetcher::currencyFetchWorkerDidReceiveExchange(INCurrencyFetcherWorker &worker, const Decimal &rate)
{
    finishWorker(worker)(rate, true, QString());
}

void INCurrencyFetcher::currencyFetchWorkerDidFail(INCurrencyFetcherWorker &worker, const QString &message)
{
    finishWorker(worker)(std::nullopt, false, message);
}

void INCurrencyFetcher::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (m_progressIndicator) {
        m_progressIndicator->setRange(0, active ? 0 : 1);
        m_progressIndicator->setVisible(active);
    }
    emit activeChanged(active);
}
