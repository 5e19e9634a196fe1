// One iteration of one device: the device's short id and the number of the change set it pushed
// (0 is the state of a freshly registered device). Its string form "<short id>-<iteration>" ("A-0",
// "C-17") names change files and fills device files, so it is a stored format. Plain value; safe on any
// thread.
#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <compare>
#include <optional>

class SPIterationKey
{
public:
    // A null key: no device, iteration 0.
    SPIterationKey() = default;
    SPIterationKey(QString deviceShortID, qint64 iteration);
    static SPIterationKey iterationKeyWithDeviceShortID(const QString &deviceShortID, qint64 iteration)
    {
        return SPIterationKey(deviceShortID, iteration);
    }

    // Parses a string this system wrote; anything else is a programming error ("Invalid parse string").
    static SPIterationKey iterationKeyWithStringRepresentation(const QString &text);
    // Parses text read from outside (file names, device files): nullopt for anything that is not exactly
    // a valid short id, "-" and a non-negative decimal number.
    static std::optional<SPIterationKey> parse(const QString &text);
    // A short id is one character from "A" (65) up to "~" (126): it must not clash with the separators of
    // the string forms ("-", "+", ",") nor leave printable ASCII.
    static bool isValidShortID(const QString &shortID);
    // The newest key of each device among `keys`, sorted.
    static QList<SPIterationKey> newestOfEachDevice(const QList<SPIterationKey> &keys);

    const QString &deviceShortID() const { return m_deviceShortID; }
    qint64 iteration() const { return m_iteration; }
    bool isNull() const { return m_deviceShortID.isEmpty(); }
    QString stringRepresentation() const;

    // By short id (string order), then by iteration (numeric order): a sorted list groups the keys by
    // device, old to new.
    int compare(const SPIterationKey &other) const;
    bool operator==(const SPIterationKey &other) const = default;
    std::strong_ordering operator<=>(const SPIterationKey &other) const { return compare(other) <=> 0; }

private:
    QString m_deviceShortID;
    qint64 m_iteration = 0;
};

inline size_t qHash(const SPIterationKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.deviceShortID(), key.iteration());
}
