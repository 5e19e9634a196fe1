// Brings a store written by an older model version to the current one, step by step along the mapping
// models of the manifest. Every step writes a new file beside the store ("Ambrel.db" migrated to the
// model "M" is written as "Ambrel.M.db") from the previous one; only when the last step has succeeded
// does its file replace the store, in one rename. A failure anywhere removes every file the migration
// wrote and leaves the store as it was, with an error that names the failing step and its cause. The
// number of steps is bounded by the number of versions: a manifest can never make it go round.
// One migration per call; used on one thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/Migration/MappingModel.h"
#include "Platform/ObjectStore/Migration/ModelVersionManifest.h"

#include <QList>
#include <QString>

class ProgressiveMigrationManager;

// Optional hooks; not owned by the manager.
class ProgressiveMigrationDelegate
{
public:
    virtual ~ProgressiveMigrationDelegate() = default;
    // Mapping models to run for the next step instead of the one the manifest gives (empty: that one).
    // Each runs from the same source store into the step's file; the last one's outcome counts.
    virtual QList<MappingModelPtr> mappingModelsForSourceModel(ProgressiveMigrationManager &manager,
                                                              const ManagedObjectModel &sourceModel);
    // The progress of the whole migration, 0 to 1.
    virtual void migrationProgress(ProgressiveMigrationManager &manager, float progress);
};

class ProgressiveMigrationManager
{
public:
    explicit ProgressiveMigrationManager(ModelVersionManifestPtr manifest = ModelVersionManifest::shared());

    ProgressiveMigrationDelegate *delegate() const { return m_delegate; }
    void setDelegate(ProgressiveMigrationDelegate *delegate) { m_delegate = delegate; }

    // True when the store at `storePath` is now compatible with `finalModel` (at once, without touching
    // it, when it already was). Errors: the store's metadata cannot be read; "No models found!"; "No
    // mapping model found in bundle" (the store's version is not listed, or nothing leads from it to the
    // final model); a failed step, naming both versions and the cause.
    bool progressivelyMigrate(const QString &storePath, const ManagedObjectModel &finalModel, Error *error = nullptr);

    // "<folder>/<store name without extension>.<model name>.<store extension>".
    static QString destinationStorePath(const QString &storePath, const QString &modelName);

private:
    bool migrateStep(const QString &from, const QString &to, const ManagedObjectModelPtr &sourceModel,
                     const MappingModelPtr &mapping, int step, int steps, Error *error);
    void reportProgress(float progress);

    ModelVersionManifestPtr m_manifest;
    ProgressiveMigrationDelegate *m_delegate = nullptr;
    int m_loggedPercent = -1;
};
