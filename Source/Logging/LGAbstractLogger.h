// The common base of the system's loggers: its own serial queue (labelled with the logger's name and
// carrying the logger as queue-specific key and value) and an optional formatter. The formatter and
// every subclass state change only on that queue; the accessors below reach it from any other thread.
#pragma once

#include "Logging/LGLogger.h"

#include <functional>
#include <optional>

class LGAbstractLogger : public LGLogger
{
public:
    ~LGAbstractLogger() override;
    LGAbstractLogger(const LGAbstractLogger &) = delete;
    LGAbstractLogger &operator=(const LGAbstractLogger &) = delete;

    void logMessage(const LGLogMessage &message) override;
    // Reads through the logging queue and the logger's queue; calling it from either, or from any
    // logger's queue, would wait on itself and is an assertion.
    std::shared_ptr<LGLogFormatter> logFormatter() override;
    // Queued through the logging queue onto the logger's queue.
    void setLogFormatter(std::shared_ptr<LGLogFormatter> formatter) override;
    std::shared_ptr<DispatchQueue> loggerQueue() override { return m_loggerQueue; }
    QByteArray loggerName() const override;

    bool isOnGlobalLoggingQueue() const;
    bool isOnInternalLoggerQueue() const;

protected:
    explicit LGAbstractLogger(const QByteArray &loggerName);

    // Runs the step on the logger's queue: at once when already there, otherwise queued through the
    // logging queue (so it takes effect in order with the messages logged before).
    void performOnLoggerQueue(std::function<void()> step);
    // Always queues the step through the logging queue onto the logger's queue.
    void queueOnLoggerQueue(std::function<void()> step);
    // Runs the step synchronously through the logging queue and the logger's queue.
    void readOnLoggerQueue(const std::function<void()> &step);
    // A member's value read on the logger's queue.
    template<typename T>
    T readMember(const T &member)
    {
        T value{};
        readOnLoggerQueue([&] { value = member; });
        return value;
    }

    // The text to write for a message: its own text, or the formatter's; nothing when the formatter
    // drops it. `customFormatted` is set when the formatter changed the text.
    struct Text
    {
        QString text;
        bool customFormatted = false;
    };
    std::optional<Text> textForMessage(const LGLogMessage &message) const;

    // Swaps the formatter, telling the old and the new one; on the logger's queue or in a constructor.
    void replaceFormatter(const std::shared_ptr<LGLogFormatter> &formatter);

private:
    const QByteArray m_loggerName;
    std::shared_ptr<LGLogFormatter> m_formatter;
    const std::shared_ptr<DispatchQueue> m_loggerQueue;
};
