#include "Platform/ObjectStore/FetchedResults.h"

#include "Platform/Foundation/LongestIncreasing.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/QueryExecutor.h"
#include "Platform/ObjectStore/StoredKeyPaths.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/Expression.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <ranges>

namespace {

// Whether the order or the filter may read other objects than those listed (a key path through a
// relationship, a computed key): then changes of other objects can move or filter rows too.
bool readsOtherObjects(const FetchRequest &request, const EntityDescription &entity)
{
    for (const SortDescriptor &descriptor : request.sortDescriptors) {
        if (!entity.attribute(descriptor.keyPath()))
            return true;
    }
    return request.predicate && request.predicate->predicateFormat().contains(QLatin1Char('.'));
}

// Adds the key paths `expression` reads from the evaluated object; false when it may read others that
// cannot be named (the object itself, a key path on another operand, a function of a key path).
bool addKeyPaths(const ExpressionPtr &expression, QStringList &keyPaths)
{
    if (!expression)
        return true;
    switch (expression->type()) {
    case Expression::Type::ConstantValue:
    case Expression::Type::Variable:
        return true;
    case Expression::Type::KeyPath:
        if (expression->operand() && expression->operand()->type() != Expression::Type::EvaluatedObject)
            return false;
        keyPaths.append(expression->keyPath());
        return true;
    case Expression::Type::Function: {
        // A function of constants (now()) reads no object; one given a key path's value (an object among
        // them) may read anything of it.
        QStringList read;
        return addKeyPaths(expression->operand(), read)
            && std::all_of(expression->arguments().begin(), expression->arguments().end(),
                           [&](const ExpressionPtr &argument) { return addKeyPaths(argument, read); })
            && read.isEmpty();
    }
    case Expression::Type::Aggregate:
        return std::all_of(expression->arguments().begin(), expression->arguments().end(),
                           [&](const ExpressionPtr &element) { return addKeyPaths(element, keyPaths); });
    case Expression::Type::EvaluatedObject:
        break;
    }
    return false;
}

// Past this many objects reached from one change, the list is fetched again instead.
constexpr qsizetype kMaxObjectsReached = 1024;

} // namespace

std::optional<QList<QStringList>> FetchedResults::readPaths(const EntityDescription &entity) const
{
    QStringList keyPaths;
    bool known = true;
    if (m_request.predicate) {
        m_request.predicate->predicateByChangingComparisons(
            [&](const std::shared_ptr<const ComparisonPredicate> &comparison) -> PredicatePtr {
                known = addKeyPaths(comparison->leftExpression(), keyPaths)
                    && addKeyPaths(comparison->rightExpression(), keyPaths) && known;
                return comparison;
            });
    }
    for (const SortDescriptor &descriptor : m_request.sortDescriptors)
        keyPaths.append(descriptor.keyPath());
    if (!known)
        return std::nullopt;
    QList<QStringList> paths;
    StoredKeyPaths expansion;
    for (const QString &keyPath : std::as_const(keyPaths)) {
        // A collection operator ("books.@sum.pages") reads keys of members the expansion does not follow.
        if (keyPath.contains(QLatin1Char('@')))
            return std::nullopt;
        const QList<QStringList> expanded = expansion.expand(entity, keyPath);
        // A key whose inputs the classes do not name may read anything.
        if (expanded.isEmpty())
            return std::nullopt;
        for (const QStringList &path : expanded) {
            if (!paths.contains(path))
                paths.append(path);
        }
    }
    return paths;
}

std::optional<QList<ManagedObject *>> FetchedResults::reachedObjects(const ObjectsChange &change,
                                                                     const EntityDescription &entity) const
{
    QSet<const ManagedObject *> inChange;
    for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
        for (const ManagedObject *object : *objects)
            inChange.insert(object);
    }
    QList<ManagedObject *> reached;
    QSet<const ManagedObject *> seen;
    for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
        for (ManagedObject *changed : *objects) {
            const auto keys = change.changedKeys.constFind(changed);
            // Inserted and deleted objects, and updates whose keys are not told, changed every value.
            const bool everyKey = objects != &change.updated || keys == change.changedKeys.cend();
            for (const QStringList &path : *m_readPaths) {
                // The changed object may stand at any step of the path past the first.
                std::vector<const RelationshipDescription *> steps;
                const EntityDescription *at = &entity;
                for (qsizetype depth = 1; depth < path.size(); ++depth) {
                    const RelationshipDescription *relationship = at->relationship(path[depth - 1]);
                    if (!relationship)
                        break;
                    steps.push_back(relationship);
                    at = relationship->destination;
                    if (!changed->entity().isKindOf(at) || (!everyKey && !keys->contains(path[depth])))
                        continue;
                    QList<ManagedObject *> way { changed };
                    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
                        const RelationshipDescription *inverse = (*step)->inverse;
                        if (!inverse)
                            return std::nullopt;
                        QList<ManagedObject *> next;
                        for (const ManagedObject *object : std::as_const(way)) {
                            std::optional<QVariant> value = object->loadedValue(inverse->name);
                            // Reading the way back of a few objects costs less than fetching the list
                            // again, which judges every row; a deleted object's row may be gone.
                            if (!value && (object->isDeleted() || !object->isValid()))
                                return std::nullopt;
                            if (!value)
                                value = object->valueForKey(inverse->name);
                            if (!inverse->toMany) {
                                if (ManagedObject *destination = ManagedObject::fromVariant(*value))
                                    next.append(destination);
                                continue;
                            }
                            for (const QVariant &element : value->toList()) {
                                if (ManagedObject *member = ManagedObject::fromVariant(element))
                                    next.append(member);
                            }
                        }
                        if (next.size() > kMaxObjectsReached)
                            return std::nullopt;
                        way = std::move(next);
                    }
                    for (ManagedObject *object : std::as_const(way)) {
                        if (object->entity().isKindOf(&entity) && !inChange.contains(object) && !seen.contains(object)) {
                            seen.insert(object);
                            reached.append(object);
                        }
                    }
                    if (reached.size() > kMaxObjectsReached)
                        return std::nullopt;
                }
            }
        }
    }
    return reached;
}

