/*
 * Migrates a store in two phases. First it plans the whole chain of mapping models: starting from
 * the store's listed version, it asks the manifest for the nearest next step until a reached
 * version's entity hashes satisfy the final model. Only then does it run the steps. Each step
 * hands one or more mapping models to a fresh MigrationManager, which reads the previous file and
 * writes the next one beside the store. Each intermediate file is removed after the step that read
 * it, and the last file replaces the store by one rename. Each step's progress is scaled into the
 * whole run and logged once per whole percent.
 */
#include "Platform/ObjectStore/Migration/ProgressiveMigrationManager.h"

#include "Platform/ObjectStore/Migration/MigrationError.h"
#include "Platform/ObjectStore/Migration/MigrationLog.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// When there is a cause, it is attached under the underlying-error key so callers can reach the
// step's own error.
bool migrationError(Error *error, const QString &description, const Error &cause = {})
{
    QVariantMap userInfo;
    if (!cause.isNull())
        userInfo.insert(Error::kUnderlyingErrorKey, QVariant::fromValue(cause));
    return Error::set(error, MigrationError::kDomain, MigrationError::kCode, description, userInfo);
}

} // namespace

// Default hooks: no replacement mappings, so migrateStep uses the manifest's mapping, and progress
// reports go nowhere.
QList<MappingModelPtr> ProgressiveMigrationDelegate::mappingModelsForSourceModel(ProgressiveMigrationManager &,
                                                                                const ManagedObjectModel &)
{
    return {};
}

void ProgressiveMigrationDelegate::migrationProgress(ProgressiveMigrationManager &, float)
{
}

ProgressiveMigrationManager::ProgressiveMigrationManager(ModelVersionManifestPtr manifest)
    : m_manifest(std::move(manifest))
{
}

// Example: "/data/Ambrel.db" and "M" give "/data/Ambrel.M.db". completeBaseName keeps every dot
// but the last, so "a.b.db" gives "a.b.M.db".
QString ProgressiveMigrationManager::destinationStorePath(const QString &storePath, const QString &modelName)
{
    const QFileInfo store(storePath);
    const QString base = store.path() + QLatin1Char('/') + store.completeBaseName();
    return QStringLiteral("%1.%2.%3").arg(base, modelName, store.suffix());
}

