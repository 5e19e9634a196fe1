#include "Platform/ObjectStore/FetchedResults.h"

#include "Platform/Foundation/LongestIncreasing.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/QueryExecutor.h"
#include "Platform/ObjectStore/StoredKeyPaths.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/Expression.h"

#include <QSet>

#include <algorithm>
#include <limits>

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
            if (path.size() > 1 && !paths.contains(path))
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
{
    qRegisterMetaType<FetchedResultsChange>();
}

FetchedResults::~FetchedResults() = default;

bool FetchedResults::performFetch(Error *error)
{
    if (!m_context)
        return false;
    Error fetchError;
    QList<ManagedObject *> objects = m_context->executeFetchRequest(m_request, &fetchError);
    if (!fetchError.isNull()) {
        Error::set(error, fetchError);
        objects.clear();
    }
    m_settled = settledOf(objects);
    const EntityDescription *entity = m_context->persistentStoreCoordinator()->model().entity(m_request.entityName);
    m_readPaths = entity ? readPaths(*entity) : std::nullopt;
    replaceList(std::move(objects), {});
    if (!m_connection) {
        m_connection = connect(m_context, &ManagedObjectContext::objectsDidChange, this,
                               [this](const ObjectsChange &change) { contextDidChange(change); });
    }
    return fetchError.isNull();
}

ManagedObject *FetchedResults::objectAt(qsizetype row) const
{
    ManagedObject *object = m_objects.value(row);
    const qsizetype batch = m_request.fetchBatchSize;
    if (object && batch > 0 && object->isFault() && m_context) {
        const qsizetype first = row - row % batch;
        m_context->loadFaults(m_objects.mid(first, batch));
    }
    return object;
}

qsizetype FetchedResults::indexOfObject(const ManagedObject *object) const
{
    return m_rows.value(object, -1);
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
    bool ours = false;
    bool others = false;
    for (const QList<ManagedObject *> *objects : { &reported.inserted, &reported.updated, &reported.deleted }) {
        for (const ManagedObject *object : *objects)
            (object->entity().isKindOf(entity) ? ours : others) = true;
    }
    // Objects whose filter or order reads what changed (a document whose payment changed) are judged
    // again as changed ones are.
    ObjectsChange change = reported;
    bool pathsMayHaveChanged = false;
    if (!m_readPaths) {
        // Any change, of the listed entity too, may reach other rows through what the keys read.
        pathsMayHaveChanged = (ours || others) && readsOtherObjects(m_request, *entity);
    } else if (const std::optional<QList<ManagedObject *>> reached = reachedObjects(reported, *entity)) {
        change.updated.append(*reached);
        ours = ours || !reached->isEmpty();
    } else {
        pathsMayHaveChanged = true;
    }
    if (!ours && !pathsMayHaveChanged)
        return;

    QList<ManagedObject *> after;
    if (m_request.fetchLimit > 0 || pathsMayHaveChanged) {
        // The rows past a limit, or objects whose related objects changed, are known only to a new fetch.
        Error error;
        after = m_context->executeFetchRequest(m_request, &error);
        if (!error.isNull())
            return;
        m_settled = settledOf(after);
    } else if (QueryExecutor(*m_context, m_request, *entity).judgedByOwnColumns()) {
        after = placedAgain(change, false);
    } else if (!m_settled.isEmpty()) {
        // The rows SQL settled keep their place, as the rows of a list SQL decides alone do: no change of
        // their own reached them. So do the rows memory judged when the list knows what its filter reads:
        // a change that reaches one through other objects names it (reachedObjects); otherwise they are
        // judged again. Judging every row here would compute each document anew, all at once, in a
        // context whose unsaved changes bar its kept figures.
        after = placedAgain(change, !m_readPaths.has_value());
    } else {
        QSet<const ManagedObject *> kept;
        for (ManagedObject *object : std::as_const(m_objects)) {
            if (belongs(object)) {
                after.append(object);
                kept.insert(object);
            }
        }
        for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated }) {
            for (ManagedObject *object : *objects) {
                if (!kept.contains(object) && belongs(object)) {
                    after.append(object);
                    kept.insert(object);
                }
            }
        }
        sort(after);
    }
    // A row a change reached is judged from now on.
    for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
        for (const ManagedObject *object : *objects)
            m_settled.remove(object);
    }
    // Rows reached through other objects move, come or go, but report no update of their own values.
    QList<FetchedResultsStep> steps = stepsTo(after, reported);
    const bool changedSections = !m_sectionKeyPath.isEmpty() && !steps.isEmpty();
    if (steps.isEmpty() && !changedSections)
        return;
    replaceList(std::move(after), std::move(steps));
    // Rows that left may be released, and their addresses taken by other objects.
    m_settled.removeIf([this](const ManagedObject *object) { return !m_rows.contains(object); });
}