FetchedResults::FetchedResults(ManagedObjectContext &context, FetchRequest request, QString sectionKeyPath,
                               QObject *parent)
    : QObject(parent)
    , m_context(&context)
    , m_request(std::move(request))
    , m_sectionKeyPath(std::move(sectionKeyPath))
    , m_changes(context.changeCounter())
{
    qRegisterMetaType<FetchedResultsChange>();
}

FetchedResults::~FetchedResults() = default;

bool FetchedResults::performFetch(Error *error)
{
    if (!m_context)
        return false;
    Error fetchError;
    QList<ListedRow> rows = m_context->fetchListedRows(m_request, &fetchError);
    if (!fetchError.isNull()) {
        Error::set(error, fetchError);
        rows.clear();
    }
    noteSettled(rows);
    follow(std::move(rows));
    return fetchError.isNull();
}

bool FetchedResults::performFetchOfFirstRows(qsizetype longerThan, Error *error, std::optional<qsizetype> counted)
{
    const qsizetype first = m_request.fetchBatchSize;
    if (!m_context || first <= 0 || m_request.fetchLimit > 0 || m_request.fetchOffset > 0 || !m_sectionKeyPath.isEmpty())
        return performFetch(error);
    Error fetchError;
    const qsizetype count = counted ? *counted : m_context->countForFetchRequest(m_request, &fetchError);
    if (!fetchError.isNull() || count <= std::max(longerThan, first))
        return performFetch(error);
    FetchRequest limited = m_request;
    limited.fetchLimit = int(first);
    QList<ListedRow> rows = m_context->fetchListedRows(limited, &fetchError);
    // The store changed between the two queries, or could not be read: fetched as a whole instead.
    if (!fetchError.isNull() || rows.size() != first)
        return performFetch(error);
    noteSettled(rows);
    follow(std::move(rows), count - first);
    return true;
}

bool FetchedResults::takeFetched(QList<ListedRow> rows, const QSet<const ManagedObject *> &judged)
{
    if (!m_context)
        return false;
    noteSettled(rows);
    for (const ManagedObject *object : judged)
        m_unsettled.insert(object);
    follow(std::move(rows));
    if (placeUnsavedChanges())
        return true;
    performFetch();
    return false;
}

bool FetchedResults::placeUnsavedChanges()
{
    if (!m_context->hasChanges())
        return true;
    const EntityDescription *entity = m_context->persistentStoreCoordinator()->model().entity(m_request.entityName);
    // The rows the changes reach are told only where what the filter and order read is known; rows past a
    // limit only a fetch here knows.
    if (!entity || !m_readPaths || m_request.fetchLimit > 0 || m_request.fetchOffset > 0 || !isWhole())
        return false;
    ObjectsChange change;
    change.inserted = m_context->insertedObjects();
    change.updated = m_context->updatedObjects();
    change.deleted = m_context->deletedObjects();
    for (ManagedObject *object : std::as_const(change.updated))
        change.changedKeys.insert(object, object->changedValues().keys());
    const std::optional<QList<ManagedObject *>> reached = reachedObjects(change, *entity);
    if (!reached)
        return false;
    // The rows judged there by kept figures that the changes may have moved (a document whose payment is
    // edited) are judged here, from memory.
    const QString storeIdentifier = m_context->persistentStoreCoordinator()->storeIdentifier();
    const std::vector<const EntityDescription *> concretes
        = m_request.includesSubentities ? entity->concreteEntities() : std::vector<const EntityDescription *> { entity };
    for (const EntityDescription *concrete : concretes) {
        const ManagedObject *prototype = ObjectClassRegistry::prototypeForEntity(*concrete);
        const std::optional<QSet<qint64>> kept = prototype ? prototype->rowsUnsavedChangesReach(*m_context) : std::nullopt;
        if (!kept)
            return false;
        for (const qint64 key : *kept) {
            if (ManagedObject *object = m_context->objectWithID(ManagedObjectID(concrete, storeIdentifier, key, false)))
                change.updated.append(object);
        }
    }
    change.updated.append(*reached);
    if (m_settlesInPart) {
        for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
            for (const ManagedObject *object : *objects)
                m_unsettled.insert(object);
        }
    }
    replaceList(placedAgain(change, *entity, false), {});
    return true;
}

void FetchedResults::follow(QList<ListedRow> rows, qsizetype unknownRows)
{
    const EntityDescription *entity = m_context->persistentStoreCoordinator()->model().entity(m_request.entityName);
    m_readPaths = entity ? readPaths(*entity) : std::nullopt;
    replaceList(std::move(rows), {}, unknownRows);
    if (!m_connection) {
        m_connection = connect(m_context, &ManagedObjectContext::objectsDidChange, this,
                               [this](const ObjectsChange &change) { contextDidChange(change); });
    }
}

FetchedResults::RowId FetchedResults::idOf(const ManagedObject *object)
{
    const ManagedObjectID &id = object->objectID();
    return id.isTemporaryID() ? RowId(0, object) : RowId(id.key(), nullptr);
}

ListedRow FetchedResults::rowOf(ManagedObject *object)
{
    const ManagedObjectID &id = object->objectID();
    return id.isTemporaryID() ? ListedRow { object, nullptr, 0 } : ListedRow { object, &object->entity(), id.key() };
}

ManagedObject *FetchedResults::made(ListedRow &row, qsizetype group)
{
    if (!row.object && row.entity && m_context) {
        row.object = m_context->objectWithID(ManagedObjectID(
            row.entity, m_context->persistentStoreCoordinator()->storeIdentifier(), row.key, false));
        if (row.object)
            m_holds[group].emplace_back(row.object);
    }
    return row.object;
}

