// The system-log logger: sends each message to the system log, to journald with a field that marks it
// as ours when journald runs, else through syslog(3). One shared instance per process; messages are sent
// on the logger's queue.
#pragma once

#include "Logging/LGAbstractLogger.h"

#include <functional>

class LGASLLogger : public LGAbstractLogger
{
public:
    static const QByteArray kLoggerName; // "ambrel.logging.aslLogger"
    // The journald field (and value) on every line this logger sends, so the capture can leave them out.
    static const QByteArray kSourceField; // "AMBREL_LOG_SOURCE"
    static const QByteArray kSourceValue; // "facade"

    // Sends one line with a syslog priority.
    using Sender = std::function<void(int priority, const QByteArray &text)>;

    static std::shared_ptr<LGASLLogger> sharedInstance();
    // A logger sending elsewhere (tests); the application uses the shared instance.
    explicit LGASLLogger(Sender sender);

    // The syslog priority of a message flag: error 3, warning 4, info 6, anything else 7 (debug).
    static int priorityForFlag(quint64 flag);
    // Journald when it accepts the line, syslog(3) otherwise.
    static void sendToSystemLog(int priority, const QByteArray &text);

    void logMessage(const LGLogMessage &message) override;

private:
    const Sender m_sender;
};
