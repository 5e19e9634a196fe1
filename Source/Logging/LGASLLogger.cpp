/*
 * Sends each logged message to the system log. The shared instance's sender tries journald first
 * and tags the line with a source field; when journald refuses the line, it falls back to
 * syslog(3). logMessage skips lines the capture fed back in, formats the rest through the base
 * class, and maps the flag to a syslog priority.
 */
#include "Logging/LGASLLogger.h"

#include "Logging/LGASLLogCapture.h"

#include <cstring>
#include <syslog.h>
#include <systemd/sd-journal.h>

const QByteArray LGASLLogger::kLoggerName = QByteArrayLiteral("ambrel.logging.aslLogger");
const QByteArray LGASLLogger::kSourceField = QByteArrayLiteral("AMBREL_LOG_SOURCE");
const QByteArray LGASLLogger::kSourceValue = QByteArrayLiteral("facade");

std::shared_ptr<LGASLLogger> LGASLLogger::sharedInstance()
{
    static const std::shared_ptr<LGASLLogger> instance = std::make_shared<LGASLLogger>(&LGASLLogger::sendToSystemLog);
    return instance;
}

LGASLLogger::LGASLLogger(Sender sender)
    : LGAbstractLogger(kLoggerName)
    , m_sender(std::move(sender))
{
}

int LGASLLogger::priorityForFlag(quint64 flag)
{
    switch (flag) {
    case LGLogFlag::Error:
        return LOG_ERR;
    case LGLogFlag::Warning:
        return LOG_WARNING;
    case LGLogFlag::Info:
        return LOG_INFO;
    default:
        return LOG_DEBUG;
    }
}

void LGASLLogger::sendToSystemLog(int priority, const QByteArray &text)
{
    // The single "AMBREL_LOG_SOURCE=facade" argument marks the line as this logger's, so the
    // capture can skip it.
    const QByteArray source = kSourceField + '=' + kSourceValue;
    // A negative result from sd_journal_send means failure; only then is the line sent to
    // syslog(3) under the user facility.
    if (sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%d", priority, "%s", source.constData(),
                        nullptr)
        >= 0)
        return;
    ::syslog(LOG_USER | priority, "%s", text.constData());
}

void LGASLLogger::logMessage(const LGLogMessage &message)
{
    // Captured lines came from the system log; sending them back would write them twice.
    if (message.file() && std::strcmp(message.file(), LGASLLogCapture::kCaptureFile) == 0)
        return;
    // A formatter that drops the message yields nothing, and then nothing is sent.
    const std::optional<Text> formatted = textForMessage(message);
    if (formatted)
        m_sender(priorityForFlag(message.logFlag()), formatted->text.toUtf8());
}