const QList<ManagedObject *> &FetchedResults::fetchedObjects()
{
    if (!m_objectsMade) {
        m_objects.clear();
        m_objects.reserve(m_list.size());
        for (qsizetype row = 0; row < m_list.size(); ++row) {
            if (ManagedObject *object = rowObject(row))
                m_objects.append(object);
        }
        m_objectsMade = true;
    }
    return m_objects;
}

ManagedObject *FetchedResults::rowObject(qsizetype row)
{
    if (row < 0 || row >= m_list.size())
        return nullptr;
    ListedRow &listed = m_list[row];
    if (!listed.object && made(listed, holdGroup(row)))
        m_objectRows.insert(listed.object, row);
    return listed.object;
}

ManagedObject *FetchedResults::objectAt(qsizetype row)
{
    ManagedObject *object = m_list.value(row).object;
    const qsizetype batch = m_request.fetchBatchSize;
    if (batch > 0 && row >= 0 && row < m_list.size())
        noteShownBatch(row / batch);
    const bool read = object && (!object->isFault() || (object->isPartlyRead() && !m_request.propertiesToFetch.isEmpty()));
    if (row < 0 || row >= m_list.size() || (object && (batch <= 0 || read)) || !m_context)
        return object;
    if (batch <= 0)
        return rowObject(row);
    const qsizetype first = row - row % batch;
    QList<ManagedObject *> objects;
    objects.reserve(batch);
    for (qsizetype other = first; other < std::min(first + batch, m_list.size()); ++other) {
        if (ManagedObject *madeObject = rowObject(other))
            objects.append(madeObject);
    }
    m_context->loadFaults(objects, m_request.propertiesToFetch);
    ManagedObject *asked = m_list[row].object;
    letGoOfUnshownRows();
    return asked;
}

QVariant FetchedResults::valueAt(qsizetype row, const QString &key)
{
    if (row < 0 || row >= m_list.size() || !m_context)
        return {};
    const qsizetype batch = m_request.fetchBatchSize;
    const ListedRow &listed = m_list[row];
    if (batch > 0 && !listed.object && listed.entity) {
        // Unsaved changes may move a value a row answers from its kept figures (a line edited moves its
        // document's gross): the store answers only for the rows they cannot reach.
        std::optional<QSet<qint64>> reached = QSet<qint64>();
        if (m_context->hasChanges()) {
            const ManagedObject *prototype = ObjectClassRegistry::prototypeForEntity(*listed.entity);
            reached = prototype ? prototype->rowsUnsavedChangesReach(*m_context) : std::nullopt;
        }
        if (reached && !reached->contains(listed.key)) {
            noteShownBatch(row / batch);
            if (std::optional<QVariant> stored = storedValueAt(row, key, *reached))
                return *std::move(stored);
        }
    }
    ManagedObject *object = objectAt(row);
    return object ? object->valueForKey(key) : QVariant();
}

std::optional<QVariant> FetchedResults::storedValueAt(qsizetype row, const QString &key, const QSet<qint64> &reached)
{
    const qsizetype size = m_request.fetchBatchSize;
    const qsizetype batch = row / size;
    const quint64 changes = m_changes->load(std::memory_order_acquire);
    auto found = std::find_if(m_storedBatches.begin(), m_storedBatches.end(),
                              [&](const StoredBatch &read) { return read.batch == batch && read.key == key; });
    // Anything changed since (a save merged, a refresh) may have moved what was read.
    if (found != m_storedBatches.end() && found->changes != changes) {
        m_storedBatches.erase(found);
        found = m_storedBatches.end();
    }
    if (found == m_storedBatches.end()) {
        StoredBatch read { batch, key, changes, {} };
        const qsizetype first = batch * size;
        const qsizetype end = std::min(first + size, m_list.size());
        read.values.resize(std::size_t(end - first));
        // Per concrete entity: the stored attribute read, whether nil leaves the answer to the object,
        // and the rows asked.
        struct Asked
        {
            QString attribute;
            bool computed = false;
            std::vector<qint64> keys;
        };
        QHash<const EntityDescription *, Asked> asked;
        QHash<qint64, qsizetype> at;
        at.reserve(end - first);
        for (qsizetype other = first; other < end; ++other) {
            const ListedRow &listed = m_list[other];
            // An object in memory may hold values the store has not seen, or not taken up yet.
            if (listed.object || !listed.entity || m_context->hasObjectForKey(listed.key)
                || reached.contains(listed.key))
                continue;
            auto entity = asked.find(listed.entity);
            if (entity == asked.end()) {
                Asked ofEntity;
                const ManagedObject *prototype = ObjectClassRegistry::prototypeForEntity(*listed.entity);
                if (const AttributeDescription *attribute = listed.entity->attribute(key)) {
                    if (!attribute->transient && !(prototype && prototype->answersStoredKeyItself(key)))
                        ofEntity.attribute = key;
                } else if (!listed.entity->relationship(key)) {
                    ofEntity.attribute = ObjectClassRegistry::orderEquivalentForEntity(*listed.entity, key);
                    ofEntity.computed = true;
                }
                entity = asked.insert(listed.entity, std::move(ofEntity));
            }
            if (entity->attribute.isEmpty())
                continue;
            entity->keys.push_back(listed.key);
            at.insert(listed.key, other - first);
        }
        for (auto entity = asked.cbegin(); entity != asked.cend(); ++entity) {
            if (entity->keys.empty())
                continue;
            const bool computed = entity->computed;
            const bool done = m_context->visitStoredValues(
                *entity.key(), entity->keys, { entity->attribute }, [&](qint64 key, std::span<QVariant> values) {
                    if (!computed || !values.front().isNull())
                        read.values[std::size_t(at.value(key))] = std::move(values.front());
                });
            // Unread, the rows' objects answer.
            if (!done)
                std::fill(read.values.begin(), read.values.end(), std::nullopt);
        }
        if (m_storedBatches.size() >= std::size_t(kShownBatches))
            m_storedBatches.pop_back();
        found = m_storedBatches.insert(m_storedBatches.begin(), std::move(read));
    }
    return found->values[std::size_t(row - batch * size)];
}

