/*
 * Publishes a service through Avahi's threaded poll. publish() fills the Private state and creates
 * a client. When the client reaches the running state, its callback adds one service per type to
 * an entry group and commits the group. A name conflict, whether met while adding or after the
 * commit, renames the service and adds it again. The mutex lets publishedName be read from other
 * threads while the Avahi thread renames.
 */
#include "HTTP/Core/HTTPServiceAnnouncement.h"

#include "HTTP/HTTPLog.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <QSysInfo>

#include <mutex>

namespace {

// Avahi wants "_http._tcp" and "local"; the announced forms carry a trailing dot.
QByteArray withoutTrailingDot(const QString &text)
{
    // Example: "_http._tcp." becomes "_http._tcp" and "local." becomes "local".
    QString value = text;
    if (value.endsWith(QLatin1Char('.')))
        value.chop(1);
    return value.toUtf8();
}

} // namespace

struct HTTPServiceAnnouncement::Private
{
    AvahiThreadedPoll *poll = nullptr;
    AvahiClient *client = nullptr;
    AvahiEntryGroup *group = nullptr;
    QString name;
    QStringList types;
    QString domain;
    quint16 port = 0;
    QMap<QString, QByteArray> txtRecord;
    mutable std::mutex mutex; // guards name for readers outside the Avahi thread

    // Builds a new list on each call, and the caller must free it with avahi_string_list_free.
    AvahiStringList *txtList() const
    {
        AvahiStringList *list = nullptr;
        for (auto it = txtRecord.begin(); it != txtRecord.end(); ++it)
            list = avahi_string_list_add_pair_arbitrary(list, it.key().toUtf8().constData(),
                                                        reinterpret_cast<const uint8_t *>(it.value().constData()),
                                                        size_t(it.value().size()));
        return list;
    }

    // On the Avahi thread (or with its lock held).
    void createServices(AvahiClient *c)
    {
        // The group is made once and then reused; its callback receives this Private.
        if (!group)
            group = avahi_entry_group_new(c, &Private::groupCallback, this);
        if (!group)
            return;
        // A non-empty group already carries the services, so a repeated running state adds no
        // duplicates.
        if (!avahi_entry_group_is_empty(group))
            return;
        AvahiStringList *txt = txtList();
        const QByteArray domainBytes = withoutTrailingDot(domain);
        for (const QString &type : types) {
            // The mutex is held only while the name is copied: renameAfterCollision takes it too,
            // and std::mutex is not recursive.
            std::unique_lock lock(mutex);
            const QByteArray nameBytes = name.toUtf8();
            lock.unlock();
            // A null domain lets Avahi use its default domain; empty and "local" both map to null.
            const int result = avahi_entry_group_add_service_strlst(
                group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), nameBytes.constData(),
                withoutTrailingDot(type).constData(), domainBytes.isEmpty() || domainBytes == "local" ? nullptr : domainBytes.constData(),
                nullptr, port, txt);
            // The group is reset and the TXT list freed, then services are re-added under the new
            // name. The return skips the commit and free below, which the recursive call does
            // itself.
            if (result == AVAHI_ERR_COLLISION) {
                renameAfterCollision();
                avahi_entry_group_reset(group);
                avahi_string_list_free(txt);
                createServices(c);
                return;
            }
            if (result < 0)
                HTTPLog::warning(QStringLiteral("Failed to Publish Service: domain(%1) type(%2) name(%3) - %4")
                                     .arg(domain, type, name, QString::fromUtf8(avahi_strerror(result))));
        }
        avahi_string_list_free(txt);
        // The commit happens after all types are added; the outcome reaches groupCallback.
        avahi_entry_group_commit(group);
    }

    void renameAfterCollision()
    {
        std::lock_guard lock(mutex);
        // Avahi returns a newly allocated alternative, for example "Server" becomes "Server #2";
        // it is freed right after the copy.
        char *alternative = avahi_alternative_service_name(name.toUtf8().constData());
        name = QString::fromUtf8(alternative);
        avahi_free(alternative);
    }

    static void groupCallback(AvahiEntryGroup *g, AvahiEntryGroupState state, void *userdata)
    {
        auto *self = static_cast<Private *>(userdata);
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            for (const QString &type : self->types)
                HTTPLog::info(QStringLiteral("Bonjour Service Published: domain(%1) type(%2) name(%3)")
                                  .arg(self->domain, type, self->publishedName()));
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            self->renameAfterCollision();
            avahi_entry_group_reset(g);
            self->createServices(avahi_entry_group_get_client(g));
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            HTTPLog::warning(QStringLiteral("Failed to Publish Service: domain(%1) type(%2) name(%3) - %4")
                                 .arg(self->domain, self->types.join(QLatin1Char(',')), self->publishedName(),
                                      QString::fromUtf8(avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(g))))));
            break;
        default:
            break;
        }
    }

    static void clientCallback(AvahiClient *c, AvahiClientState state, void *userdata)
    {
        auto *self = static_cast<Private *>(userdata);
        switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            self->createServices(c);
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // Resetting withdraws the services and empties the group, so the next running state
            // adds them again through createServices.
            if (self->group)
                avahi_entry_group_reset(self->group);
            break;
        case AVAHI_CLIENT_FAILURE:
            HTTPLog::warning(QStringLiteral("Service announcement unavailable: %1")
                                 .arg(QString::fromUtf8(avahi_strerror(avahi_client_errno(c)))));
            break;
        default:
            break;
        }
    }

    QString publishedName() const
    {
        std::lock_guard lock(mutex);
        return name;
    }
};

