/*
 * Registers migration factories under the layout version they bring a layout to, and runs them on
 * one layout in ascending version order. A run builds one migration object per factory, turns undo
 * registration off while that migration works, and stops at the first failure. Only when every
 * migration succeeds is the layout stamped with the current version, so a failed run leaves the
 * version as it was and a later run starts from the same point.
 */
#include "Layout/Migration/INLayoutMigrationManager.h"

#include "Layout/Document/ILLayout.h"
#include "Platform/Undo/UndoManager.h"

#include <QScopeGuard>

INLayoutMigrationManager &INLayoutMigrationManager::sharedManager()
{
    static INLayoutMigrationManager manager;
    return manager;
}

void INLayoutMigrationManager::addMigrationClass(Factory factory, qint64 version)
{
    m_migrations[version].push_back(std::move(factory));
}

std::vector<INLayoutMigrationManager::Factory> INLayoutMigrationManager::migrationClassesForVersion(qint64 version) const
{
    std::vector<Factory> result;
    // upperBound skips the layout's own version and all below it: a layout at version 3 gets the
    // migrations of 4 and 5 but not those of 3. QMap keeps its keys sorted, which gives the
    // ascending version order.
    for (auto it = m_migrations.upperBound(version); it != m_migrations.end(); ++it)
        result.insert(result.end(), it.value().begin(), it.value().end());
    return result;
}

bool INLayoutMigrationManager::runMigrationForLayout(ILLayout &layout, Error *error) const
{
    for (const Factory &factory : migrationClassesForVersion(layout.layoutVersion())) {
        const std::unique_ptr<INLayoutMigration> migration = factory();
        UndoManager *undo = layout.undoManager();
        if (undo)
            undo->disableUndoRegistration();
        // The guard turns undo registration back on when the iteration ends, and also on the early
        // return after a failing migration, so the layout's undo manager is never left disabled.
        auto enable = qScopeGuard([undo] {
            if (undo)
                undo->enableUndoRegistration();
        });
        if (!migration->runMigrationForLayout(layout, error))
            return false;
    }
    // A layout from a newer version keeps its version: stamping it lower would make it look older than
    // what it holds.
    if (layout.layoutVersion() < kCurrentLayoutVersion)
        layout.setLayoutVersion(kCurrentLayoutVersion);
    return true;
}
