/*
 * Turns the backend's reachability into a yes or no, counting Online and Unknown as reachable and
 * every other value as not.
 */
#include "ViewsAndControls/Controls/InternetReachability.h"

namespace InternetReachability {

bool isOnline(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        return false;
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return true;
}

bool internetOnline()
{
    // The default backend is loaded on the first call that finds none; if loading fails, the
    // answer is true.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return true;
    return isOnline(QNetworkInformation::instance()->reachability());
}

} // namespace InternetReachability