void FetchedResults::noteShownBatch(qsizetype batch)
{
    if (!m_shownBatches.isEmpty() && m_shownBatches.first() == batch)
        return;
    m_shownBatches.removeOne(batch);
    m_shownBatches.prepend(batch);
    if (m_shownBatches.size() > kShownBatches)
        m_shownBatches.removeLast();
}

void FetchedResults::letGoOfUnshownRows()
{
    // Every row was handed out as an object (fetchedObjects): its callers keep them while the list stands.
    const qsizetype batch = m_request.fetchBatchSize;
    if (m_objectsMade || m_objectRows.size() <= kShownBatches * batch)
        return;
    std::optional<QSet<qsizetype>> kept;
    qsizetype letGo = 0;
    for (auto group = m_holds.begin(); group != m_holds.end();) {
        const qsizetype first = group.key() * m_holdBatch;
        if (group.key() == kHeldForChange || (m_holdBatch == batch && m_shownBatches.contains(group.key()))) {
            ++group;
            continue;
        }
        if (!kept) {
            const QList<qsizetype> rows = m_keptRows ? m_keptRows() : QList<qsizetype>();
            kept.emplace(rows.cbegin(), rows.cend());
        }
        // A row stays made where it is shown or kept, where its object is not saved yet (it has no key to
        // be held by) or has changes (the context keeps it anyway, and a change's steps name it), and where
        // memory judged it in a list SQL settles in part (held by key, it would count as settled again).
        const qsizetype end = m_holdBatch > 0 ? std::min(first + m_holdBatch, m_list.size()) : m_list.size();
        qsizetype letGoHere = 0;
        std::vector<ManagedObjectHold> holds;
        for (qsizetype row = first; row < end; ++row) {
            ListedRow &listed = m_list[row];
            if (!listed.object)
                continue;
            if (m_shownBatches.contains(row / batch) || kept->contains(row) || !listed.entity
                || listed.object->hasChanges() || (m_settlesInPart && !isSettled(listed))) {
                holds.emplace_back(listed.object);
                continue;
            }
            m_objectRows.remove(listed.object);
            listed.object = nullptr;
            ++letGoHere;
        }
        letGo += letGoHere;
        if (holds.empty()) {
            group = m_holds.erase(group);
            continue;
        }
        if (letGoHere > 0)
            *group = std::move(holds);
        ++group;
    }
    if (letGo > 0)
        emit rowsLetGo(QPrivateSignal());
}

qsizetype FetchedResults::rowOfKey(qint64 key) const
{
    // The index of a long list costs as much as tens of scans.
    constexpr int kScansBeforeIndex = 8;
    if (!m_keyRows && ++m_keyScans <= kScansBeforeIndex) {
        const auto found = std::find_if(m_list.cbegin(), m_list.cend(),
                                        [key](const ListedRow &row) { return row.entity && row.key == key; });
        return found == m_list.cend() ? -1 : qsizetype(found - m_list.cbegin());
    }
    if (!m_keyRows) {
        m_keyRows.emplace();
        m_keyRows->reserve(m_list.size());
        for (qsizetype row = 0; row < m_list.size(); ++row) {
            if (m_list[row].entity)
                m_keyRows->insert(m_list[row].key, row);
        }
    }
    return m_keyRows->value(key, -1);
}

qsizetype FetchedResults::indexOfObject(const ManagedObject *object) const
{
    if (!object)
        return -1;
    if (const auto found = m_objectRows.constFind(object); found != m_objectRows.cend())
        return *found;
    // An object made elsewhere for a row the list holds by key.
    if (object->objectID().isTemporaryID())
        return -1;
    const qsizetype row = rowOfKey(object->objectID().key());
    return row >= 0 && !m_list[row].object && m_list[row].entity == &object->entity() ? row : -1;
}

qsizetype FetchedResults::sectionOfRow(qsizetype row) const
{
    for (qsizetype section = 0; section < m_sections.size(); ++section) {
        if (row >= m_sections[section].offset && row < m_sections[section].offset + m_sections[section].count)
            return section;
    }
    return -1;
}

bool FetchedResults::belongs(ManagedObject *object) const
{
    if (!object || !object->isValid() || object->isDeleted())
        return false;
    const EntityDescription *entity = m_context->persistentStoreCoordinator()->model().entity(m_request.entityName);
    if (!entity || !(m_request.includesSubentities ? object->entity().isKindOf(entity) : &object->entity() == entity))
        return false;
    return !m_request.predicate || m_request.predicate->evaluate(static_cast<KeyValueCoding *>(object));
}

void FetchedResults::sort(QList<ManagedObject *> &objects) const
{
    const std::function<qint64(const ManagedObject *)> rank = fetchRanks();
    std::stable_sort(objects.begin(), objects.end(),
                     [&rank](const ManagedObject *a, const ManagedObject *b) { return rank(a) < rank(b); });
    if (m_request.sortDescriptors.isEmpty())
        return;
    QVariantList sortable;
    sortable.reserve(objects.size());
    for (ManagedObject *object : std::as_const(objects))
        sortable.append(object->toVariant());
    SortDescriptor::sort(sortable, m_request.sortDescriptors);
    objects.clear();
    for (const QVariant &element : std::as_const(sortable))
        objects.append(ManagedObject::fromVariant(element));
}

