#include "MainThreadProbe.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <ctime>
#include <utility>

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

MainThreadProbe::MainThreadProbe()
    : m_processorMsAtLastCall(threadCpuMilliseconds())
{
    m_thread = std::thread([this] {
        while (m_running) {
            const qint64 at = nowNs();
            QMetaObject::invokeMethod(&m_receiver, [this, at] { posted(at); }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(kIntervalMs));
        }
        timespec spent {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        m_threadCpuSeconds = double(spent.tv_sec) + spent.tv_nsec / 1e9;
    });
}

double MainThreadProbe::threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

MainThreadProbe::~MainThreadProbe()
{
    stop();
}

void MainThreadProbe::stop()
{
    if (!m_thread.joinable())
        return;
    m_running = false;
    m_thread.join();
    QCoreApplication::sendPostedEvents(&m_receiver);
}

void MainThreadProbe::posted(qint64 postedAtNs)
{
    const qint64 now = nowNs();
    const qint64 waited = now - postedAtNs;
    // Since the call before, which ran just before the hold began (a call is posted every few ms).
    const double processorMs = threadCpuMilliseconds();
    const double ranMs = processorMs - std::exchange(m_processorMsAtLastCall, processorMs);
    m_longestNs = std::max(m_longestNs, waited);
    // The first call after a stretch carries the thread's time in all of it; the calls queued behind it ran at once.
    m_longestStretchMs = std::max(m_longestStretchMs, ranMs);
    if (ranMs > kStretchMs) {
        ++m_stretches;
        if (m_describesStretches && m_lastCallNs > 0)
            m_stretchesDescribed.append(QStringLiteral("%1 ms on a processor in %2 ms%3")
                                            .arg(qint64(ranMs))
                                            .arg((now - m_lastCallNs) / 1'000'000)
                                            .arg(m_describe ? QStringLiteral(" at ") + m_describe() : QString()));
    }
    m_lastCallNs = now;
    // The calls posted during one hold all arrive together when it ends: counted once.
    if (waited > kHoldMs * 1'000'000 && postedAtNs >= m_lastHoldEndNs) {
        ++m_holds;
        m_lastHoldEndNs = now;
        if (ranMs > double(kHoldMs))
            ++m_holdsOnProcessor;
        m_longestOnProcessorMs = std::max(m_longestOnProcessorMs, ranMs);
        // The first call of a hold waited longest: the hold's length.
        const QString where = m_describe ? QStringLiteral(" at ") + m_describe() : QString();
        m_described.append(QStringLiteral("%1 ms (on a processor %2 ms)%3").arg(waited / 1'000'000).arg(qint64(ranMs)).arg(where));
    }
}

QString MainThreadProbe::endedNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return QStringLiteral("(ended at %1 s)").arg(double(now.tv_sec) + now.tv_nsec / 1e9, 0, 'f', 3);
}

void MainThreadProbe::printHolds(const char *what) const
{
    for (const QString &hold : m_described)
        std::fprintf(stderr, "%s: main thread held %s\n", what, qPrintable(hold));
    for (const QString &stretch : m_stretchesDescribed)
        std::fprintf(stderr, "%s: main thread ran %s without a turn\n", what, qPrintable(stretch));
}
