// Runs one step of a store migration: reads the store of a source model version and writes a new store
// of the destination version through a mapping model. Three stages run in order, each for every entity
// mapping (in the mapping model's order) before the next: creation (the mapping's begin hook, then its
// destination instances), relationships, end (the hooks of EntityMigrationPolicy). The step streams: source objects are read a batch at a time, the destination's
// changes are saved after every batch and both contexts are then replaced, so memory holds one batch
// of objects and a compact table of which source object became which destination object, never the
// whole database. Source and destination objects are plain ManagedObjects (the models a migration uses
// have no classes). One step per manager; used on one thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/Migration/MappingModel.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class EntityMigrationPolicy;
class ManagedObject;
class ManagedObjectContext;
class PersistentStoreCoordinator;

class MigrationManager
{
public:
    // Source objects read, and destination changes saved, per batch.
    static constexpr int kBatchSize = 2000;

    MigrationManager(ManagedObjectModelPtr sourceModel, ManagedObjectModelPtr destinationModel);
    ~MigrationManager();
    MigrationManager(const MigrationManager &) = delete;
    MigrationManager &operator=(const MigrationManager &) = delete;

    // Removes the store file at `path` and its journal, as a failed or replaced migration leaves them.
    static void removeStoreFile(const QString &path);

    // Writes the objects of the store at `sourcePath` into a new store at `destinationPath` (a file
    // already there is removed first). The source store is only read. On failure the partly written
    // destination is removed and *error says which entity mapping failed and why. The metadata keys that
    // higher layers added to the source store are carried over.
    bool migrateStore(const QString &sourcePath, const MappingModel &mapping, const QString &destinationPath,
                      Error *error = nullptr);

    // Told the progress of the step, 0 to 1, after every batch.
    using ProgressHandler = std::function<void(float progress)>;
    void setProgressHandler(ProgressHandler handler) { m_progressHandler = std::move(handler); }
    float migrationProgress() const { return m_progress; }

    // --- For policies, during migrateStore --------------------------------------------------------------
    const ManagedObjectModel &sourceModel() const { return *m_sourceModel; }
    const ManagedObjectModel &destinationModel() const { return *m_destinationModel; }
    const MappingModel &mappingModel() const { return *m_mapping; }
    // The current contexts; replaced after every batch (see EntityMigrationPolicy).
    ManagedObjectContext &sourceContext() const { return *m_sourceContext; }
    ManagedObjectContext &destinationContext() const { return *m_destinationContext; }
    // The object of the source store a URI names (an old object reference), in the current source context;
    // null when it names nothing there (another store, a deleted object, no URI).
    ManagedObject *sourceObjectForURI(const QString &uri) const;
    // Whether the URI names an object of the source store (or of the destination store), whether that
    // object exists or not.
    bool isSourceStoreURI(const QString &uri) const;
    bool isDestinationStoreURI(const QString &uri) const;

    // Records that `destination` was made from `source` under `mapping`.
    void associate(const ManagedObject &source, ManagedObject &destination, const EntityMapping &mapping);
    // The destination instances made from `source` under the named mapping, in the order they were made.
    QList<ManagedObject *> destinationInstances(const QString &mappingName, const ManagedObject &source);
    // The counterpart of `source` whatever mapping made it: the last instance of the first mapping (in the
    // mapping model's order) that made any; null when none did.
    ManagedObject *destinationInstanceForSourceInstance(const ManagedObject &source);

    // Walks every stored object of an entity (with its sub-entities) of the source or destination store,
    // a batch at a time in fresh contexts; changes are saved after each batch. `visit` returns false to
    // stop with *error. Only begin and end hooks may walk: elsewhere it fails.
    using Visitor = std::function<bool(ManagedObject &object, Error *error)>;
    bool enumerateSourceObjects(const QString &entityName, const Visitor &visit, Error *error);
    bool enumerateDestinationObjects(const QString &entityName, const Visitor &visit, Error *error);
    // Every source object of a mapping (its source filter applied) with its destination instances.
    using PairVisitor
        = std::function<bool(ManagedObject &source, const QList<ManagedObject *> &destinations, Error *error)>;
    bool enumerateInstances(const EntityMapping &mapping, const PairVisitor &visit, Error *error);

    // Saves the destination's changes and starts fresh contexts.
    bool flush(Error *error);

private:
    struct Association;
    struct MappingState;
    enum class Stage { Idle, Begin, Create, Relationships, End };

    bool runStages(Error *error);
    bool runInstanceStage(MappingState &state, Stage stage, Error *error);
    // Every source object of the state's mapping, page by page; flushes after each page.
    bool walkSourceObjects(const MappingState &state, const std::function<bool(ManagedObject &, Error *)> &visit,
                           Error *error);
    bool walkStore(bool source, const EntityDescription &entity, const std::function<bool(ManagedObject &, Error *)> &visit,
                   Error *error);
    MappingState *state(const QString &mappingName);
    QList<ManagedObject *> instancesFor(MappingState &state, const ManagedObject &source);
    void resetContexts();
    void advance(qint64 units);
    bool stageFailed(const EntityMapping *mapping, const Error &cause, Error *error) const;

    ManagedObjectModelPtr m_sourceModel;
    ManagedObjectModelPtr m_destinationModel;
    const MappingModel *m_mapping = nullptr;
    std::shared_ptr<PersistentStoreCoordinator> m_sourceCoordinator;
    std::shared_ptr<PersistentStoreCoordinator> m_destinationCoordinator;
    std::unique_ptr<ManagedObjectContext> m_sourceContext;
    std::unique_ptr<ManagedObjectContext> m_destinationContext;
    std::vector<std::unique_ptr<MappingState>> m_states;
    QHash<QString, MappingState *> m_statesByName;
    Stage m_stage = Stage::Idle;
    bool m_walking = false;
    qint64 m_totalUnits = 0;
    qint64 m_doneUnits = 0;
    float m_progress = 0;
    ProgressHandler m_progressHandler;
};
