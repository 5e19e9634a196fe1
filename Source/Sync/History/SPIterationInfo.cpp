/*
 * Builds iteration infos from a key and its dependents, or from their string form, and writes that
 * form back. The constructor filters the dependents, parsing routes every key through
 * SPIterationKey::parse, and the string form sorts the dependents. Two infos whose dependents
 * differ only in order therefore give the same string yet compare unequal.
 */
#include "Sync/History/SPIterationInfo.h"

#include "Platform/Core/Assert.h"

#include <QStringList>

#include <algorithm>

SPIterationInfo::SPIterationInfo(const SPIterationKey &key, const QList<SPIterationKey> &dependentKeys)
    : m_key(key)
{
    for (const SPIterationKey &dependent : dependentKeys) {
        // Example: key B-4 with dependents B-3, B-5, A-7 keeps B-3 and A-7; B-5 and B-4 itself are
        // skipped.
        if (dependent.deviceShortID() == key.deviceShortID() && dependent.iteration() >= key.iteration())
            continue;
        m_dependentKeys.append(dependent);
    }
}

SPIterationInfo SPIterationInfo::iterationInfoWithStringRepresentation(const QString &text)
{
    // A null string fails here; an empty one reaches parse and fails there, since it splits into
    // one empty key.
    if (text.isNull())
        Assertions::fail("text", "Nil is invalid parse string", __FILE__, __LINE__);
    const std::optional<SPIterationInfo> info = parse(text);
    if (!info)
        Assertions::fail("info", qPrintable(QStringLiteral("Invalid parse string %1").arg(text)), __FILE__, __LINE__);
    return *info;
}

std::optional<SPIterationInfo> SPIterationInfo::parse(const QString &text)
{
    // "B-4" yields one part and no dependents; "B-4+" yields an empty second part whose single
    // piece fails to parse, so a trailing "+" is refused.
    const QStringList parts = text.split(QLatin1Char('+'));
    // A second "+" is not something this system writes.
    if (parts.size() > 2)
        return std::nullopt;
    const std::optional<SPIterationKey> key = SPIterationKey::parse(parts[0]);
    if (!key)
        return std::nullopt;
    QList<SPIterationKey> dependentKeys;
    if (parts.size() == 2) {
        for (const QString &piece : parts[1].split(QLatin1Char(','))) {
            const std::optional<SPIterationKey> dependent = SPIterationKey::parse(piece);
            if (!dependent)
                return std::nullopt;
            dependentKeys.append(*dependent);
        }
    }
    // Parsed dependents also pass the constructor's filter, so "B-4+B-5" parses but writes back as
    // "B-4".
    return SPIterationInfo(*key, dependentKeys);
}

QString SPIterationInfo::stringRepresentation() const
{
    QList<SPIterationKey> sorted = m_dependentKeys;
    // Only the copy is sorted; the stored order, which equality compares, stays as given.
    std::sort(sorted.begin(), sorted.end());
    QStringList texts;
    for (const SPIterationKey &key : sorted)
        texts.append(key.stringRepresentation());
    const QString joined = texts.join(QLatin1Char(','));
    return joined.isEmpty() ? m_key.stringRepresentation() : m_key.stringRepresentation() + QLatin1Char('+') + joined;
}

QList<SPIterationKey> SPIterationInfo::knownKeys() const
{
    QList<SPIterationKey> known;
    for (const SPIterationKey &key : m_dependentKeys) {
        // The key stands in for its own device's dependents; at iteration 0 none of that device
        // appears, so "A-0+B-2" gives only B-2.
        if (key.deviceShortID() != m_key.deviceShortID())
            known.append(key);
    }
    if (m_key.iteration() > 0)
        known.append(m_key);
    return known;
}

SPIterationInfo SPIterationInfo::iterationInfoByPromotingWithDependencyKeys(const QList<SPIterationKey> &dependentKeys) const
{
    // B-4 becomes B-5; passing B-4 among the new dependents keeps it, since 4 is below 5.
    return SPIterationInfo(SPIterationKey(m_key.deviceShortID(), m_key.iteration() + 1), dependentKeys);
}

QString SPIterationInfo::description() const
{
    QStringList texts;
    for (const SPIterationKey &key : m_dependentKeys)
        texts.append(key.stringRepresentation());
    // Dependents appear unsorted, in stored order: "B-4-(A-7, B-3)".
    return QStringLiteral("%1-(%2)").arg(m_key.stringRepresentation(), texts.join(QStringLiteral(", ")));
}
