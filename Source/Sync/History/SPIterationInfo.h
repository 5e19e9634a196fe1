// An iteration together with the iterations of other devices it had already taken in when it was
// written (its dependent keys; for a promoted iteration also its own device's previous one). The string
// form "<key>+<dependent keys sorted, joined by ,>" ("B-4+A-7,B-3,C-2", or "B-4" alone) is a change
// file's name, so the name alone yields the info. Plain value; safe on any thread.
#pragma once

#include "Sync/History/SPIterationKey.h"

#include <QList>
#include <QString>

#include <optional>

class SPIterationInfo
{
public:
    SPIterationInfo() = default;
    // Dependent keys of the key's own device that are not strictly older than the key are dropped; the
    // rest keep their order.
    SPIterationInfo(const SPIterationKey &key, const QList<SPIterationKey> &dependentKeys = {});

    // Parses a string this system wrote; anything else is a programming error.
    static SPIterationInfo iterationInfoWithStringRepresentation(const QString &text);
    // Parses text read from outside: nullopt unless every key in it is valid.
    static std::optional<SPIterationInfo> parse(const QString &text);

    const SPIterationKey &key() const { return m_key; }
    const QList<SPIterationKey> &dependentKeys() const { return m_dependentKeys; }
    bool isNull() const { return m_key.isNull(); }

    QString stringRepresentation() const;
    // The dependent keys of other devices in stored order, then the key itself when its iteration is
    // above 0: what a store at this iteration contains ("KnownKeys" of the device file).
    QList<SPIterationKey> knownKeys() const;
    // The same device's next iteration, depending on `dependentKeys`.
    SPIterationInfo iterationInfoByPromotingWithDependencyKeys(const QList<SPIterationKey> &dependentKeys) const;

    // Equal keys and equal dependent keys in the same order.
    bool operator==(const SPIterationInfo &other) const = default;

    // "<key>-(<dependent keys>)", for debugging.
    QString description() const;

private:
    SPIterationKey m_key;
    QList<SPIterationKey> m_dependentKeys;
};
