/*
 * Runs one migration step: reads a source store file and writes a new destination store file, with
 * one coordinator and one context per side. migrateStore validates the mapping, opens both stores
 * and gives each entity mapping a MappingState with its policy. runStages then calls the policies
 * in a fixed order: begin hook and creation per mapping, relationships for all, end hooks for all.
 * Objects are visited in pages of kBatchSize. After each page, flush saves the destination, turns
 * pending associations into saved keys and replaces both contexts. Policies call back to associate
 * objects and look up instances.
 */
#include "Platform/ObjectStore/Migration/MigrationManager.h"

#include "Platform/Core/Assert.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"
#include "Platform/ObjectStore/Migration/EntityMigrationPolicyRegistry.h"
#include "Platform/ObjectStore/Migration/MigrationError.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>

// Which destination object was made from which source object. Keys are unique across a store's tables,
// so a source key alone names its object. Saved associations of a mapping are kept sorted by source key
// (the create stage reads sources in key order, so they arrive sorted) and found by binary search; those of
// the batch not yet saved are kept as objects until the batch is saved and they have their keys.
struct MigrationManager::Association
{
    qint64 source;
    qint64 destination;
    // The destination entity is kept beside its key because instancesFor needs both to rebuild the
    // ManagedObjectID.
    const EntityDescription *entity;
};

// Per-mapping bookkeeping, owned by m_states and reached by mapping name through m_statesByName
// for the whole step.
struct MigrationManager::MappingState
{
    const EntityMapping *mapping = nullptr;
    std::unique_ptr<EntityMigrationPolicy> policy;
    const EntityDescription *sourceEntity = nullptr;
    const EntityDescription *destinationEntity = nullptr;
    std::vector<Association> saved;
    bool sorted = true;
    // Associations made since the last flush, keyed by source key, holding destination objects
    // whose keys are still temporary.
    QHash<qint64, QList<ManagedObject *>> pending;
};