HTTPServiceAnnouncement::HTTPServiceAnnouncement()
    : d(std::make_unique<Private>())
{ }

std::unique_ptr<HTTPServiceAnnouncement> HTTPServiceAnnouncement::publish(const QString &name, const QStringList &types,
                                                                          const QString &domain, quint16 port,
                                                                          const QMap<QString, QByteArray> &txtRecord)
{
    std::unique_ptr<HTTPServiceAnnouncement> announcement(new HTTPServiceAnnouncement);
    Private &d = *announcement->d;
    // An empty name takes the host's name, as the network would show the computer.
    d.name = name.isEmpty() ? QSysInfo::machineHostName() : name;
    d.types = types;
    d.domain = domain;
    d.port = port;
    d.txtRecord = txtRecord;
    // Without a poll, d.poll stays null, and the destructor and setTXTRecord take their no-Avahi
    // paths.
    d.poll = avahi_threaded_poll_new();
    if (!d.poll) {
        HTTPLog::warning(QStringLiteral("Service announcement unavailable: no Avahi poll"));
        return announcement;
    }
    int error = 0;
    // Avahi can call clientCallback before avahi_client_new returns, and createServices expects
    // the poll lock to be held.
    avahi_threaded_poll_lock(d.poll);
    // &d stays valid because Private lives on the heap for the announcement's whole life.
    d.client = avahi_client_new(avahi_threaded_poll_get(d.poll), AvahiClientFlags(0), &Private::clientCallback, &d, &error);
    avahi_threaded_poll_unlock(d.poll);
    if (!d.client) {
        // No daemon (or no system bus): the service is reachable by address, just not announced.
        HTTPLog::warning(QStringLiteral("Service announcement unavailable, serving without it: %1")
                             .arg(QString::fromUtf8(avahi_strerror(error))));
        // The poll is freed and set to null, so the destructor has nothing left to stop.
        avahi_threaded_poll_free(d.poll);
        d.poll = nullptr;
        return announcement;
    }
    avahi_threaded_poll_start(d.poll);
    return announcement;
}

HTTPServiceAnnouncement::~HTTPServiceAnnouncement()
{
    if (d->poll) {
        // The thread is stopped first, so no callback runs while the client is freed.
        avahi_threaded_poll_stop(d->poll);
        if (d->client)
            avahi_client_free(d->client); // frees the group too
        avahi_threaded_poll_free(d->poll);
    }
}

void HTTPServiceAnnouncement::setTXTRecord(const QMap<QString, QByteArray> &txtRecord)
{
    // Without a poll the record is only stored.
    if (!d->poll) {
        d->txtRecord = txtRecord;
        return;
    }
    // The lock keeps Avahi callbacks out while txtRecord and the group change.
    avahi_threaded_poll_lock(d->poll);
    d->txtRecord = txtRecord;
    // An empty group has nothing to update; createServices later publishes the stored record.
    if (d->group && !avahi_entry_group_is_empty(d->group)) {
        AvahiStringList *txt = d->txtList();
        const QByteArray domainBytes = withoutTrailingDot(d->domain);
        for (const QString &type : d->types)
            avahi_entry_group_update_service_txt_strlst(d->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                                        d->publishedName().toUtf8().constData(),
                                                        withoutTrailingDot(type).constData(),
                                                        domainBytes.isEmpty() || domainBytes == "local" ? nullptr : domainBytes.constData(),
                                                        txt);
        avahi_string_list_free(txt);
    }
    avahi_threaded_poll_unlock(d->poll);
}

QString HTTPServiceAnnouncement::publishedName() const
{
    return d->publishedName();
}
