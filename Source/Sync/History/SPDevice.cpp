/*
 * Implements the device value: its constructor, the order derived from a short id, the check that
 * a unique id is a plain file name, and its debug text.
 */
#include "Sync/History/SPDevice.h"

SPDevice::SPDevice(QString uniqueID, QString shortID, qint64 order, std::optional<double> version)
    : m_uniqueID(std::move(uniqueID))
    , m_shortID(std::move(shortID))
    , m_order(order)
    , m_version(version)
{ }

qint64 SPDevice::orderForShortID(const QString &shortID)
{
    // An empty short id gives 0, the same as "A"; "A" gives 0 and "C" gives 2, so orders follow
    // the character order of the short ids.
    return shortID.isEmpty() ? 0 : qint64(shortID[0].unicode()) - 65;
}

bool SPDevice::isValidUniqueID(const QString &uniqueID)
{
    constexpr qsizetype kMaxLength = 128;
    // Only a leading dot is refused: "a..b" or "x." pass, but ".x" and "." do not.
    if (uniqueID.isEmpty() || uniqueID.size() > kMaxLength || uniqueID.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : uniqueID) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_')
            || c == QLatin1Char('.');
        if (!plain)
            return false;
    }
    return true;
}

QString SPDevice::description() const
{
    return QStringLiteral("SPDevice:%1/%2").arg(m_uniqueID, m_shortID);
}