void MigrationManager::removeStoreFile(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

MigrationManager::MigrationManager(ManagedObjectModelPtr sourceModel, ManagedObjectModelPtr destinationModel)
    : m_sourceModel(std::move(sourceModel))
    , m_destinationModel(std::move(destinationModel))
{
    AMBREL_ASSERT(m_sourceModel && m_destinationModel, "A migration needs both models");
}

// Defined here, where MappingState is complete, so the unique_ptrs that hold it can be destroyed.
MigrationManager::~MigrationManager() = default;

bool MigrationManager::migrateStore(const QString &sourcePath, const MappingModel &mapping,
                                    const QString &destinationPath, Error *error)
{
    // m_mapping is set below and never cleared, so a manager can run migrateStore only once.
    AMBREL_ASSERT(m_stage == Stage::Idle && !m_mapping, "A migration manager runs one step");
    m_mapping = &mapping;
    // A mapping that does not fit the models fails before any file is touched.
    if (!mapping.validate(*m_sourceModel, *m_destinationModel, error))
        return false;

    // A destination left by an earlier attempt that stopped half way would mix with this one.
    removeStoreFile(destinationPath);
    // Contexts go before their coordinators, which close the store files.
    auto close = [this] {
        m_sourceContext.reset();
        m_destinationContext.reset();
        m_sourceCoordinator.reset();
        m_destinationCoordinator.reset();
        m_states.clear();
        m_statesByName.clear();
        m_stage = Stage::Idle;
    };
    // Any failure after this point closes everything and deletes the half-written destination
    // file.
    auto fail = [&](const Error &cause) {
        close();
        removeStoreFile(destinationPath);
        return Error::set(error, cause);
    };

    Error openError;
    m_sourceCoordinator = std::make_shared<PersistentStoreCoordinator>(m_sourceModel);
    // Both stores are this step's alone: their locks are taken once, not for every statement.
    if (!m_sourceCoordinator->addPersistentStore(sourcePath, &openError)
        || !m_sourceCoordinator->setExclusiveLocking(true, &openError))
        return fail(openError);
    const QVariantMap sourceMetadata = m_sourceCoordinator->metadata();
    m_destinationCoordinator = std::make_shared<PersistentStoreCoordinator>(m_destinationModel);
    // The new store is only used once the whole step succeeded: its many saves need not each wait for
    // the disk. The last save, with synchronous writes on again, brings all of it there.
    if (!m_destinationCoordinator->addPersistentStore(destinationPath, &openError)
        || !m_destinationCoordinator->setSynchronousWrites(false, &openError)
        || !m_destinationCoordinator->setExclusiveLocking(true, &openError))
        return fail(openError);

    for (const EntityMapping &entityMapping : mapping.entityMappings()) {
        auto state = std::make_unique<MappingState>();
        state->mapping = &entityMapping;
        // An empty policy name gives the plain policy; a name nobody registered gives null and
        // ends the step.
        state->policy = EntityMigrationPolicyRegistry::makePolicy(entityMapping.policyClassName);
        if (!state->policy)
            return fail(Error(MigrationError::kDomain, MigrationError::kCode,
                              QStringLiteral("The entity mapping “%1” names the policy “%2”, which this version "
                                             "does not have.")
                                  .arg(entityMapping.name, entityMapping.policyClassName)));
        state->sourceEntity
            = entityMapping.sourceEntityName.isEmpty() ? nullptr : m_sourceModel->entity(entityMapping.sourceEntityName);
        state->destinationEntity = entityMapping.destinationEntityName.isEmpty()
            ? nullptr
            : m_destinationModel->entity(entityMapping.destinationEntityName);
        // The raw pointer stays valid while m_states grows, since each state lives in its own heap
        // allocation.
        m_statesByName.insert(entityMapping.name, state.get());
        m_states.push_back(std::move(state));
    }
    // Creates the contexts that the counting below and the stages read through.
    resetContexts();

    // Progress counts source objects twice (created, then related) and one unit per hook of the other stages.
    m_totalUnits = qint64(m_states.size()) * 2;
    // Example: three mappings, one of them over a source entity whose concrete entities hold 100
    // and 50 stored objects, give 3 * 2 + 2 * 150 = 306 units. A negative count is taken as 0.
    for (const auto &state : m_states) {
        if (!state->sourceEntity)
            continue;
        for (const EntityDescription *concrete : state->sourceEntity->concreteEntities())
            m_totalUnits += 2 * std::max<qint64>(0, m_sourceContext->countStoredObjects(*concrete));
    }
    m_doneUnits = 0;
    m_progress = 0;

    Error stageError;
    if (!runStages(&stageError))
        return fail(stageError);

    QVariantMap carried;
    // Everything except the source store's identifier, model version and entity version hashes is
    // copied into the destination metadata.
    for (auto it = sourceMetadata.begin(); it != sourceMetadata.end(); ++it) {
        if (it.key() != PersistentStoreCoordinator::kStoreUUIDKey
            && it.key() != PersistentStoreCoordinator::kModelVersionKey
            && it.key() != PersistentStoreCoordinator::kEntityVersionHashesKey)
            carried.insert(it.key(), it.value());
    }
    // What higher layers keep beside the objects goes along: the metadata and the save records.
    std::vector<SaveRecord> records;
    if (!m_sourceCoordinator->saveRecords(&records, &stageError)
        || !m_destinationCoordinator->setSynchronousWrites(true, &stageError)
        || !m_destinationCoordinator->updateSaveRecords(0, records, carried, &stageError))
        return fail(stageError);
    // The handler is told 1 only after both stores are closed.
    close();
    m_progress = 1;
    if (m_progressHandler)
        m_progressHandler(m_progress);
    return true;
}

// Each hook is followed by flush, so objects a begin or end hook makes are saved and their
// associations recorded before the next mapping runs. The first failure stops the step, wrapped by
// stageFailed with the mapping's name.
bool MigrationManager::runStages(Error *error)
{
    // Creation: each mapping begins right before its own instances are made, so its begin hook finds what
    // the mappings before it created.
    for (const auto &state : m_states) {
        m_stage = Stage::Begin;
        Error hookError;
        if (!state->policy->beginEntityMapping(*state->mapping, *this, &hookError) || !flush(&hookError))
            return stageFailed(state->mapping, hookError, error);
        advance(1);
        if (!runInstanceStage(*state, Stage::Create, error))
            return false;
    }
    for (const auto &state : m_states) {
        if (!runInstanceStage(*state, Stage::Relationships, error))
            return false;
    }
    m_stage = Stage::End;
    for (const auto &state : m_states) {
        Error hookError;
        if (!state->policy->endEntityMapping(*state->mapping, *this, &hookError) || !flush(&hookError))
            return stageFailed(state->mapping, hookError, error);
        advance(1);
    }
    return true;
}

// Mappings without a source entity (Add, or Custom without a source) have no instance stage; only
// their begin and end hooks run.
bool MigrationManager::runInstanceStage(MappingState &state, Stage stage, Error *error)
{
    m_stage = stage;
    if (!state.sourceEntity)
        return true;
    Error hookError;
    const bool done = walkSourceObjects(state, [&](ManagedObject &source, Error *visitError) {
        if (stage == Stage::Create)
            return state.policy->createDestinationInstances(source, *state.mapping, *this, visitError);
        // The policy is called once per destination instance this mapping made from the source,
        // and not at all for a source with none.
        for (ManagedObject *destination : instancesFor(state, source)) {
            if (!state.policy->createRelationships(source, *destination, *state.mapping, *this, visitError))
                return false;
        }
        return true;
    }, &hookError);
    // A hook that returns false, or a failed read during the walk, becomes the step's error
    // through stageFailed.
    return done || stageFailed(state.mapping, hookError, error);
}

bool MigrationManager::walkSourceObjects(const MappingState &state,
                                         const std::function<bool(ManagedObject &, Error *)> &visit, Error *error)
{
    const PredicatePtr &filter = state.mapping->sourcePredicate;
    // Only the instance stages move progress: one unit per walked object, whether the filter takes
    // it or not, which matches the counts made in migrateStore. Walks started by hooks add
    // nothing.
    const bool counts = m_stage == Stage::Create || m_stage == Stage::Relationships;
    return walkStore(true, *state.sourceEntity, [&](ManagedObject &source, Error *visitError) {
        if (counts)
            advance(1);
        if (filter && !filter->evaluate(source.toVariant()))
            return true;
        return visit(source, visitError);
    }, error);
}

bool MigrationManager::walkStore(bool source, const EntityDescription &entity,
                                 const std::function<bool(ManagedObject &, Error *)> &visit, Error *error)
{
    // Walks cannot nest. During the create and relationship stages a walk is already running, so a
    // policy can only start one from a begin or end hook.
    if (m_walking)
        return Error::set(error, MigrationError::kDomain, MigrationError::kCode,
                          QStringLiteral("A store can only be walked through from a begin or end hook."));
    m_walking = true;
    auto done = qScopeGuard([this] { m_walking = false; });
    // Each concrete entity is paged by key: every fetch asks for up to kBatchSize objects after
    // the last key of the previous page, starting from 0.
    for (const EntityDescription *concrete : entity.concreteEntities()) {
        qint64 after = 0;
        for (;;) {
            // Taken again on each page because the flush below replaces both contexts.
            ManagedObjectContext &context = source ? *m_sourceContext : *m_destinationContext;
            Error readError;
            const QList<ManagedObject *> page = context.fetchStoredObjects(*concrete, after, kBatchSize, &readError);
            if (!readError.isNull())
                return Error::set(error, readError);
            if (page.isEmpty())
                break;
            // Taken before visiting, because the flush after the page replaces the context these
            // objects came from.
            after = page.last()->objectID().key();
            for (ManagedObject *object : page) {
                if (!object->isValid() || object->isDeleted())
                    continue;
                if (!visit(*object, error))
                    return false;
            }
            if (!flush(error))
                return false;
        }
    }
    return true;
}

// An entity name the model does not know gives success with no visits.
bool MigrationManager::enumerateSourceObjects(const QString &entityName, const Visitor &visit, Error *error)
{
    const EntityDescription *entity = m_sourceModel->entity(entityName);
    if (!entity)
        return true;
    return walkStore(true, *entity, visit, error);
}

bool MigrationManager::enumerateDestinationObjects(const QString &entityName, const Visitor &visit, Error *error)
{
    const EntityDescription *entity = m_destinationModel->entity(entityName);
    if (!entity)
        return true;
    return walkStore(false, *entity, visit, error);
}

// Hands each source object that passes the mapping's filter to the visitor together with its
// destination instances. An unknown mapping, or one without a source entity, visits nothing.
bool MigrationManager::enumerateInstances(const EntityMapping &mapping, const PairVisitor &visit, Error *error)
{
    MappingState *mappingState = state(mapping.name);
    if (!mappingState || !mappingState->sourceEntity)
        return true;
    return walkSourceObjects(*mappingState, [&](ManagedObject &source, Error *visitError) {
        return visit(source, instancesFor(*mappingState, source), visitError);
    }, error);
}

// Saving gives pending destination objects their permanent keys, so only after it can they become
// saved associations. Objects still temporary, invalid or deleted are dropped. The sorted flag is
// cleared whenever a key lower than the last saved one arrives, which QHash's unspecified
// iteration order allows; instancesFor sorts when it next needs to.
bool MigrationManager::flush(Error *error)
{
    if (m_destinationContext->hasChanges() && !m_destinationContext->save(error))
        return false;
    for (const auto &state : m_states) {
        for (auto it = state->pending.cbegin(); it != state->pending.cend(); ++it) {
            for (ManagedObject *object : it.value()) {
                const ManagedObjectID &id = object->objectID();
                if (!object->isValid() || object->isDeleted() || id.isTemporaryID())
                    continue;
                if (!state->saved.empty() && state->saved.back().source > it.key())
                    state->sorted = false;
                state->saved.push_back({ it.key(), id.key(), id.entity() });
            }
        }
        state->pending.clear();
    }
    resetContexts();
    return true;
}

// Fresh contexts without undo managers, so no undo history builds up and loaded objects do not
// pile up across pages. Object pointers taken before a reset are not to be used after it.
void MigrationManager::resetContexts()
{
    m_destinationContext.reset();
    m_sourceContext.reset();
    m_sourceContext = std::make_unique<ManagedObjectContext>();
    m_sourceContext->setUndoManager(nullptr);
    m_sourceContext->setPersistentStoreCoordinator(m_sourceCoordinator);
    m_destinationContext = std::make_unique<ManagedObjectContext>();
    m_destinationContext->setUndoManager(nullptr);
    m_destinationContext->setPersistentStoreCoordinator(m_destinationCoordinator);
}

void MigrationManager::advance(qint64 units)
{
    m_doneUnits += units;
    const float progress = m_totalUnits > 0 ? float(std::min(m_doneUnits, m_totalUnits)) / float(m_totalUnits) : 0;
    // Told about once per batch, not for every object.
    if (m_progressHandler && (m_doneUnits % kBatchSize == 0 || progress - m_progress >= 0.01f || units > 1))
        m_progressHandler(progress);
    m_progress = progress;
}

bool MigrationManager::stageFailed(const EntityMapping *mapping, const Error &cause, Error *error) const
{
    // A hook that returned false without setting an error still gets a reason, and the cause is
    // attached under the underlying-error key.
    const QString reason = cause.isNull() ? QStringLiteral("its policy gave no reason") : cause.localizedDescription();
    return Error::set(error, MigrationError::kDomain, MigrationError::kCode,
                      QStringLiteral("The entity mapping “%1” failed: %2").arg(mapping->name, reason),
                      { { Error::kUnderlyingErrorKey, QVariant::fromValue(cause) } });
}

MigrationManager::MappingState *MigrationManager::state(const QString &mappingName)
{
    return m_statesByName.value(mappingName);
}

ManagedObject *MigrationManager::sourceObjectForURI(const QString &uri) const
{
    // A URI of another store is refused before the source context would try to resolve it.
    if (!isSourceStoreURI(uri))
        return nullptr;
    return m_sourceContext->objectForURIRepresentation(uri);
}

bool MigrationManager::isSourceStoreURI(const QString &uri) const
{
    return m_sourceCoordinator && !m_sourceCoordinator->managedObjectIDForURIRepresentation(uri).isNull();
}

bool MigrationManager::isDestinationStoreURI(const QString &uri) const
{
    return m_destinationCoordinator && !m_destinationCoordinator->managedObjectIDForURIRepresentation(uri).isNull();
}

void MigrationManager::associate(const ManagedObject &source, ManagedObject &destination, const EntityMapping &mapping)
{
    // Keyed by the source object's key; the destination waits in pending until a flush gives it a
    // key. A mapping name without a state is ignored.
    if (MappingState *mappingState = state(mapping.name))
        mappingState->pending[source.objectID().key()].append(&destination);
}

QList<ManagedObject *> MigrationManager::instancesFor(MappingState &mappingState, const ManagedObject &source)
{
    const qint64 key = source.objectID().key();
    QList<ManagedObject *> result;
    // Sorting is deferred to the first lookup after an out-of-order flush. stable_sort keeps the
    // destinations of one source in the order they were saved.
    if (!mappingState.sorted) {
        std::stable_sort(mappingState.saved.begin(), mappingState.saved.end(),
                         [](const Association &a, const Association &b) { return a.source < b.source; });
        mappingState.sorted = true;
    }
    const auto range = std::equal_range(
        mappingState.saved.begin(), mappingState.saved.end(), Association { key, 0, nullptr },
        [](const Association &a, const Association &b) { return a.source < b.source; });
    // Saved associations hold only keys, so each object is looked up again by ID in the current
    // destination context, and one that cannot be found is left out.
    const QString storeIdentifier = m_destinationCoordinator->storeIdentifier();
    for (auto it = range.first; it != range.second; ++it) {
        if (ManagedObject *object
            = m_destinationContext->objectWithID(ManagedObjectID(it->entity, storeIdentifier, it->destination, false)))
            result.append(object);
    }
    // Then come the unsaved objects of this batch. Example: source key 42 with saved associations
    // to 7 and 9 plus one pending object yields three objects, with 7 and 9 first.
    for (ManagedObject *object : mappingState.pending.value(key)) {
        if (object->isValid() && !object->isDeleted())
            result.append(object);
    }
    return result;
}

QList<ManagedObject *> MigrationManager::destinationInstances(const QString &mappingName, const ManagedObject &source)
{
    MappingState *mappingState = state(mappingName);
    return mappingState ? instancesFor(*mappingState, source) : QList<ManagedObject *>();
}

// Tries the mappings in model order and skips those whose source entity the object is not a kind
// of. It returns the last-made instance of the first mapping that has any.
ManagedObject *MigrationManager::destinationInstanceForSourceInstance(const ManagedObject &source)
{
    for (const auto &mappingState : m_states) {
        if (!mappingState->sourceEntity || !source.entity().isKindOf(mappingState->sourceEntity))
            continue;
        const QList<ManagedObject *> instances = instancesFor(*mappingState, source);
        if (!instances.isEmpty())
            return instances.last();
    }
    return nullptr;
}
