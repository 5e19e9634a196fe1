#include "Workbench/Upcoming/INBadgePresenter.h"

#include "Platform/Foundation/StringTables.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QLocale>
#include <QVariantMap>

namespace {

// The launcher entry API: a signal on the session bus naming the application's desktop entry.
const QString kLauncherEntryPath = QStringLiteral("/com/morvanta/Ambrel/LauncherEntry");
const QString kLauncherEntryInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
// Shells known to listen for it.
const QStringList kLauncherServices { QStringLiteral("com.canonical.Unity"), QStringLiteral("org.kde.plasmashell") };

} // namespace

INLauncherBadgePresenter::INLauncherBadgePresenter(QString desktopFileName)
    : m_applicationUri(QStringLiteral("application://%1.desktop").arg(desktopFileName))
{ }

bool INLauncherBadgePresenter::launcherIsOffered()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    for (const QString &service : kLauncherServices)
        if (bus.interface()->isServiceRegistered(service))
            return true;
    return false;
}

QString INLauncherBadgePresenter::displayNameForCount(const QString &applicationName, qint64 count)
{
    if (count <= 0)
        return QString();
    return localizedAppString(QStringLiteral("%1 (%2 overdue)")).arg(applicationName, QLocale().toString(count));
}

void INLauncherBadgePresenter::setBadgeCount(qint64 count)
{
    if (launcherIsOffered()) {
        QDBusMessage update = QDBusMessage::createSignal(kLauncherEntryPath, kLauncherEntryInterface, QStringLiteral("Update"));
        update << m_applicationUri
               << QVariantMap { { QStringLiteral("count"), count }, { QStringLiteral("count-visible"), count > 0 } };
        QDBusConnection::sessionBus().send(update);
        return;
    }
    // Qt shows a display name that is set after every window's own title; an empty one adds nothing.
    if (count <= 0 && !m_titleShown)
        return;
    QGuiApplication::setApplicationDisplayName(displayNameForCount(QGuiApplication::applicationName(), count));
    m_titleShown = count > 0;
}