QSet<const ManagedObject *> FetchedResults::settledOf(const QList<ManagedObject *> &objects) const
{
    QSet<const ManagedObject *> settled;
    const EntityDescription *entity = m_context->persistentStoreCoordinator()->model().entity(m_request.entityName);
    if (!entity || m_request.fetchBatchSize <= 0 || !QueryExecutor(*m_context, m_request, *entity).settlesInPart())
        return settled;
    for (const ManagedObject *object : objects) {
        if (object->isFault())
            settled.insert(object);
    }
    return settled;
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

QList<ManagedObject *> FetchedResults::placedAgain(const ObjectsChange &change, bool judgeUnsettled) const
{
    // Only the changed objects can have left, come or moved: the others keep their order, and their
    // values (faults of a long list among them) need not be read. Each changed object that belongs is put
    // where a fetch would put it: by the sort descriptors, equal ones in the order the fetch meets them.
    QSet<const ManagedObject *> changed;
    for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
        for (const ManagedObject *object : *objects)
            changed.insert(object);
    }
    QList<ManagedObject *> after;
    after.reserve(m_objects.size() + change.inserted.size());
    for (ManagedObject *object : m_objects) {
        if (!changed.contains(object) && object->isValid() && !object->isDeleted()
            && (!judgeUnsettled || m_settled.contains(object) || belongs(object)))
            after.append(object);
    }
    const std::function<qint64(const ManagedObject *)> rank = fetchRanks();
    const auto before = [&](ManagedObject *a, ManagedObject *b) {
        const int order = SortDescriptor::compareObjects(m_request.sortDescriptors, a->toVariant(), b->toVariant());
        return order != 0 ? order < 0 : rank(a) < rank(b);
    };
    for (const ManagedObject *constObject : changed) {
        auto *object = const_cast<ManagedObject *>(constObject);
        if (belongs(object))
            after.insert(std::upper_bound(after.begin(), after.end(), object, before), object);
    }
    return after;
}

QList<FetchedResultsStep> FetchedResults::stepsTo(const QList<ManagedObject *> &after, const ObjectsChange &change) const
{
    QList<FetchedResultsStep> steps;
    const auto tooMany = [&] { return steps.size() > kMaxSteps; };
    const QSet<const ManagedObject *> afterSet(after.cbegin(), after.cend());

    // Removals, from the last row up, so each row still counts in the list as it stands.
    QList<ManagedObject *> current = m_objects;
    for (qsizetype row = current.size() - 1; row >= 0 && !tooMany(); --row) {
        if (!afterSet.contains(current[row])) {
            steps.append({ FetchedResultsStep::Remove, row, -1, current[row], {} });
            current.removeAt(row);
        }
    }
    // Of the objects that stay, the longest run already in order stays put; the others move.
    QHash<const ManagedObject *, qsizetype> oldRows;
    for (qsizetype row = 0; row < current.size(); ++row)
        oldRows.insert(current[row], row);
    QList<ManagedObject *> common;
    QList<qsizetype> commonOldRows;
    for (ManagedObject *object : after) {
        if (oldRows.contains(object)) {
            common.append(object);
            commonOldRows.append(oldRows.value(object));
        }
    }
    const QSet<qsizetype> staying = longestIncreasingSubsequence(commonOldRows);
    for (qsizetype i = 0; i < common.size() && !tooMany(); ++i) {
        if (staying.contains(i))
            continue;
        ManagedObject *moving = common[i];
        const qsizetype from = current.indexOf(moving);
        current.removeAt(from);
        // Just after the object it follows in the new order, which is already in place.
        const qsizetype to = i == 0 ? 0 : current.indexOf(common[i - 1]) + 1;
        current.insert(to, moving);
        if (from != to)
            steps.append({ FetchedResultsStep::Move, from, to, moving, {} });
    }
    // Insertions in row order land where they belong, since everything else is in order now.
    QSet<const ManagedObject *> inserted;
    for (qsizetype row = 0; row < after.size() && !tooMany(); ++row) {
        if (!oldRows.contains(after[row])) {
            steps.append({ FetchedResultsStep::Insert, -1, row, after[row], {} });
            inserted.insert(after[row]);
        }
    }
    for (ManagedObject *object : change.updated) {
        if (tooMany())
            break;
        if (afterSet.contains(object) && !inserted.contains(object))
            steps.append({ FetchedResultsStep::Update, -1, after.indexOf(object), object, change.changedKeys.value(object) });
    }
    if (tooMany())
        return { { FetchedResultsStep::Reset, -1, -1, nullptr, {} } };
    return steps;
}

QList<FetchedResultsSection> FetchedResults::sectionsOf(const QList<ManagedObject *> &objects) const
{
    QList<FetchedResultsSection> sections;
    if (objects.isEmpty())
        return sections;
    if (m_sectionKeyPath.isEmpty())
        return { { QVariant(), 0, objects.size() } };
    // Every row's value is read: faults among them in a few queries rather than a batch at a time.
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

void FetchedResults::replaceList(QList<ManagedObject *> after, QList<FetchedResultsStep> steps)
{
    const QList<FetchedResultsSection> before = m_sections;
    m_objects = std::move(after);
    m_holds.clear();
    m_holds.reserve(std::size_t(m_objects.size()));
    for (ManagedObject *object : std::as_const(m_objects))
        m_holds.emplace_back(object);
    m_rows.clear();
    m_rows.reserve(m_objects.size());
    for (qsizetype row = 0; row < m_objects.size(); ++row)
        m_rows.insert(m_objects[row], row);
    m_sections = sectionsOf(m_objects);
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
