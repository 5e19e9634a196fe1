// Keeps the list of the network services of the application's own type ("_invoice._tcp") in the default
// domains, found through the Avahi daemon on a thread of its own and handed to the main thread. Without
// a daemon it logs why and lists nothing. Main thread for its owner.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class VQBonjourBrowser : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kServiceType = "_invoice._tcp";

    struct Service
    {
        QString name;
        QString type;
        QString domain;
        bool operator==(const Service &other) const = default;
    };

    explicit VQBonjourBrowser(QObject *parent = nullptr);
    ~VQBonjourBrowser() override;

    // Starts searching (once); false, logged, when no daemon answers.
    bool start();
    const QList<Service> &services() const { return m_services; }

    // What the daemon reports, on the main thread (tests tell it directly).
    void didFindService(const Service &service);
    void didRemoveService(const Service &service);

signals:
    // Before and after each change of services().
    void servicesWillChange();
    void servicesDidChange();

private:
    QList<Service> m_services;
    struct Private;
    std::unique_ptr<Private> d;
};