bool ProgressiveMigrationManager::progressivelyMigrate(const QString &storePath, const ManagedObjectModel &finalModel,
                                                       Error *error)
{
    Error readError;
    const QVariantMap metadata = PersistentStoreCoordinator::metadataForPersistentStore(storePath, &readError);
    // Empty metadata is taken to mean an unreadable store, and the read error is passed on as it
    // is.
    if (metadata.isEmpty())
        return Error::set(error, readError);
    // Already compatible: returns before any file is written or any mapping is loaded.
    if (finalModel.isCompatibleWithStoreMetadata(metadata))
        return true;
    if (!m_manifest || m_manifest->versionNames().isEmpty())
        return migrationError(error, QStringLiteral("No models found!"));

    // The whole path first: each step leads to a later listed version, so there are fewer steps than versions.
    const QString storeVersion = m_manifest->versionForStoreMetadata(metadata);
    QList<MappingModelPtr> path;
    QString version = storeVersion;
    bool reached = false;
    // An unlisted store version leaves version empty, so the loop never runs and the call ends
    // with "No mapping model found in bundle". The size bound stops any chain longer than the
    // version list.
    while (!version.isEmpty() && path.size() < m_manifest->versionNames().size()) {
        Error loadError;
        const MappingModelPtr mapping = m_manifest->nextMapping(version, &loadError);
        // Null without an error means no mapping leads on from this version. The loop then breaks
        // with reached still false.
        if (!mapping) {
            if (!loadError.isNull())
                return Error::set(error, loadError);
            break;
        }
        path.append(mapping);
        version = mapping->destinationVersion();
        const ManagedObjectModelPtr reachedModel = m_manifest->model(version, &loadError);
        if (!reachedModel)
            return Error::set(error, loadError);
        // Only the reached model's entity hashes are offered as metadata. The plan therefore stops
        // at the first version the final model accepts, even if the manifest lists later ones.
        if (finalModel.isCompatibleWithStoreMetadata(
                { { PersistentStoreCoordinator::kEntityVersionHashesKey, reachedModel->entityVersionHashes() } })) {
            reached = true;
            break;
        }
    }
    if (!reached)
        return migrationError(error, QStringLiteral("No mapping model found in bundle"));

    // Reset so the first report of this run is logged even if its percent matches the last one of
    // an earlier run.
    m_loggedPercent = -1;
    QString current = storePath;
    for (int step = 0; step < path.size(); ++step) {
        const MappingModelPtr &mapping = path.at(step);
        Error loadError;
        const ManagedObjectModelPtr sourceModel = m_manifest->model(mapping->sourceVersion(), &loadError);
        // The destination model is loaded here with an error, so a missing one fails before the
        // step starts. migrateStep then gets it from the manifest's cache.
        if (!sourceModel || !m_manifest->model(mapping->destinationVersion(), &loadError)) {
            if (current != storePath)
                MigrationManager::removeStoreFile(current);
            return Error::set(error, loadError);
        }
        // Every step file is named from the original store path, so all of them lie in the store's
        // folder.
        const QString destination = destinationStorePath(storePath, mapping->destinationVersion());
        Error stepError;
        const bool migrated
            = migrateStep(current, destination, sourceModel, mapping, step, int(path.size()), &stepError);
        // The store of the step before is no longer needed, whatever happened; the original always stays.
        if (current != storePath)
            MigrationManager::removeStoreFile(current);
        // The step's error is both quoted in the message and attached as the underlying cause.
        if (!migrated)
            return migrationError(error,
                                  QStringLiteral("The database could not be migrated from the data model “%1” to “%2”: "
                                                 "%3")
                                      .arg(mapping->sourceVersion(), mapping->destinationVersion(),
                                           stepError.localizedDescription()),
                                  stepError);
        current = destination;
    }

    // One rename puts the migrated store in place of the old one: the store is never half replaced.
    if (std::rename(QFile::encodeName(current).constData(), QFile::encodeName(storePath).constData()) != 0) {
        // errno is read before removeStoreFile runs, since that call could overwrite it.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        MigrationManager::removeStoreFile(current);
        return migrationError(error, QStringLiteral("The migrated database could not replace the old one: %1.").arg(reason));
    }
    // After the rename, the migrated file's journal stays under the old name and is no longer
    // needed.
    QFile::remove(current + QStringLiteral("-journal"));
    // The rename itself reaches the disk with the folder that records it.
    const int folder = ::open(QFile::encodeName(QFileInfo(storePath).path()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    // A final report of exactly 1 closes the run for the log and the delegate.
    reportProgress(1);
    return true;
}

bool ProgressiveMigrationManager::migrateStep(const QString &from, const QString &to,
                                              const ManagedObjectModelPtr &sourceModel, const MappingModelPtr &mapping,
                                              int step, int steps, Error *error)
{
    QList<MappingModelPtr> mappings;
    // A delegate's list replaces the manifest's mapping; an empty list falls back to the
    // manifest's mapping.
    if (m_delegate)
        mappings = m_delegate->mappingModelsForSourceModel(*this, *sourceModel);
    if (mappings.isEmpty())
        mappings.append(mapping);
    bool migrated = false;
    // Each pass gets its own MigrationManager and writes the same destination path, which
    // migrateStore clears first. Only the last pass's file and result remain.
    for (const MappingModelPtr &pass : std::as_const(mappings)) {
        MigrationManager manager(sourceModel, m_manifest->model(mapping->destinationVersion()));
        manager.setProgressHandler(
            [this, step, steps](float progress) { reportProgress((float(step) + progress) / float(steps)); });
        migrated = manager.migrateStore(from, *pass, to, error);
    }
    return migrated;
}

void ProgressiveMigrationManager::reportProgress(float progress)
{
    // Truncated to a whole percent, so 0.4567 gives 45. The log line is written only when that
    // number changes, but the delegate gets every report.
    const int percent = int(progress * 100);
    if (percent != m_loggedPercent) {
        m_loggedPercent = percent;
        MigrationLog::info(QStringLiteral("progress: %1").arg(double(progress), 0, 'f', 6));
    }
    if (m_delegate)
        m_delegate->migrationProgress(*this, progress);
}
