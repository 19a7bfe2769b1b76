#include "SessionBus.h"

#include <QDBusConnection>
#include <QtGlobal>

std::jthread ConnectSessionBusAhead()
{
    // Only to a bus whose address the desktop gave. Without one the bus library
    // forks a helper to start a bus, and forking while the start's other threads
    // run is best left to the toolkit, which does it if it ever needs the bus.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return {};
    }
    // The connection lives on the toolkit's own bus thread; this one only waits.
    return std::jthread([] { QDBusConnection::sessionBus(); });
}
