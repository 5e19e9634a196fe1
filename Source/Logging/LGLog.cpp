/*
 * Implements the facade over one process-wide state made on first use: the logging queue, the
 * installed loggers, a counting semaphore bounding queued messages, a dispatch group and the
 * class-level registry. A message is copied into a shared pointer, waits for a slot, and is
 * delivered on the logging queue to every logger whose level mask shares a bit with its flag, each
 * on that logger's own queue. Installing, removing and flushing are posted to the same serial
 * queue, so they take effect in order with the messages around them. The registry is guarded by
 * its own mutex, apart from the queues.
 */
#include "Logging/LGLog.h"

#include "Platform/Core/Assert.h"
#include "Platform/Dispatch/DispatchGroup.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <QMap>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

const QByteArray LGLog::kLoggingQueueLabel = QByteArrayLiteral("ambrel.logging");

namespace {

// Queue-specific keys (their addresses): one marks the logging queue, the other every logger's queue, so
// that code can ask whether it runs on one.
const char kLoggingQueueKey = 0;
const char kLoggerQueueKey = 0;
constexpr int kInitialNodeCapacity = 4;

// One installed logger and the queue it is served on.
struct LGLoggerNode
{
    std::shared_ptr<LGLogger> logger;
    std::shared_ptr<DispatchQueue> loggerQueue;
    // A bit mask: the node admits a message whose flag shares at least one bit with it.
    quint64 logLevel;
};

struct RegisteredClass
{
    std::function<quint64()> logLevel;
    // Both accessors are required; registerClass ignores a class missing either.
    std::function<void(quint64)> setLogLevel;
};

struct FacadeState
{
    FacadeState()
        : loggingQueue(DispatchQueue::createSerial(LGLog::kLoggingQueueLabel))
        , queueSlots(LGLog::kMaxQueuedMessages)
        , processorCount(std::max(1, QThread::idealThreadCount()))
    {
        nodes.reserve(kInitialNodeCapacity);
        // The value is the key's own address, so it is non-null and isOnLoggingQueue can test it.
        loggingQueue->setSpecific(&kLoggingQueueKey, const_cast<char *>(&kLoggingQueueKey));
    }

    std::vector<LGLoggerNode> nodes; // only touched on the logging queue
    const std::shared_ptr<DispatchQueue> loggingQueue;
    // Shared by deliver and flushLog; both run on the serial logging queue, so the group is never
    // waited on twice at once.
    DispatchGroup group;
    DispatchSemaphore queueSlots;
    // Atomic because setProcessorCount may run on any thread while deliver reads it.
    std::atomic<int> processorCount;

    std::mutex registryMutex;
    QMap<QString, RegisteredClass> registry;
};

FacadeState &state()
{
    // Created on first use and never torn down: the exit handler still needs it.
    static FacadeState *facade = [] {
        auto *created = new FacadeState;
        std::atexit([] { LGLog::applicationWillTerminate(); });
        return created;
    }();
    return *facade;
}

// Whether waiting for the logging queue from here would wait on itself.
bool onLoggingQueues()
{
    return LGLog::isOnLoggingQueue() || LGLog::isOnLoggerQueue();
}

void deliver(const std::shared_ptr<const LGLogMessage> &message)
{
    FacadeState &facade = state();
    // Flag 0b0100 with level 0b0110 is admitted; with kAllLevels any non-zero flag is; a zero flag
    // is admitted by none.
    const auto admits = [&](const LGLoggerNode &node) { return (message->logFlag() & node.logLevel) != 0; };
    // With one processor, or a single logger to serve, parallel dispatch gains nothing and costs two
    // thread hand-overs per message: the logger runs on this thread, still exclusively on its queue.
    if (facade.processorCount == 1 || std::count_if(facade.nodes.begin(), facade.nodes.end(), admits) <= 1) {
        for (const LGLoggerNode &node : facade.nodes) {
            if (admits(node))
                node.loggerQueue->sync([&] { node.logger->logMessage(*message); });
        }
        return;
    }
    // Parallel path: each logger gets its own copy of the logger and message pointers.
    for (const LGLoggerNode &node : facade.nodes) {
        if (admits(node))
            facade.group.async(*node.loggerQueue, [logger = node.logger, message] { logger->logMessage(*message); });
    }
    // The logging queue waits here, so no logger sees the next message before every logger has
    // finished this one.
    facade.group.wait();
}

} // namespace