void FetchedResults::contextDidChange(const ObjectsChange &reported)
{
    const EntityDescription *entity = m_context->persistentStoreCoordinator()->model().entity(m_request.entityName);
    if (!entity)
        return;
    // A deleted row may be one of those not known yet.
    bool ours = (!isWhole() && !reported.deletedKeys.isEmpty())
        || std::any_of(reported.deletedKeys.begin(), reported.deletedKeys.end(),
                       [this](qint64 key) { return rowOfKey(key) >= 0; });
    bool others = false;
    for (const QList<ManagedObject *> *objects : { &reported.inserted, &reported.updated, &reported.deleted }) {
        for (const ManagedObject *object : *objects)
            (object->entity().isKindOf(entity) ? ours : others) = true;
    }
    // Rows another context's save changed that this context has no values of are judged again where the
    // save changed what the filter or order reads (a long list holds most rows by their keys).
    // Other objects changed there have no way back to the rows in memory: a fetch tells which rows they
    // reach, where the filter or order may read what changed.
    QList<ManagedObjectID> changedElsewhere;
    bool othersElsewhere = false;
    for (const ManagedObjectID &id : reported.updatedElsewhere) {
        const auto keys = reported.keysChangedElsewhere.constFind(id.entity());
        const bool known = keys != reported.keysChangedElsewhere.cend();
        if (!id.entity()->isKindOf(entity))
            othersElsewhere = othersElsewhere || readsKeysOfRelated(known ? &*keys : nullptr);
        else if (!known || readsKeysOf(*keys))
            changedElsewhere.append(id);
    }
    ours = ours || !changedElsewhere.isEmpty();
    ObjectsChange change = reported;
    // A listed object whose change the filter and order do not read stays where it is: a merged save of
    // kept figures names thousands of documents that none of them moves. (One not listed may come back:
    // a deletion undone tells the relationships it restores.)
    if (m_readPaths) {
        change.updated.removeIf([&](ManagedObject *object) {
            const auto keys = reported.changedKeys.constFind(object);
            return keys != reported.changedKeys.cend() && !keys->isEmpty() && !object->isFault() && !readsKeysOf(*keys)
                && indexOfObject(object) >= 0;
        });
    }
    // Objects whose filter or order reads what changed (a document whose payment changed) are judged
    // again as changed ones are.
    bool pathsMayHaveChanged = false;
    if (!m_readPaths) {
        // Any change, of the listed entity too, may reach other rows through what the keys read.
        pathsMayHaveChanged = (ours || others || othersElsewhere) && readsOtherObjects(m_request, *entity);
    } else if (othersElsewhere) {
        pathsMayHaveChanged = true;
    } else if (const std::optional<QList<ManagedObject *>> reached = reachedObjects(reported, *entity)) {
        change.updated.append(*reached);
        ours = ours || !reached->isEmpty();
    } else {
        pathsMayHaveChanged = true;
    }
    if (!ours && !pathsMayHaveChanged)
        return;
    if (!pathsMayHaveChanged && changedElsewhere.isEmpty() && tellUpdatesInPlace(change, reported, *entity))
        return;

    QList<ListedRow> after;
    if (!isWhole()) {
        // Where the change belongs among the rows not known yet only the whole list tells: it is fetched
        // here, and told as a whole (the unknown rows have no identity to be moved by).
        Error error;
        after = m_context->fetchListedRows(m_request, &error);
        if (!error.isNull())
            return;
        noteSettled(after);
        replaceList(std::move(after), { { FetchedResultsStep::Reset, -1, -1, nullptr, {} } });
        return;
    }
    QueryExecutor executor(*m_context, m_request, *entity);
    const bool refetch = m_request.fetchLimit > 0 || pathsMayHaveChanged;
    if (!refetch && !changedElsewhere.isEmpty()) {
        QList<ManagedObject *> objects;
        objects.reserve(changedElsewhere.size());
        for (const ManagedObjectID &id : std::as_const(changedElsewhere)) {
            if (ManagedObject *object = m_context->objectWithID(id))
                objects.append(object);
        }
        // Read together, not one fault at a time as they are judged.
        m_context->loadFaults(objects);
        change.updated.append(objects);
    }
    if (refetch) {
        // The rows past a limit, or objects whose related objects changed, are known only to a new fetch.
        Error error;
        after = m_context->fetchListedRows(m_request, &error);
        if (!error.isNull())
            return;
        noteSettled(after);
    } else if (executor.judgedByOwnColumns() || (m_readPaths && executor.decidedInSql())) {
        // SQL alone decides the rest of the list: only the changed rows, and those the change reached
        // through what the filter and order read, can have left, come or moved.
        after = placedAgain(change, *entity, false);
    } else if (m_settlesInPart) {
        // The rows SQL settled keep their place, as the rows of a list SQL decides alone do: no change of
        // their own reached them. So do the rows memory judged when the list knows what its filter reads:
        // a change that reaches one through other objects names it (reachedObjects); otherwise they are
        // judged again. Judging every row here would compute each document anew, all at once, in a
        // context whose unsaved changes bar its kept figures.
        after = placedAgain(change, *entity, !m_readPaths.has_value());
    } else if (m_readPaths) {
        // Memory judges and orders the rows, but what the filter and order read is known: a change reaches
        // only the rows it names (reachedObjects), and the others keep their place as they are.
        after = placedAgain(change, *entity, false);
    } else {
        // Memory judges and orders every row.
        const QSet<qint64> deletedKeys(reported.deletedKeys.cbegin(), reported.deletedKeys.cend());
        QList<ManagedObject *> objects;
        QSet<const ManagedObject *> kept;
        for (qsizetype row = 0; row < m_list.size(); ++row) {
            if (!m_list[row].object && deletedKeys.contains(m_list[row].key))
                continue;
            ManagedObject *object = rowObject(row);
            if (belongs(object)) {
                objects.append(object);
                kept.insert(object);
            }
        }
        for (const QList<ManagedObject *> *changed : { &change.inserted, &change.updated }) {
            for (ManagedObject *object : *changed) {
                if (!kept.contains(object) && belongs(object)) {
                    objects.append(object);
                    kept.insert(object);
                }
            }
        }
        sort(objects);
        after.reserve(objects.size());
        for (ManagedObject *object : std::as_const(objects))
            after.append(rowOf(object));
    }
    // A row a change reached is judged from now on.
    if (m_settlesInPart) {
        for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
            for (const ManagedObject *object : *objects)
                m_unsettled.insert(object);
        }
    }
    // Rows reached through other objects move, come or go, but report no update of their own values.
    QList<FetchedResultsStep> steps = stepsTo(after, reported);
    const bool changedSections = !m_sectionKeyPath.isEmpty() && !steps.isEmpty();
    if (steps.isEmpty() && !changedSections)
        return;
    replaceList(std::move(after), std::move(steps));
}

