/*
 * Browses for services of kServiceType through Avahi's threaded poll. start creates the poll, the
 * client and the service browser in that order, and starts the poll thread only when all three
 * exist. Private::browse runs on the poll thread and queues each new or removed service to the
 * main thread. There didFindService and didRemoveService change m_services between
 * servicesWillChange and servicesDidChange. The destructor stops the poll thread before freeing
 * the client, so no callback runs while things are freed.
 */
#include "Workbench/Settings/VQBonjourBrowser.h"

#include "Workbench/WorkbenchLog.h"

#include <QMetaObject>
#include <QPointer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

struct VQBonjourBrowser::Private
{
    // The queued call checks this pointer, so a browser destroyed before the call runs is simply
    // skipped.
    QPointer<VQBonjourBrowser> owner;
    AvahiThreadedPoll *poll = nullptr;
    AvahiClient *client = nullptr;
    AvahiServiceBrowser *browser = nullptr;

    // On the Avahi thread: the event goes to the owner on the main thread.
    static void browse(AvahiServiceBrowser *, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event, const char *name,
                       const char *type, const char *domain, AvahiLookupResultFlags, void *context)
    {
        // The context is the Private handed to avahi_service_browser_new in start.
        auto *self = static_cast<Private *>(context);
        if (event == AVAHI_BROWSER_FAILURE) {
            WorkbenchLog::warning(
                QStringLiteral("An error occurred. Error code = %1").arg(avahi_client_errno(self->client)));
            return;
        }
        // Only appearances and disappearances change the list; Avahi's other browser events are
        // dropped.
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
            return;
        // The strings are copied before the callback returns, so the queued call holds its own
        // copies.
        const Service service { QString::fromUtf8(name), QString::fromUtf8(type), QString::fromUtf8(domain) };
        QMetaObject::invokeMethod(
            self->owner,
            [owner = self->owner, service, found = event == AVAHI_BROWSER_NEW] {
                if (!owner)
                    return;
                if (found)
                    owner->didFindService(service);
                else
                    owner->didRemoveService(service);
            },
            Qt::QueuedConnection);
    }
};

VQBonjourBrowser::VQBonjourBrowser(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    // Set here, once this object exists, so the QPointer can track it.
    d->owner = this;
}

VQBonjourBrowser::~VQBonjourBrowser()
{
    // If start never ran, there is nothing to free.
    if (d->poll) {
        avahi_threaded_poll_stop(d->poll);
        if (d->client)
            avahi_client_free(d->client); // frees the browser too
        avahi_threaded_poll_free(d->poll);
    }
}

bool VQBonjourBrowser::start()
{
    // A second call does not retry: it reports whether the first call got a browser. What a failed
    // start allocated is freed by the destructor.
    if (d->poll)
        return d->browser != nullptr;
    d->poll = avahi_threaded_poll_new();
    if (!d->poll) {
        WorkbenchLog::warning(QStringLiteral("Service browsing unavailable: no Avahi poll"));
        return false;
    }
    int error = 0;
    d->client = avahi_client_new(avahi_threaded_poll_get(d->poll), AvahiClientFlags(0), nullptr, nullptr, &error);
    if (!d->client) {
        WorkbenchLog::warning(
            QStringLiteral("Service browsing unavailable: %1").arg(QString::fromUtf8(avahi_strerror(error))));
        return false;
    }
    d->browser = avahi_service_browser_new(d->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kServiceType, nullptr,
                                           AvahiLookupFlags(0), &Private::browse, d.get());
    if (!d->browser) {
        WorkbenchLog::warning(QStringLiteral("Service browsing unavailable: %1")
                                  .arg(QString::fromUtf8(avahi_strerror(avahi_client_errno(d->client)))));
        return false;
    }
    // The poll thread, and with it browse, starts only after the browser exists.
    avahi_threaded_poll_start(d->poll);
    return true;
}

void VQBonjourBrowser::didFindService(const Service &service)
{
    // Services compare by name, type and domain only, so a repeated report gives no entry and no
    // signals.
    if (m_services.contains(service))
        return;
    emit servicesWillChange();
    m_services.append(service);
    emit servicesDidChange();
}

void VQBonjourBrowser::didRemoveService(const Service &service)
{
    if (!m_services.contains(service))
        return;
    emit servicesWillChange();
    m_services.removeAll(service);
    emit servicesDidChange();
}
