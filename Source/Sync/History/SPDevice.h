// A device that works on a copy of the database: its unique id (the machine's device id, which also
// names its device file and change folder), its one-character short id, the position in which it
// registered and the database version it registered with. Plain value; safe on any thread.
#pragma once

#include <QString>

#include <optional>

class SPDevice
{
public:
    SPDevice() = default;
    SPDevice(QString uniqueID, QString shortID, qint64 order, std::optional<double> version);

    const QString &uniqueID() const { return m_uniqueID; }
    const QString &shortID() const { return m_shortID; }
    qint64 order() const { return m_order; }
    // None for a device file without "version".
    std::optional<double> version() const { return m_version; }
    bool isNull() const { return m_uniqueID.isEmpty(); }

    // The order of a device read back from its file: the short id's character code minus 65.
    static qint64 orderForShortID(const QString &shortID);
    // Whether a unique id can name a file and a folder: a plain name, no path, nothing hidden.
    static bool isValidUniqueID(const QString &uniqueID);

    bool operator==(const SPDevice &other) const = default;
    // By order.
    bool operator<(const SPDevice &other) const { return m_order < other.m_order; }
    // "SPDevice:<unique id>/<short id>".
    QString description() const;

private:
    QString m_uniqueID;
    QString m_shortID;
    qint64 m_order = 0;
    std::optional<double> m_version;
};
