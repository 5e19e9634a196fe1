// Writes "<date> [<queue or thread>] <text>", naming the queue the message was logged on (or its thread,
// or the thread id), with display names for chosen labels and an optional length range. May serve
// several loggers at once; safe to use from any thread.
#pragma once

#include "Logging/LGLogFormatter.h"

#include <QHash>

#include <atomic>
#include <mutex>

class LGDispatchQueueLogFormatter : public LGLogFormatter
{
public:
    static const QString kDateFormat; // "yyyy-MM-dd HH:mm:ss:zzz", local time
    // Labels of work that runs on no queue of its own; such messages show their thread instead.
    static const QList<QByteArray> kRootQueueLabels;

    LGDispatchQueueLogFormatter();

    QString replacementStringForQueueLabel(const QString &label) const;
    // An empty replacement removes the entry.
    void setReplacementString(const QString &replacement, const QString &label);

    quint64 minQueueLength() const { return m_minQueueLength; }
    void setMinQueueLength(quint64 length) { m_minQueueLength = length; }
    quint64 maxQueueLength() const { return m_maxQueueLength; }
    void setMaxQueueLength(quint64 length) { m_maxQueueLength = length; }

    QString stringFromDate(const QDateTime &date) const;
    QString queueThreadLabelForLogMessage(const LGLogMessage &message) const;
    std::optional<QString> formatLogMessage(const LGLogMessage &message) override;
    void didAddToLogger(LGLogger &logger) override;
    void willRemoveFromLogger(LGLogger &logger) override;

    int loggerCount() const { return m_atomicLoggerCount; }

private:
    std::atomic<int> m_atomicLoggerCount{0};
    mutable std::mutex m_lock;
    std::atomic<quint64> m_minQueueLength{0};
    std::atomic<quint64> m_maxQueueLength{0};
    QHash<QString, QString> m_replacements;
};
