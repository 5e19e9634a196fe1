// Brings a layout written with an older layout version to the current one: runs every registered
// migration of a newer version, in ascending order of versions and within a version in registration
// order, then stamps the layout with the current version. Migrations register themselves at start-up
// (the migration library, above this one). A layout of a newer version than the current one keeps its
// version. One shared instance for the process; main thread only.
#pragma once

#include "Layout/Migration/INLayoutMigration.h"

#include <QMap>

#include <functional>
#include <memory>
#include <vector>

class INLayoutMigrationManager
{
public:
    static constexpr qint64 kCurrentLayoutVersion = 5;
    using Factory = std::function<std::unique_ptr<INLayoutMigration>()>;

    static INLayoutMigrationManager &sharedManager();

    void addMigrationClass(Factory factory, qint64 version);
    // Whether any migration is registered for the version.
    bool hasMigrationForVersion(qint64 version) const { return m_migrations.contains(version); }
    // The migrations of every version greater than `version`.
    std::vector<Factory> migrationClassesForVersion(qint64 version) const;
    // True when the layout is now at the current version (or a newer one); a migration that fails stops
    // the run and leaves the version as it was.
    bool runMigrationForLayout(ILLayout &layout, Error *error = nullptr) const;

private:
    QMap<qint64, std::vector<Factory>> m_migrations;
};