void LGLog::addLogger(const std::shared_ptr<LGLogger> &logger, quint64 level)
{
    if (!logger)
        return;
    state().loggingQueue->async([logger, level] {
        FacadeState &facade = state();
        const bool installed = std::any_of(facade.nodes.begin(), facade.nodes.end(),
                                           [&](const LGLoggerNode &node) { return node.logger == logger; });
        if (installed)
            return; // a second installation would deliver every message twice
        std::shared_ptr<DispatchQueue> queue = logger->loggerQueue();
        if (!queue)
            queue = DispatchQueue::createSerial(logger->loggerName());
        markAsLoggerQueue(*queue, logger.get());
        facade.nodes.push_back(LGLoggerNode { logger, queue, level });
        // Queued on the logger's serial queue ahead of any later delivery, so it runs before that
        // logger's first message.
        queue->async([logger] { logger->didAddLogger(); });
    });
}

void LGLog::removeLogger(const std::shared_ptr<LGLogger> &logger)
{
    if (!logger)
        return;
    state().loggingQueue->async([logger] {
        FacadeState &facade = state();
        const auto found = std::find_if(facade.nodes.begin(), facade.nodes.end(),
                                        [&](const LGLoggerNode &node) { return node.logger == logger; });
        if (found == facade.nodes.end())
            return;
        // Erased at once, so later messages skip the logger, while willRemoveLogger still runs
        // after deliveries already on its queue.
        found->loggerQueue->async([logger] { logger->willRemoveLogger(); });
        facade.nodes.erase(found);
    });
}

void LGLog::removeAllLoggers()
{
    state().loggingQueue->async([] {
        FacadeState &facade = state();
        for (const LGLoggerNode &node : facade.nodes)
            node.loggerQueue->async([logger = node.logger] { logger->willRemoveLogger(); });
        facade.nodes.clear();
    });
}

QList<std::shared_ptr<LGLogger>> LGLog::allLoggers()
{
    AMBREL_ASSERT(!onLoggingQueues(), "allLoggers from a logging queue would wait on itself");
    QList<std::shared_ptr<LGLogger>> loggers;
    // Synchronous so the copies reflect every installation and removal queued before this call.
    state().loggingQueue->sync([&] {
        for (const LGLoggerNode &node : state().nodes)
            loggers.append(node.logger);
    });
    return loggers;
}

std::shared_ptr<DispatchQueue> LGLog::loggingQueue()
{
    return state().loggingQueue;
}

bool LGLog::isOnLoggingQueue()
{
    state(); // the key is set when the queue is made
    return DispatchQueue::currentSpecific(&kLoggingQueueKey) != nullptr;
}

bool LGLog::isOnLoggerQueue()
{
    return DispatchQueue::currentSpecific(&kLoggerQueueKey) != nullptr;
}

void LGLog::markAsLoggerQueue(DispatchQueue &queue, LGLogger *logger)
{
    // The logger's address is stored as a non-null value, which is all isOnLoggerQueue tests.
    queue.setSpecific(&kLoggerQueueKey, logger);
}

void LGLog::logText(quint64 flag, const char *library, const QString &text, qint32 context, quint64 level,
                    bool asynchronous)
{
    // The text goes through "%s", so a percent sign in it is printed, not read as a format. The
    // file and line are those of this call.
    log(asynchronous, level, flag, context, __FILE__, library, __LINE__, {}, "%s", text.toUtf8().constData());
}

void LGLog::log(bool asynchronous, quint64 level, quint64 flag, qint32 context, const char *file, const char *function,
                qint32 line, const QVariant &tag, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    logv(asynchronous, level, flag, context, file, function, line, tag, format, args);
    va_end(args);
}

