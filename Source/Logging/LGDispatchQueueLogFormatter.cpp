/*
 * Formats a message as its local date, a bracketed label and its text. The label is the queue
 * label unless that label is empty or belongs to a root queue; then the thread name is used, and
 * last the thread id. Queue labels and thread names may be replaced by display names from a
 * mutex-guarded table. The length bounds and the count of loggers using the formatter are atomics.
 */
#include "Logging/LGDispatchQueueLogFormatter.h"

#include "Platform/Dispatch/DispatchQueue.h"

const QString LGDispatchQueueLogFormatter::kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz");
// Spelled out: the queue's own constant may not be initialised yet when this one is.
const QList<QByteArray> LGDispatchQueueLogFormatter::kRootQueueLabels = {QByteArrayLiteral("ambrel.root.default-priority")};

LGDispatchQueueLogFormatter::LGDispatchQueueLogFormatter()
{
    // By default the main queue's label is shown as "main".
    m_replacements.insert(QString::fromUtf8(DispatchQueue::kMainLabel), QStringLiteral("main"));
}

QString LGDispatchQueueLogFormatter::replacementStringForQueueLabel(const QString &label) const
{
    std::lock_guard lock(m_lock);
    return m_replacements.value(label);
}

void LGDispatchQueueLogFormatter::setReplacementString(const QString &replacement, const QString &label)
{
    std::lock_guard lock(m_lock);
    if (replacement.isEmpty())
        m_replacements.remove(label);
    else
        m_replacements.insert(label, replacement);
}

QString LGDispatchQueueLogFormatter::stringFromDate(const QDateTime &date) const
{
    // Qt's date formatting is reentrant, so one format serves any number of loggers and threads.
    return date.toLocalTime().toString(kDateFormat);
}

QString LGDispatchQueueLogFormatter::queueThreadLabelForLogMessage(const LGLogMessage &message) const
{
    QString label;
    // Only queue labels and thread names are looked up in the table; thread ids are shown as they
    // are.
    auto replaced = [this](const QString &text) {
        const QString replacement = replacementStringForQueueLabel(text);
        return replacement.isEmpty() ? text : replacement;
    };
    if (!message.queueLabel().isEmpty() && !kRootQueueLabels.contains(message.queueLabel()))
        label = replaced(QString::fromUtf8(message.queueLabel()));
    else if (!message.threadName().isEmpty())
        label = replaced(message.threadName());
    else
        label = message.threadID();

    const quint64 maximum = m_maxQueueLength;
    const quint64 minimum = m_minQueueLength;
    // A maximum of 0 means no truncation. With a maximum of 10 and a minimum of 6,
    // "worker-queue-1" becomes "worker-que" and "main" is padded to six characters.
    if (maximum > 0 && quint64(label.size()) > maximum)
        label.truncate(qsizetype(maximum));
    else if (quint64(label.size()) < minimum)
        label = label.leftJustified(qsizetype(minimum), QLatin1Char(' '));
    return label;
}

std::optional<QString> LGDispatchQueueLogFormatter::formatLogMessage(const LGLogMessage &message)
{
    return QStringLiteral("%1 [%2] %3")
        .arg(stringFromDate(message.timestamp()), queueThreadLabelForLogMessage(message), message.logMsg());
}

void LGDispatchQueueLogFormatter::didAddToLogger(LGLogger &logger)
{
    Q_UNUSED(logger);
    // Only the count changes; formatting works the same for any number of loggers.
    ++m_atomicLoggerCount;
}

void LGDispatchQueueLogFormatter::willRemoveFromLogger(LGLogger &logger)
{
    Q_UNUSED(logger);
    --m_atomicLoggerCount;
}
