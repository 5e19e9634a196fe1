// The databases the start window shows: one location coordinator per database the user has opened
// that still exists, in the order first opened. Rebuilt when a database is opened or created, when the
// start window comes to the front, after a removal and after a restore; says so only when the list
// changed. Also makes package copies (restore, Save As) under a progress window. Main thread only.
#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Workbench/Application/INApplicationServices.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class INDBLocationCoordinator;
class QWidget;

class INDBLocalManager : public QObject
{
    Q_OBJECT

public:
    explicit INDBLocalManager(const INApplicationServices &services, QObject *parent = nullptr);
    ~INDBLocalManager() override;

    const std::vector<std::unique_ptr<INDBLocationCoordinator>> &databaseBundles() const { return m_bundles; }
    // The known database at the package, or null.
    INDBLocationCoordinator *bundleForPath(const QString &packagePath) const;

    // Rebuilds the list from the recent databases.
    void refreshDatabaseBundles();

    // Copies the database's store, layouts and attachments to a new package at `target` (an existing one
    // goes to the Trash first) under a progress window on `window`; a failure is shown. Its result.
    [[nodiscard]] bool saveLocation(const INDBLocationCoordinator &location, const QString &target, QWidget *window);

signals:
    void databaseBundlesChanged();

private:
    INApplicationServices m_services;
    std::vector<std::unique_ptr<INDBLocationCoordinator>> m_bundles;
    std::vector<NotificationCenter::Observation> m_observations;
};