bool FetchedResults::tellUpdatesInPlace(const ObjectsChange &change, const ObjectsChange &reported,
                                        const EntityDescription &entity)
{
    if (!isWhole() || m_request.fetchLimit > 0 || !m_sectionKeyPath.isEmpty() || !reported.deletedKeys.isEmpty())
        return false;
    for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
        if (std::any_of(objects->begin(), objects->end(),
                        [&entity](const ManagedObject *object) { return object->entity().isKindOf(&entity); }))
            return false;
    }
    QList<FetchedResultsStep> steps;
    for (ManagedObject *object : reported.updated) {
        if (!object->entity().isKindOf(&entity))
            continue;
        if (const qsizetype row = indexOfObject(object); row >= 0)
            steps.append({ FetchedResultsStep::Update, -1, row, object, reported.changedKeys.value(object) });
        if (steps.size() > kMaxSteps)
            return false;
    }
    if (steps.isEmpty())
        return true;
    emit willChangeContent(QPrivateSignal());
    FetchedResultsChange told;
    told.steps = std::move(steps);
    emit didChangeContent(told, QPrivateSignal());
    return true;
}

bool FetchedResults::readsKeysOf(const QStringList &keys) const
{
    if (!m_readPaths)
        return true;
    return std::any_of(m_readPaths->cbegin(), m_readPaths->cend(),
                       [&keys](const QStringList &path) { return keys.contains(path.first()); });
}

bool FetchedResults::readsKeysOfRelated(const QStringList *keys) const
{
    if (!m_readPaths)
        return true;
    return std::any_of(m_readPaths->cbegin(), m_readPaths->cend(), [keys](const QStringList &path) {
        return std::any_of(path.cbegin() + 1, path.cend(), [keys](const QString &key) { return !keys || keys->contains(key); });
    });
}

void FetchedResults::noteSettled(const QList<ListedRow> &rows)
{
    m_unsettled.clear();
    const EntityDescription *entity = m_context->persistentStoreCoordinator()->model().entity(m_request.entityName);
    m_settlesInPart = entity && m_request.fetchBatchSize > 0
        && QueryExecutor(*m_context, m_request, *entity).settlesInPart();
    if (!m_settlesInPart)
        return;
    for (const ListedRow &row : rows) {
        if (row.object && !row.object->isFault())
            m_unsettled.insert(row.object);
    }
    // Where memory judged every row, it judges them again at each change.
    m_settlesInPart = m_unsettled.size() < rows.size();
}

std::function<qint64(const ManagedObject *)> FetchedResults::fetchRanks() const
{
    // A fetch meets stored objects by key, then new ones in the order they were inserted.
    auto inserted = std::make_shared<QHash<const ManagedObject *, qint64>>();
    const QList<ManagedObject *> pending = m_context->insertedObjects();
    for (qsizetype i = 0; i < pending.size(); ++i)
        inserted->insert(pending[i], i);
    return [inserted](const ManagedObject *object) {
        if (!object->objectID().isTemporaryID())
            return object->objectID().key();
        return std::numeric_limits<qint64>::max() / 2 + inserted->value(object, inserted->size());
    };
}

