// One running application per user session: the first launch takes the name "com.morvanta.Ambrel" on
// the session bus and serves Open(arguments) at "/Application"; a later launch hands its files and links
// to it there and ends. Without a session bus every launch runs on its own (logged). Main thread only.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>

class INSingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.morvanta.Ambrel.Application")

public:
    static const QString kServiceName; // "com.morvanta.Ambrel"
    static const QString kObjectPath; // "/Application"

    enum class Role { Primary, HandedOver, Alone };

    // On the session bus; tests pass a bus of their own.
    explicit INSingleInstance(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~INSingleInstance() override;

    // Takes the name, or hands `arguments` to the instance that has it. Primary: this process serves;
    // HandedOver: another did and this one should end; Alone: no bus (or no answer), this one serves.
    Role start(const QStringList &arguments);

    // What the primary instance does with arguments handed over (an empty list: show yourself).
    void setHandler(std::function<void(const QStringList &arguments)> handler) { m_handler = std::move(handler); }

public slots:
    // Called over the bus by a later launch.
    void Open(const QStringList &arguments);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    std::function<void(const QStringList &)> m_handler;
};
