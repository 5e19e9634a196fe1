// Announces one service on the local network through the Avahi daemon (DNS service discovery), with a
// name, types, a port and a TXT record, from one process-wide Avahi thread. Without a running daemon the
// announcement logs a warning and does nothing: the server serves all the same. Any thread.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

class HTTPServiceAnnouncement
{
public:
    // Starts publishing; the result exists even when the daemon cannot be reached.
    static std::unique_ptr<HTTPServiceAnnouncement> publish(const QString &name, const QStringList &types,
                                                            const QString &domain, quint16 port,
                                                            const QMap<QString, QByteArray> &txtRecord);
    ~HTTPServiceAnnouncement();
    HTTPServiceAnnouncement(const HTTPServiceAnnouncement &) = delete;
    HTTPServiceAnnouncement &operator=(const HTTPServiceAnnouncement &) = delete;

    void setTXTRecord(const QMap<QString, QByteArray> &txtRecord);
    // The name in use (after a conflict, an alternative one).
    QString publishedName() const;

    struct Private;

private:
    HTTPServiceAnnouncement();
    std::unique_ptr<Private> d;
};