QList<ListedRow> FetchedResults::placedAgain(const ObjectsChange &change, const EntityDescription &entity,
                                             bool judgeUnsettled)
{
    // Only the changed objects can have left, come or moved: the others keep their order, and their
    // values (rows held by key or as faults) need not be read. Each changed object that belongs is put
    // where a fetch would put it: by the sort descriptors, equal ones in the order the fetch meets them.
    QSet<RowId> changed;
    for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
        for (const ManagedObject *object : *objects)
            changed.insert(idOf(object));
    }
    for (const qint64 key : change.deletedKeys)
        changed.insert(RowId(key, nullptr));
    // In the room of the list before last: a long list's rows in fresh memory fault in a page every 170
    // rows, which took longer than the rest of the change.
    QList<ListedRow> after = std::exchange(m_spareRows, {});
    after.clear();
    after.reserve(m_list.size() + change.inserted.size() + change.updated.size());
    for (qsizetype row = 0; row < m_list.size(); ++row) {
        const RowId id = idOf(m_list[row]);
        if (changed.contains(id))
            continue;
        if (ManagedObject *object = m_list[row].object; object && (!object->isValid() || object->isDeleted()))
            continue;
        if (judgeUnsettled && !isSettled(m_list[row]) && !belongs(rowObject(row)))
            continue;
        after.append(m_list[row]);
    }
    const QList<SortDescriptor> &order = m_request.sortDescriptors;
    // Where every sort key is a stored column, a round of the search reads many rows' values in one query
    // and narrows the place to one of the spans between them: two rounds place a change in a list of
    // 16,000 rows. A row read alone cost as much as such a round. Keys read through other objects, or
    // computed, are read from the rows' objects, one row a round (a binary search).
    constexpr qsizetype kRowsComparedPerRead = 128;
    const bool fromStore = std::all_of(order.begin(), order.end(), [&entity](const SortDescriptor &descriptor) {
        const AttributeDescription *attribute = entity.attribute(descriptor.keyPath());
        return attribute && !attribute->transient && !attribute->kept;
    });
    const qsizetype perRound = fromStore ? kRowsComparedPerRead : 1;
    const std::function<qint64(const ManagedObject *)> rank = fetchRanks();
    // Each changed object's place among the rows that stay is found first; they go in together at the
    // end, in one pass over the list however many there are.
    struct Placed
    {
        qsizetype before; // the row of those that stay it goes before
        QVariantList values;
        qint64 rank;
        ManagedObject *object;
    };
    std::vector<Placed> placed;
    const auto precedes = [&order](const QVariantList &values, qint64 rank, const QVariantList &other, qint64 otherRank) {
        for (qsizetype key = 0; key < order.size(); ++key) {
            if (const int result = order[key].compareValues(values[key], other[key]))
                return result < 0;
        }
        return rank < otherRank;
    };
    for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
        for (ManagedObject *object : *objects) {
            if (!changed.remove(idOf(object)) || !belongs(object))
                continue;
            QVariantList values = sortValuesOf(object);
            const qint64 objectRank = rank(object);
            const auto goesBefore = [&](const std::optional<QVariantList> &other, const ListedRow &row) {
                return !other || precedes(values, objectRank, *other, row.object ? rank(row.object) : row.key);
            };
            // The object goes before the first row it goes before; that row is in [low, high].
            qsizetype low = 0;
            qsizetype high = after.size();
            while (low < high) {
                const qsizetype span = high - low;
                const qsizetype count = std::min(span, perRound);
                QList<qsizetype> positions;
                positions.reserve(count);
                for (qsizetype i = 0; i < count; ++i)
                    positions.append(count == span ? low + i : low + (i + 1) * span / (count + 1));
                const QList<std::optional<QVariantList>> read = sortValuesAt(after, positions, fromStore);
                const auto compared = std::views::iota(qsizetype(0), count);
                const qsizetype first = std::ranges::partition_point(compared, [&](qsizetype i) {
                    return !goesBefore(read[i], after[positions[i]]);
                }) - compared.begin();
                if (first > 0)
                    low = positions[first - 1] + 1;
                if (first < count)
                    high = positions[first];
            }
            placed.push_back({ low, std::move(values), objectRank, object });
        }
    }
    std::sort(placed.begin(), placed.end(), [&precedes](const Placed &a, const Placed &b) {
        return a.before != b.before ? a.before < b.before : precedes(a.values, a.rank, b.values, b.rank);
    });
    // From the end, each row moved once.
    qsizetype from = after.size();
    after.resize(after.size() + qsizetype(placed.size()));
    qsizetype to = after.size();
    for (auto next = placed.rbegin(); next != placed.rend(); ++next) {
        while (from > next->before)
            after[--to] = after[--from];
        after[--to] = rowOf(next->object);
    }
    return after;
}

QVariantList FetchedResults::sortValuesOf(ManagedObject *object) const
{
    QVariantList values;
    values.reserve(m_request.sortDescriptors.size());
    for (const SortDescriptor &descriptor : m_request.sortDescriptors)
        values.append(KeyValue::valueForKeyPath(object->toVariant(), descriptor.keyPath()));
    return values;
}

QList<std::optional<QVariantList>> FetchedResults::sortValuesAt(QList<ListedRow> &rows,
                                                                const QList<qsizetype> &positions, bool fromStore)
{
    const QList<SortDescriptor> &order = m_request.sortDescriptors;
    QList<std::optional<QVariantList>> values(positions.size());
    const QString storeIdentifier = fromStore ? m_context->persistentStoreCoordinator()->storeIdentifier() : QString();
    // The rows read from the store, by concrete entity, and where their values go.
    QHash<const EntityDescription *, std::vector<qint64>> unread;
    QHash<qint64, qsizetype> unreadAt;
    for (qsizetype i = 0; i < positions.size(); ++i) {
        ListedRow &row = rows[positions[i]];
        if (!fromStore) {
            if (ManagedObject *object = made(row, kHeldForChange))
                values[i] = sortValuesOf(object);
            continue;
        }
        // An object in memory has the values a change left, which the store has not seen yet.
        ManagedObject *object = row.object;
        if (!object && row.entity)
            object = m_context->objectRegisteredForID(ManagedObjectID(row.entity, storeIdentifier, row.key, false));
        if (object && !object->isFault()) {
            values[i] = sortValuesOf(object);
        } else if (row.entity) {
            unread[row.entity].push_back(row.key);
            unreadAt.insert(row.key, i);
        }
    }
    QStringList keyPaths;
    for (const SortDescriptor &descriptor : order)
        keyPaths.append(descriptor.keyPath());
    for (auto entity = unread.cbegin(); entity != unread.cend(); ++entity) {
        const QHash<qint64, QVariantList> stored = m_context->storedValues(*entity.key(), entity.value(), keyPaths);
        for (auto row = stored.cbegin(); row != stored.cend(); ++row)
            values[unreadAt.value(row.key())] = row.value();
    }
    return values;
}

