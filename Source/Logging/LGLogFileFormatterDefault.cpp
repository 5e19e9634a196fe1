/*
 * Builds the default log line from the message's local time stamp and text.
 */
#include "Logging/LGLogFileFormatterDefault.h"

const QString LGLogFileFormatterDefault::kDefaultDateFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss:zzz");

LGLogFileFormatterDefault::LGLogFileFormatterDefault(const QString &dateFormat)
    : m_dateFormat(dateFormat.isEmpty() ? kDefaultDateFormat : dateFormat)
{
}

std::optional<QString> LGLogFileFormatterDefault::formatLogMessage(const LGLogMessage &message)
{
    // The time stamp is converted to local time before it is formatted.
    return message.timestamp().toLocalTime().toString(m_dateFormat) + QStringLiteral("  ") + message.logMsg();
}
