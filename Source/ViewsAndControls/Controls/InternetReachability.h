// Whether the internet can be reached, for offering what needs it (an update check, an online service).
// Asks the system's network information through Qt's backend; it never waits for a connection. Main
// thread only.
#pragma once

#include <QNetworkInformation>

namespace InternetReachability {

// True unless the system says the internet is out of reach (disconnected, or a local or site network
// only). Without a backend, or when the backend cannot tell, the answer is true: nothing is refused
// for want of knowing.
bool internetOnline();

// The answer for a reachability the backend gives.
bool isOnline(QNetworkInformation::Reachability reachability);

} // namespace InternetReachability
