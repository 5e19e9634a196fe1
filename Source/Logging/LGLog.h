// The logging facade: every log message of the system goes through here, is queued on the one serial
// logging queue and handed, on that queue, to each installed logger whose level admits its flag. Class
// operations only; safe to use from any thread, except where an operation says otherwise.
#pragma once

#include "Logging/LGLogger.h"

#include <QList>
#include <QStringList>

#include <cstdarg>
#include <functional>
#include <memory>

class LGLog
{
public:
    static constexpr quint64 kAllLevels = ~quint64(0);
    // Messages queued and not yet delivered; a further caller waits for a slot.
    static constexpr qint64 kMaxQueuedMessages = 1000;
    static const QByteArray kLoggingQueueLabel; // "ambrel.logging"

    LGLog() = delete;

    // Installation and removal are queued; they take effect in order with the messages logged around
    // them. A logger that is installed already is not installed a second time.
    static void addLogger(const std::shared_ptr<LGLogger> &logger, quint64 level = kAllLevels);
    static void removeLogger(const std::shared_ptr<LGLogger> &logger);
    static void removeAllLoggers();
    // The installed loggers in order of installation. Not from the logging queue or a logger's queue.
    static QList<std::shared_ptr<LGLogger>> allLoggers();

    static std::shared_ptr<DispatchQueue> loggingQueue();
    static bool isOnLoggingQueue();
    // Whether the caller runs on the queue of an installed logger or of any LGAbstractLogger.
    static bool isOnLoggerQueue();
    static void markAsLoggerQueue(DispatchQueue &queue, LGLogger *logger);

    // Builds the text from a printf format (a null format logs nothing) and queues the message. A
    // synchronous call returns once every logger has processed it; made from the logging queue or a
    // logger's queue it would wait on itself, and is an assertion.
    static void log(bool asynchronous, quint64 level, quint64 flag, qint32 context, const char *file,
                    const char *function, qint32 line, const QVariant &tag, const char *format, ...)
        __attribute__((format(printf, 9, 10)));
    static void logv(bool asynchronous, quint64 level, quint64 flag, qint32 context, const char *file,
                     const char *function, qint32 line, const QVariant &tag, const char *format, va_list args);
    static void log(bool asynchronous, const LGLogMessage &message);
    // One ready-made line of a library's own log (MailLog, StorageLog, ...), with the library's name where
    // a call site would name its function; by default at every level and context 0, queued asynchronously.
    // A library with a context and level of its own (the HTTP service) passes them.
    static void logText(quint64 flag, const char *library, const QString &text, qint32 context = 0,
                        quint64 level = kAllLevels, bool asynchronous = true);
    static void queueLogMessage(const LGLogMessage &message, bool asynchronous);

    // Returns once every message queued before is delivered and every logger has flushed. Not from the
    // logging queue or a logger's queue (an assertion).
    static void flushLog();
    // The exit-time flush; it skips itself when called where flushing would wait on itself.
    static void applicationWillTerminate();

    // The processor count read at first use (at least 1); with 1 loggers are served one after another.
    static int processorCount();
    static void setProcessorCount(int count);

    // The per-class level registry. A class takes part by registering its level accessors; none of the
    // system's classes does, so the registry is empty at run time.
    static void registerClass(const QString &className, std::function<quint64()> logLevel,
                              std::function<void(quint64)> setLogLevel);
    static bool isRegisteredClass(const QString &className);
    static QStringList registeredClassNames();
    // The class's level, or every bit set when the class is not registered.
    static quint64 logLevelForClass(const QString &className);
    static void setLogLevelForClass(quint64 level, const QString &className);
};
