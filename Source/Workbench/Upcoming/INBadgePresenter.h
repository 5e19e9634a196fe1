// Where the application shows its badge (the number of overdue sent invoices): the desktop's launcher
// count where the desktop offers one (the launcher entry API over D-Bus), else the windows' titles. Tests
// stand a recording presenter in its place. Main thread only.
#pragma once

#include <QString>

class INBadgePresenter
{
public:
    virtual ~INBadgePresenter() = default;
    // 0 removes the badge.
    virtual void setBadgeCount(qint64 count) = 0;
};

class INLauncherBadgePresenter : public INBadgePresenter
{
public:
    // `desktopFileName` names the application's desktop entry ("com.morvanta.Ambrel").
    explicit INLauncherBadgePresenter(QString desktopFileName);

    void setBadgeCount(qint64 count) override;

    // Whether a launcher on the session bus listens for counts (a Unity or Plasma shell).
    static bool launcherIsOffered();
    // The title text the windows carry after their own while the count is shown: "Ambrel (3 overdue)";
    // none for no count.
    static QString displayNameForCount(const QString &applicationName, qint64 count);

private:
    QString m_applicationUri;
    bool m_titleShown = false;
};
