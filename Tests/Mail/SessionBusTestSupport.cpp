// GLib's headers come before any Qt header: Qt's "signals" keyword would break them.
#include <gio/gio.h>

#include "Mail/MailTestSupport.h"

namespace MailTest {

void keepProcessWhenSessionBusStops()
{
    // The process's one connection to the session bus, made by the keyring's first use (not made here
    // when there is none: without an address GLib would launch a bus of its own).
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    if (GDBusConnection *connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        g_object_unref(connection);
    }
}

} // namespace MailTest
