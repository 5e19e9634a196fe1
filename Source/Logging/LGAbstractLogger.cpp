/*
 * Gives each logger a serial queue tagged with the logger itself, so code can tell whether it is
 * running there. Changes are queued first through the global logging queue and then onto the
 * logger's queue, which keeps them in order with messages already logged. Reads go synchronously
 * along the same path. The formatter is swapped only on the logger's queue, and both the old and
 * the new formatter are told.
 */
#include "Logging/LGAbstractLogger.h"

#include "Logging/LGLog.h"
#include "Platform/Core/Assert.h"

LGAbstractLogger::LGAbstractLogger(const QByteArray &loggerName)
    : m_loggerName(loggerName)
    , m_loggerQueue(DispatchQueue::createSerial(loggerName))
{
    // The logger as key and value lets isOnInternalLoggerQueue compare the current queue's value
    // with this; the destructor clears both marks.
    m_loggerQueue->setSpecific(this, this);
    LGLog::markAsLoggerQueue(*m_loggerQueue, this);
}

LGAbstractLogger::~LGAbstractLogger()
{
    m_loggerQueue->setSpecific(this, nullptr);
    LGLog::markAsLoggerQueue(*m_loggerQueue, nullptr);
}

void LGAbstractLogger::logMessage(const LGLogMessage &message)
{
    Q_UNUSED(message);
}

QByteArray LGAbstractLogger::loggerName() const
{
    return m_loggerName;
}

bool LGAbstractLogger::isOnGlobalLoggingQueue() const
{
    return LGLog::isOnLoggingQueue();
}

bool LGAbstractLogger::isOnInternalLoggerQueue() const
{
    return DispatchQueue::currentSpecific(this) == this;
}

void LGAbstractLogger::performOnLoggerQueue(std::function<void()> step)
{
    if (isOnInternalLoggerQueue()) {
        step();
        return;
    }
    queueOnLoggerQueue(std::move(step));
}

void LGAbstractLogger::queueOnLoggerQueue(std::function<void()> step)
{
    // A logger owned by a shared_ptr is kept alive until the step has run.
    std::shared_ptr<LGLogger> keepAlive = weak_from_this().lock();
    // Passing through the logging queue first puts the step behind every message already queued
    // there.
    LGLog::loggingQueue()->async([queue = m_loggerQueue, keepAlive, step = std::move(step)] {
        queue->async([keepAlive, step] { step(); });
    });
}

void LGAbstractLogger::readOnLoggerQueue(const std::function<void()> &step)
{
    AMBREL_ASSERT(!LGLog::isOnLoggingQueue() && !LGLog::isOnLoggerQueue(),
                  "a synchronous read of a logger from a logging queue would wait on itself");
    LGLog::loggingQueue()->sync([&] { m_loggerQueue->sync(step); });
}

std::shared_ptr<LGLogFormatter> LGAbstractLogger::logFormatter()
{
    return readMember(m_formatter);
}

std::optional<LGAbstractLogger::Text> LGAbstractLogger::textForMessage(const LGLogMessage &message) const
{
    if (!m_formatter)
        return Text{message.logMsg(), false};
    std::optional<QString> formatted = m_formatter->formatLogMessage(message);
    if (!formatted)
        return std::nullopt;
    // customFormatted is true only when the formatter's text differs from the message's own.
    const bool custom = *formatted != message.logMsg();
    return Text{std::move(*formatted), custom};
}

void LGAbstractLogger::setLogFormatter(std::shared_ptr<LGLogFormatter> formatter)
{
    performOnLoggerQueue([this, formatter] { replaceFormatter(formatter); });
}

void LGAbstractLogger::replaceFormatter(const std::shared_ptr<LGLogFormatter> &formatter)
{
    // Setting the same formatter again does nothing, so it is not told of a removal and a re-add.
    if (formatter == m_formatter)
        return;
    if (m_formatter)
        m_formatter->willRemoveFromLogger(*this);
    m_formatter = formatter;
    if (m_formatter)
        m_formatter->didAddToLogger(*this);
}