void LGLog::logv(bool asynchronous, quint64 level, quint64 flag, qint32 context, const char *file, const char *function,
                 qint32 line, const QVariant &tag, const char *format, va_list args)
{
    if (!format)
        return;
    const QString text = QString::vasprintf(format, args);
    queueLogMessage(LGLogMessage(text, level, flag, context, file, function, line, tag, 0), asynchronous);
}

void LGLog::log(bool asynchronous, const LGLogMessage &message)
{
    queueLogMessage(message, asynchronous);
}

void LGLog::queueLogMessage(const LGLogMessage &message, bool asynchronous)
{
    const bool onQueues = onLoggingQueues();
    AMBREL_ASSERT(asynchronous || !onQueues, "a synchronous log from a logging queue would wait on itself");
    FacadeState &facade = state();
    // A logger that logs from its own queue must not wait for a slot: the slots are freed only by the
    // deliveries that wait for it.
    const bool takesSlot = !onQueues;
    // From outside, the 1001st undelivered message blocks its caller until a delivery signals a
    // slot.
    if (takesSlot)
        facade.queueSlots.wait();
    auto shared = std::make_shared<const LGLogMessage>(message);
    // The delivery copy keeps the shared message alive however long an asynchronous delivery
    // waits.
    auto delivery = [shared, takesSlot] {
        deliver(shared);
        if (takesSlot)
            state().queueSlots.signal();
    };
    if (asynchronous)
        facade.loggingQueue->async(delivery);
    else
        facade.loggingQueue->sync(delivery);
}

void LGLog::flushLog()
{
    AMBREL_ASSERT(!onLoggingQueues(), "flushLog from a logging queue would wait on itself");
    FacadeState &facade = state();
    // Runs behind every message already queued on the serial logging queue, then flushes all
    // loggers in parallel and waits for them.
    facade.loggingQueue->sync([&facade] {
        for (const LGLoggerNode &node : facade.nodes)
            facade.group.async(*node.loggerQueue, [logger = node.logger] { logger->flush(); });
        facade.group.wait();
    });
}

void LGLog::applicationWillTerminate()
{
    // Returns quietly instead of asserting, since the exit handler may run on any thread.
    if (onLoggingQueues())
        return;
    flushLog();
}

int LGLog::processorCount()
{
    return state().processorCount;
}

void LGLog::setProcessorCount(int count)
{
    // Zero or a negative count is clamped to 1, which selects the one-after-another delivery.
    state().processorCount = std::max(1, count);
}

void LGLog::registerClass(const QString &className, std::function<quint64()> logLevel,
                          std::function<void(quint64)> setLogLevel)
{
    FacadeState &facade = state();
    std::lock_guard lock(facade.registryMutex);
    // An existing entry under the same name is replaced.
    if (logLevel && setLogLevel)
        facade.registry.insert(className, RegisteredClass { std::move(logLevel), std::move(setLogLevel) });
}

bool LGLog::isRegisteredClass(const QString &className)
{
    FacadeState &facade = state();
    std::lock_guard lock(facade.registryMutex);
    return facade.registry.contains(className);
}

QStringList LGLog::registeredClassNames()
{
    FacadeState &facade = state();
    std::lock_guard lock(facade.registryMutex);
    // QMap keys come back in ascending order of class name.
    return facade.registry.keys();
}

quint64 LGLog::logLevelForClass(const QString &className)
{
    FacadeState &facade = state();
    std::lock_guard lock(facade.registryMutex);
    const auto found = facade.registry.constFind(className);
    // The accessor runs under the non-recursive registry mutex, so it must not call back into the
    // registry.
    return found == facade.registry.constEnd() ? kAllLevels : found->logLevel();
}

void LGLog::setLogLevelForClass(quint64 level, const QString &className)
{
    FacadeState &facade = state();
    std::lock_guard lock(facade.registryMutex);
    const auto found = facade.registry.constFind(className);
    // An unregistered class name is ignored.
    if (found != facade.registry.constEnd())
        found->setLogLevel(level);
}