QList<FetchedResultsStep> FetchedResults::stepsTo(const QList<ListedRow> &after, const ObjectsChange &change) const
{
    QList<FetchedResultsStep> steps;
    const auto tooMany = [&] { return steps.size() > kMaxSteps; };
    // The rows before the first that differ and after the last stay where they are: a change of a few rows
    // of a long list is told from the rows between them, without a map of every row.
    const qsizetype shorter = std::min(m_list.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && idOf(m_list[head]) == idOf(after[head]))
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && idOf(m_list[m_list.size() - 1 - tail]) == idOf(after[after.size() - 1 - tail]))
        ++tail;
    const QList<ListedRow> wanted = after.mid(head, after.size() - head - tail);
    QSet<RowId> wantedSet;
    wantedSet.reserve(wanted.size());
    for (const ListedRow &row : wanted)
        wantedSet.insert(idOf(row));
    const auto indexOfId = [](const QList<ListedRow> &rows, const RowId &id) {
        const auto found = std::find_if(rows.begin(), rows.end(), [&id](const ListedRow &row) { return idOf(row) == id; });
        return found == rows.end() ? qsizetype(-1) : qsizetype(found - rows.begin());
    };

    // Removals, from the last row up, so each row still counts in the list as it stands.
    QList<ListedRow> current = m_list.mid(head, m_list.size() - head - tail);
    for (qsizetype row = current.size() - 1; row >= 0 && !tooMany(); --row) {
        if (!wantedSet.contains(idOf(current[row]))) {
            steps.append({ FetchedResultsStep::Remove, head + row, -1, current[row].object, {} });
            current.removeAt(row);
        }
    }
    // Of the rows that stay, the longest run already in order stays put; the others move.
    QHash<RowId, qsizetype> oldRows;
    oldRows.reserve(current.size());
    for (qsizetype row = 0; row < current.size(); ++row)
        oldRows.insert(idOf(current[row]), row);
    QList<RowId> common;
    QList<qsizetype> commonOldRows;
    for (const ListedRow &row : wanted) {
        const RowId id = idOf(row);
        if (const auto found = oldRows.constFind(id); found != oldRows.cend()) {
            common.append(id);
            commonOldRows.append(*found);
        }
    }
    const QSet<qsizetype> staying = longestIncreasingSubsequence(commonOldRows);
    for (qsizetype i = 0; i < common.size() && !tooMany(); ++i) {
        if (staying.contains(i))
            continue;
        const qsizetype from = indexOfId(current, common[i]);
        const ListedRow moving = current.takeAt(from);
        // Just after the row it follows in the new order, which is already in place.
        const qsizetype to = i == 0 ? 0 : indexOfId(current, common[i - 1]) + 1;
        current.insert(to, moving);
        if (from != to)
            steps.append({ FetchedResultsStep::Move, head + from, head + to, moving.object, {} });
    }
    // Insertions in row order land where they belong, since everything else is in order now.
    QSet<RowId> inserted;
    for (qsizetype row = 0; row < wanted.size() && !tooMany(); ++row) {
        const RowId id = idOf(wanted[row]);
        if (!oldRows.contains(id)) {
            steps.append({ FetchedResultsStep::Insert, -1, head + row, wanted[row].object, {} });
            inserted.insert(id);
        }
    }
    // The rows of the updated objects that stay, found in one pass.
    QHash<RowId, qsizetype> updatedRows;
    for (const ManagedObject *object : change.updated) {
        if (!inserted.contains(idOf(object)))
            updatedRows.insert(idOf(object), -1);
    }
    for (qsizetype row = 0; row < after.size() && !updatedRows.isEmpty(); ++row) {
        if (const auto found = updatedRows.find(idOf(after[row])); found != updatedRows.end())
            *found = row;
    }
    for (ManagedObject *object : change.updated) {
        if (tooMany())
            break;
        if (const qsizetype row = updatedRows.value(idOf(object), -1); row >= 0)
            steps.append({ FetchedResultsStep::Update, -1, row, object, change.changedKeys.value(object) });
    }
    if (tooMany())
        return { { FetchedResultsStep::Reset, -1, -1, nullptr, {} } };
    return steps;
}

QList<FetchedResultsSection> FetchedResults::currentSections()
{
    QList<FetchedResultsSection> sections;
    if (m_list.isEmpty())
        return sections;
    if (m_sectionKeyPath.isEmpty())
        return { { QVariant(), 0, count() } };
    // Every row's value is read: faults among them in a few queries rather than a batch at a time.
    const QList<ManagedObject *> &objects = fetchedObjects();
    if (m_request.fetchBatchSize > 0)
        m_context->loadFaults(objects);
    for (qsizetype row = 0; row < objects.size(); ++row) {
        const QVariant value = objects[row]->valueForKeyPath(m_sectionKeyPath);
        if (sections.isEmpty() || !ValueComparison::isEqual(sections.last().value, value))
            sections.append({ value, row, 0 });
        ++sections.last().count;
    }
    return sections;
}

void FetchedResults::replaceList(QList<ListedRow> after, QList<FetchedResultsStep> steps, qsizetype unknownRows)
{
    const QList<FetchedResultsSection> before = m_sections;
    if (!steps.isEmpty())
        emit willChangeContent(QPrivateSignal());
    // The holds of the rows that stay are taken before the old ones go.
    QHash<qsizetype, std::vector<ManagedObjectHold>> rowHolds;
    m_holdBatch = m_request.fetchBatchSize;
    m_objectRows.clear();
    for (qsizetype row = 0; row < after.size(); ++row) {
        if (ManagedObject *object = after[row].object) {
            rowHolds[holdGroup(row)].emplace_back(object);
            m_objectRows.insert(object, row);
        }
    }
    m_holds = std::move(rowHolds);
    m_spareRows = std::exchange(m_list, std::move(after));
    // Not before: views told the list will change read it as it stands.
    m_unknownRows = unknownRows;
    m_keyRows.reset();
    m_keyScans = 0;
    m_objects.clear();
    m_objectsMade = false;
    m_storedBatches.clear();
    m_sections = currentSections();
    if (steps.isEmpty() && !m_connection)
        return;
    FetchedResultsChange change;
    change.steps = std::move(steps);
    const auto holds = [](const QList<FetchedResultsSection> &sections, const QVariant &value) {
        return std::any_of(sections.begin(), sections.end(),
                           [&](const FetchedResultsSection &section) { return ValueComparison::isEqual(section.value, value); });
    };
    for (qsizetype section = 0; section < before.size(); ++section) {
        if (!holds(m_sections, before[section].value) || (m_sectionKeyPath.isEmpty() && m_sections.isEmpty()))
            change.removedSections.append(section);
    }
    for (qsizetype section = 0; section < m_sections.size(); ++section) {
        if (!holds(before, m_sections[section].value) || (m_sectionKeyPath.isEmpty() && before.isEmpty()))
            change.insertedSections.append(section);
    }
    if (!change.isEmpty())
        emit didChangeContent(change, QPrivateSignal());
}
