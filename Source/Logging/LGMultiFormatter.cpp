/*
 * Keeps an ordered list of formatters under a shared mutex: changes take it exclusively, reads and
 * formatting share it.
 */
#include "Logging/LGMultiFormatter.h"

#include <mutex>

void LGMultiFormatter::addFormatter(const std::shared_ptr<LGLogFormatter> &formatter)
{
    std::unique_lock lock(m_lock);
    m_formatters.append(formatter);
}

void LGMultiFormatter::removeFormatter(const std::shared_ptr<LGLogFormatter> &formatter)
{
    std::unique_lock lock(m_lock);
    m_formatters.removeOne(formatter);
}

void LGMultiFormatter::removeAllFormatters()
{
    std::unique_lock lock(m_lock);
    m_formatters.clear();
}

QList<std::shared_ptr<LGLogFormatter>> LGMultiFormatter::formatters() const
{
    std::shared_lock lock(m_lock);
    return m_formatters;
}

bool LGMultiFormatter::isFormattingWithFormatter(const std::shared_ptr<LGLogFormatter> &formatter) const
{
    std::shared_lock lock(m_lock);
    return m_formatters.contains(formatter);
}

LGLogMessage LGMultiFormatter::logMessageForLine(const QString &line, const LGLogMessage &originalMessage)
{
    return originalMessage.withLogMsg(line);
}

std::optional<QString> LGMultiFormatter::formatLogMessage(const LGLogMessage &message)
{
    // Held for the whole chain, so a chained formatter must not change this list while formatting.
    // With formatters turning "x" into "[E] x" and then "<time> [E] x", the second sees a message
    // whose text is "[E] x"; an empty chain returns the text unchanged.
    std::shared_lock lock(m_lock);
    QString line = message.logMsg();
    for (const std::shared_ptr<LGLogFormatter> &formatter : m_formatters) {
        std::optional<QString> result = formatter->formatLogMessage(logMessageForLine(line, message));
        if (!result)
            return std::nullopt;
        line = *result;
    }
    return line;
}
