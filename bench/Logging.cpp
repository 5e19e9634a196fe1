// Speed of the logging path: one console line, a message through the facade, and one item of work on a
// serial queue.
#include "Logging/LGAbstractLogger.h"
#include "Logging/LGLog.h"
#include "Logging/LGTTYLogger.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Counts each message handed to it and does nothing else, so the facade benchmark measures the
// facade's own path; the count is atomic because it is read back on the benchmark thread.
class CountingLogger : public LGAbstractLogger
{
public:
    CountingLogger()
        : LGAbstractLogger("bench.counting")
    { }
    void logMessage(const LGLogMessage &) override { ++count; }
    std::atomic<qint64> count { 0 };
};

void BM_ConsoleLine(benchmark::State &state)
{
    // Lines are written to /dev/null, so each iteration times formatting the line and the write
    // call without a terminal's cost.
    const int devNull = ::open("/dev/null", O_WRONLY);
    LGTTYLogger logger(LGTTYLogger::Output { devNull, QStringLiteral("Ambrel"), 1234, LGColorMode::None });
    const LGLogMessage message(QStringLiteral("HTTPServer: Started HTTP server on port 8080"), 7, 4, 80, __FILE__,
                               __func__, __LINE__, {}, 0);
    for (auto _ : state)
        logger.logMessage(message);
    ::close(devNull);
}
BENCHMARK(BM_ConsoleLine);

void BM_FacadeAsynchronousMessage(benchmark::State &state)
{
    auto logger = std::make_shared<CountingLogger>();
    LGLog::addLogger(logger);
    for (auto _ : state)
        LGLog::log(true, 7, 4, 80, __FILE__, __func__, __LINE__, {}, "%s: request %d", "HTTPConnection", 42);
    // Flushed before removal so that every queued message has reached the logger; the second flush
    // follows removal, before the count is read.
    LGLog::flushLog();
    LGLog::removeLogger(logger);
    LGLog::flushLog();
    state.SetItemsProcessed(logger->count);
}
BENCHMARK(BM_FacadeAsynchronousMessage)->UseRealTime();

void BM_SerialQueueAsync(benchmark::State &state)
{
    auto queue = DispatchQueue::createSerial("bench.queue");
    std::atomic<qint64> ran { 0 };
    for (auto _ : state)
        queue->async([&ran] { ++ran; });
    // An empty sync block returns only after every item queued earlier on the serial queue has
    // run, so ran holds all of them.
    queue->sync([] {});
    state.SetItemsProcessed(ran);
}
BENCHMARK(BM_SerialQueueAsync)->UseRealTime();

} // namespace
