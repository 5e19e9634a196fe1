/*
 * Parses, validates, orders and writes iteration keys, and reduces a list of keys to the newest
 * one per device. Parsing accepts exactly one valid short id, one "-" and ASCII digits; the
 * ordering compares the short id first, then the number.
 */
#include "Sync/History/SPIterationKey.h"

#include "Platform/Core/Assert.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

SPIterationKey::SPIterationKey(QString deviceShortID, qint64 iteration)
    : m_deviceShortID(std::move(deviceShortID))
    , m_iteration(iteration)
{ }

SPIterationKey SPIterationKey::iterationKeyWithStringRepresentation(const QString &text)
{
    const std::optional<SPIterationKey> key = parse(text);
    if (!key)
        Assertions::fail("key", qPrintable(QStringLiteral("Invalid parse string %1").arg(text)), __FILE__, __LINE__);
    return *key;
}

std::optional<SPIterationKey> SPIterationKey::parse(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    // "A-1-2" gives three parts, "-5" an empty short id and "A-" an empty number; each is refused.
    if (parts.size() != 2 || !isValidShortID(parts[0]) || parts[1].isEmpty())
        return std::nullopt;
    // Signs and spaces are refused here, before toLongLong sees them.
    for (const QChar c : parts[1]) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 iteration = parts[1].toLongLong(&ok);
    // Fails when the digits overflow qint64, such as twenty nines.
    if (!ok)
        return std::nullopt;
    return SPIterationKey(parts[0], iteration);
}

bool SPIterationKey::isValidShortID(const QString &shortID)
{
    // Below 65 lie the separators "-", "+", "," (45, 43, 44) and the digits.
    return shortID.size() == 1 && shortID[0].unicode() >= 65 && shortID[0].unicode() <= 126;
}

QString SPIterationKey::stringRepresentation() const
{
    return QStringLiteral("%1-%2").arg(m_deviceShortID).arg(m_iteration);
}

int SPIterationKey::compare(const SPIterationKey &other) const
{
    // Case-sensitive by UTF-16 code, so "B" sorts before "a"; the numeric step puts A-9 before
    // A-10.
    if (const int byDevice = m_deviceShortID.compare(other.m_deviceShortID))
        return byDevice < 0 ? -1 : 1;
    return m_iteration < other.m_iteration ? -1 : (m_iteration > other.m_iteration ? 1 : 0);
}

QList<SPIterationKey> SPIterationKey::newestOfEachDevice(const QList<SPIterationKey> &keys)
{
    QHash<QString, qint64> newest;
    for (const SPIterationKey &key : keys)
        newest[key.deviceShortID()] = std::max(newest.value(key.deviceShortID()), key.iteration());
    QList<SPIterationKey> result;
    for (auto it = newest.cbegin(); it != newest.cend(); ++it)
        result.append(SPIterationKey(it.key(), it.value()));
    // The hash yields no set order; sorting makes the result the same for the same keys.
    std::sort(result.begin(), result.end());
    return result;
}
