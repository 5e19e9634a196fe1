// A logger for tests that keeps what it was given, and a fixture that leaves the facade empty after
// each test.
#pragma once

#include "Logging/LGAbstractLogger.h"
#include "Logging/LGLog.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

class RecordingLogger : public LGAbstractLogger
{
public:
    explicit RecordingLogger(const QByteArray &name = "ambrel.logging.test")
        : LGAbstractLogger(name)
    { }

    void logMessage(const LGLogMessage &message) override
    {
        if (onMessage)
            onMessage(message);
        std::lock_guard lock(m_mutex);
        m_texts.push_back(message.logMsg());
        m_queueWasCurrent.push_back(isOnInternalLoggerQueue());
    }
    void flush() override
    {
        std::lock_guard lock(m_mutex);
        ++m_flushes;
    }
    void didAddLogger() override { ++m_added; }
    void willRemoveLogger() override { ++m_removed; }

    std::vector<QString> texts() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    // The texts that hold `part`, once the facade has handed over every message logged before.
    QStringList textsHolding(const QString &part) const
    {
        LGLog::flushLog();
        QStringList holding;
        for (const QString &text : texts()) {
            if (text.contains(part))
                holding.append(text);
        }
        return holding;
    }
    bool alwaysOnOwnQueue() const
    {
        std::lock_guard lock(m_mutex);
        return std::all_of(m_queueWasCurrent.begin(), m_queueWasCurrent.end(), [](bool b) { return b; });
    }
    int flushes() const
    {
        std::lock_guard lock(m_mutex);
        return m_flushes;
    }

    // Runs on the logger's queue before a message is kept.
    std::function<void(const LGLogMessage &)> onMessage;
    std::atomic<int> m_added { 0 };
    std::atomic<int> m_removed { 0 };

private:
    mutable std::mutex m_mutex;
    std::vector<QString> m_texts;
    std::vector<bool> m_queueWasCurrent;
    int m_flushes = 0;
};

struct LoggingFixture : ::testing::Test
{
    void TearDown() override
    {
        LGLog::removeAllLoggers();
        LGLog::flushLog();
    }
};
