/*
 * Implements a table model over either held content, filtered and sorted here, or fetched results
 * read in batches from a store. Model rows are three parts in order: prepended objects, arranged
 * objects, appended objects, with every row number counted from the first prepended row. Changes
 * arrive either as single-row steps (applySteps, applyFetchedChange) or as one layout change
 * (relayout) that carries persistent indexes back to their objects. After each change,
 * keepSelection and then selectionDidChange run once, refilling an empty selection when asked and
 * signalling only a real change of the selected objects.
 */
#include "ViewsAndControls/Controllers/ArrayController.h"

#include "Additions/ContextAdditions.h"
#include "Model/Base/MOBase.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Additions/ViewAdditions.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Controllers/ItemRoles.h"
#include "ViewsAndControls/Controllers/TableViewAdditions.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QMimeData>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

namespace {

// Lists given by owners longer than this are rearranged as one layout change rather than step by step.
constexpr qsizetype kMaxDiffedRows = 2000;

// Rows of a fetched list are read this many at a time, as they are shown: a list of 100,000 documents
// opens with their keys only.
constexpr int kFetchBatchSize = 100;

// A null object gives an invalid QVariant, which the model reads as no object.
QVariant variantOf(ManagedObject *object)
{
    return object ? object->toVariant() : QVariant();
}

// Expects no null entries: each object is converted with toVariant as it stands.
QVariantList variantsOf(const QList<ManagedObject *> &objects)
{
    QVariantList variants;
    variants.reserve(objects.size());
    for (ManagedObject *object : objects)
        variants.append(object->toVariant());
    return variants;
}

} // namespace

// The selection model is owned here and works over this model; every change to it goes to
// selectionDidChange.
ArrayController::ArrayController(QObject *parent)
    : QAbstractTableModel(parent)
    , m_selection(new QItemSelectionModel(this, this))
{
    connect(m_selection, &QItemSelectionModel::selectionChanged, this, [this] { selectionDidChange(); });
}

ArrayController::~ArrayController()
{
    disconnect(m_contentConnection);
}

// --- Content ----------------------------------------------------------------------------------------

FetchRequest ArrayController::fetchRequest() const
{
    // The request as the list is shown now: the fetch predicate narrowed by the current filter, in
    // the current sort order.
    return fetchRequestWithFilter(m_filterPredicate);
}

FetchRequest ArrayController::fetchRequestWithFilter(const PredicatePtr &filter,
                                                    const std::optional<QList<SortDescriptor>> &order) const
{
    // Both predicates present give their AND; one alone is used as it is; neither gives no
    // predicate.
    PredicatePtr predicate = m_fetchPredicate;
    if (filter)
        predicate = predicate ? CompoundPredicate::andPredicate({predicate, filter}) : filter;
    FetchRequest request(m_entityName, predicate, order.value_or(m_sortDescriptors));
    request.fetchBatchSize = kFetchBatchSize;
    if (m_readsShownPropertiesOnly)
        request.propertiesToFetch = shownProperties();
    return request;
}

// Names the properties that the columns need, so a fetch can read only those. A colour-label
// function or an unknown entity makes the answer empty. So does any column that cannot be reduced:
// a computed value, the object itself, or a key with no inputs. Duplicates are dropped and first
// appearances keep their order.
QStringList ArrayController::shownProperties() const
{
    const PersistentStoreCoordinator *coordinator = m_context ? m_context->persistentStoreCoordinator() : nullptr;
    const EntityDescription *entity = coordinator ? coordinator->model().entity(m_entityName) : nullptr;
    if (!entity || m_colorLabelOf)
        return {};
    const ManagedObject *prototype = ObjectClassRegistry::prototypeForEntity(*entity);
    QStringList properties;
    for (const ArrangedColumn &column : m_columns) {
        if (column.value || column.keyPath.isEmpty())
            return {};
        // Only the first key of a path counts: for "customer.name" the key is "customer".
        const QString key = column.keyPath.section(QLatin1Char('.'), 0, 0);
        const RelationshipDescription *relationship = entity->relationship(key);
        // A key is read as it is when it is an attribute or a to-one relationship that the class
        // does not answer itself. Otherwise the registry's row inputs for the key stand in for it.
        const bool stored = (entity->attribute(key) || (relationship && !relationship->toMany))
            && !(prototype && prototype->answersStoredKeyItself(key));
        const QStringList inputs = stored ? QStringList { key } : ObjectClassRegistry::rowInputsForEntity(*entity, key);
        if (inputs.isEmpty())
            return {};
        for (const QString &input : inputs) {
            if (!properties.contains(input))
                properties.append(input);
        }
    }
    return properties;
}

// Switches to fetched content. The objects on kept rows are taken before anything changes, so
// relayout can put persistent indexes and the selection back on them. Returns whether the fetch
// worked; the rows are laid out either way.
bool ArrayController::setFetch(ManagedObjectContext *context, const QString &entityName, PredicatePtr fetchPredicate,
                               Error *error, qsizetype firstRowsAbove, std::optional<qsizetype> counted)
{
    // Held content stops listening to its context; from here on, the fetched results report their
    // own changes.
    disconnect(m_contentConnection);
    const QHash<qsizetype, QVariant> before = objectsOfKeptRows();
    m_content.clear();
    m_context = context;
    m_entityName = entityName;
    m_fetchPredicate = std::move(fetchPredicate);
    m_results = std::make_unique<FetchedResults>(*context, fetchRequest());
    // The snapshot taken on willChangeContent is the one a Reset step in applyFetchedChange lays
    // out from.
    connect(m_results.get(), &FetchedResults::willChangeContent, this,
            [this] { m_objectsBeforeChange = objectsOfKeptRows(); });
    connect(m_results.get(), &FetchedResults::didChangeContent, this,
            [this](const FetchedResultsChange &change) { applyFetchedChange(change); });
    // The rows views keep stay made when the results let go of rows no longer shown.
    m_results->setKeptRows([this] {
        // Kept rows are model rows, while the results count from the first fetched row. With 2
        // prepended rows, model row 5 is result row 3.
        QList<qsizetype> rows = keptRows();
        for (qsizetype &row : rows)
            row -= m_prepended.size();
        return rows;
    });
    connect(m_results.get(), &FetchedResults::rowsLetGo, this, &ArrayController::rowsLetGo);
    // A positive firstRowsAbove fetches only the first rows and leaves the rest unknown until
    // fillRest runs. Otherwise the whole list is fetched.
    const bool fetched
        = firstRowsAbove > 0 ? m_results->performFetchOfFirstRows(firstRowsAbove, error, counted) : m_results->performFetch(error);
    // With nullopt, relayout sizes the arranged part from the results instead of taking a list of
    // objects.
    relayout(std::nullopt, before);
    return fetched;
}

// Switches to held content. Small changes are shown as single-row steps; a switch away from
// fetching, or a list longer than kMaxDiffedRows, is shown as one layout change.
void ArrayController::setContent(const QVariantList &objects, ManagedObjectContext *context, const QString &entityName)
{
    const QHash<qsizetype, QVariant> before = m_results ? objectsOfKeptRows() : QHash<qsizetype, QVariant>();
    const bool wasFetching = m_results != nullptr;
    m_results.reset();
    disconnect(m_contentConnection);
    m_content = objects;
    m_entityName = entityName;
    m_context = context;
    // When no context is given, the first stored object supplies one, and the loop stops there.
    for (qsizetype i = 0; !m_context && i < objects.size(); ++i) {
        if (ManagedObject *stored = ManagedObject::fromVariant(objects[i]))
            m_context = stored->managedObjectContext();
    }
    // The context's changes are watched so that deleted objects leave the list and updated ones
    // are redrawn.
    if (m_context) {
        m_contentConnection = connect(m_context, &ManagedObjectContext::objectsDidChange, this,
                                      [this](const ObjectsChange &change) { contentContextDidChange(change); });
    }
    const QVariantList after = arrangedContent();
    // A fetched list's rows are not objects here: it is left as one layout change.
    if (wasFetching || after.size() > kMaxDiffedRows || m_arranged.size() > kMaxDiffedRows)
        relayout(after, before);
    else
        applySteps(ListDiff::steps(m_arranged, after));
}

// Filters and then sorts the held content. With no filter every object passes, and with no sort
// descriptors the content keeps its own order.
QVariantList ArrayController::arrangedContent() const
{
    QVariantList arranged;
    for (const QVariant &object : m_content) {
        if (!m_filterPredicate || m_filterPredicate->evaluate(object))
            arranged.append(object);
    }
    if (!m_sortDescriptors.isEmpty())
        SortDescriptor::sort(arranged, m_sortDescriptors);
    return arranged;
}

// Reacts only to updated and deleted objects that are in the held content; inserted objects are
// never added here.
void ArrayController::contentContextDidChange(const ObjectsChange &change)
{
    QSet<const ManagedObject *> touched;
    for (const QList<ManagedObject *> *objects : {&change.updated, &change.deleted}) {
        for (const ManagedObject *object : *objects)
            touched.insert(object);
    }
    bool ours = false;
    // Walked from the end, so removing an entry leaves the indices still to visit in place.
    for (qsizetype i = m_content.size() - 1; i >= 0; --i) {
        const ManagedObject *object = ManagedObject::fromVariant(m_content[i]);
        if (!object || !touched.contains(object))
            continue;
        ours = true;
        if (object->isDeleted() || !object->isValid())
            m_content.removeAt(i);
    }
    if (!ours)
        return;
    const QVariantList after = arrangedContent();
    // An empty map is enough here: relayout reads each persistent index's object from rows that
    // still stand as before.
    if (after.size() > kMaxDiffedRows)
        relayout(after, {});
    else
        applySteps(ListDiff::steps(m_arranged, after));
    // After the steps, each touched object that is still shown gets its whole row redrawn, counted
    // past the prepended rows.
    for (qsizetype row = 0; row < m_arranged.size(); ++row) {
        if (touched.contains(ManagedObject::fromVariant(m_arranged[row]))) {
            const qsizetype shown = m_prepended.size() + row;
            emit dataChanged(rowIndex(shown), rowIndex(shown, columnCount() - 1));
        }
    }
}

// --- Arrangement ------------------------------------------------------------------------------------

void ArrayController::setFilterPredicate(PredicatePtr predicate, const std::optional<QList<SortDescriptor>> &order)
{
    // Skips the work only when the order is unchanged or not given, the filter is equal and
    // isWhole() holds.
    const bool reordered = order && *order != m_sortDescriptors;
    if (!reordered && isEqual(predicate, m_filterPredicate) && isWhole())
        return;
    m_filterPredicate = std::move(predicate);
    if (order)
        m_sortDescriptors = *order;
    rearrange();
}

// Takes rows fetched elsewhere for this filter instead of fetching them here, and returns whether
// the results took them. Held content just rearranges and returns false.
bool ArrayController::setFilterPredicate(PredicatePtr predicate, QList<ListedRow> rows,
                                         const QSet<const ManagedObject *> &judged,
                                         const std::optional<QList<SortDescriptor>> &order)
{
    // The whole of a list shown on its first rows, in its own filter and order: the rest fills in after
    // the rows shown, which are neither read nor drawn again.
    const bool rest = m_results && !isWhole() && isEqual(predicate, m_filterPredicate)
        && (!order || *order == m_sortDescriptors);
    m_filterPredicate = std::move(predicate);
    if (order)
        m_sortDescriptors = *order;
    if (!m_results) {
        rearrange();
        return false;
    }
    bool taken = true;
    if (rest) {
        fillRest([&] {
            // The rows made for the views stay made (and held) as they are.
            const QList<ListedRow> &known = m_results->rows();
            // Where a given row has only its key and the results already made the object for that
            // same key, the made object is carried over. The loop runs to the shorter of the two
            // lists.
            for (qsizetype row = 0; row < std::min(known.size(), rows.size()); ++row) {
                if (!rows[row].object && known[row].object && known[row].key == rows[row].key)
                    rows[row].object = known[row].object;
            }
            taken = m_results->takeFetched(std::move(rows), judged);
            return taken;
        });
        return taken;
    }
    // Otherwise this is a full refetch: the request is updated, the given rows are taken, and
    // everything is laid out again.
    refetch([&] { taken = m_results->takeFetched(std::move(rows), judged); });
    return taken;
}

void ArrayController::setSortDescriptors(const QList<SortDescriptor> &descriptors)
{
    // Compared as whole lists, so the same keys in another order still rearrange.
    if (descriptors == m_sortDescriptors)
        return;
    m_sortDescriptors = descriptors;
    rearrange();
}

// Fetched content is fetched again under the new request. Held content is filtered and sorted here
// and shown as one layout change.
void ArrayController::rearrange()
{
    if (m_results)
        refetch([this] { m_results->performFetch(); });
    else
        relayout(arrangedContent(), {});
}

void ArrayController::refetch(const std::function<void()> &fetch)
{
    // The rows the views keep are taken as objects while the list still stands as they know it.
    const QHash<qsizetype, QVariant> before = objectsOfKeptRows();
    m_results->setFetchRequest(fetchRequest());
    fetch();
    relayout(std::nullopt, before);
}

void ArrayController::setPrependedObjects(const QVariantList &objects)
{
    // An equal list of the same length leaves the rows alone. Otherwise there is one layout
    // change, and each persistent index moves to its object's new row, or becomes invalid if the
    // object is gone.
    if (objects.size() == m_prepended.size()
        && std::equal(objects.begin(), objects.end(), m_prepended.begin(), ListDiff::isSameEntry))
        return;
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    // Read before m_prepended changes, because heldObjectAt counts rows through it.
    QVariantList objectsBefore;
    for (const QModelIndex &index : before)
        objectsBefore.append(heldObjectAt(index.row()));
    m_prepended = objects;
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const qsizetype row = indexOfObject(objectsBefore[i]);
        after.append(row >= 0 ? rowIndex(row, before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
    keepSelection();
    emit arrangedObjectsChanged();
}

void ArrayController::setAppendedObjects(const QVariantList &objects)
{
    if (objects.size() == m_appended.size()
        && std::equal(objects.begin(), objects.end(), m_appended.begin(), ListDiff::isSameEntry))
        return;
    // Rows after the arranged objects: removing and inserting them moves nothing else.
    const qsizetype first = m_prepended.size() + arrangedCount();
    if (!m_appended.isEmpty()) {
        beginRemoveRows({}, int(first), int(first + m_appended.size() - 1));
        m_appended.clear();
        endRemoveRows();
    }
    if (!objects.isEmpty()) {
        beginInsertRows({}, int(first), int(first + objects.size() - 1));
        m_appended = objects;
        endInsertRows();
    }
    keepSelection();
    emit arrangedObjectsChanged();
}

// Example: with 3 prepended rows, model row 3 is fetched row 0.
QVariant ArrayController::objectAt(qsizetype row) const
{
    // A row asked for reads its batch of rows with it, never one row at a time.
    const qsizetype fetchedRow = row - m_prepended.size();
    if (fetchedRow >= 0 && fetchedRow < arrangedCount() && standsAsFetched())
        return variantOf(m_results->objectAt(fetchedRow));
    return heldObjectAt(row);
}

// Reads without loading a batch. A negative row, or one past all three parts, gives an invalid
// QVariant. While rows are in flux, the arranged part is m_arranged, which matches what the views
// were told.
QVariant ArrayController::heldObjectAt(qsizetype row) const
{
    if (row < 0)
        return {};
    if (row < m_prepended.size())
        return m_prepended[row];
    row -= m_prepended.size();
    if (row < arrangedCount())
        return standsAsFetched() ? variantOf(m_results->rowObject(row)) : m_arranged.value(row);
    return m_appended.value(row - arrangedCount());
}

bool ArrayController::standsAsFetched() const
{
    // While the rows go from one state to the next they and the fetched results do not stand row for row.
    return m_results && !m_rowsInFlux && arrangedCount() == m_results->count();
}

// A row may appear more than once; objectsOfKeptRows keeps each row only once.
QList<qsizetype> ArrayController::keptRows() const
{
    // The rows of persistent indexes, and those a selection model keeps as persistent indexes across a
    // layout change: its selected rows and current row.
    QList<qsizetype> rows = selectionIndexes();
    for (const QModelIndex &index : persistentIndexList())
        rows.append(index.row());
    if (m_selection->currentIndex().isValid())
        rows.append(m_selection->currentIndex().row());
    return rows;
}

// Each kept row is mapped to the object it holds right now, before any change is applied.
QHash<qsizetype, QVariant> ArrayController::objectsOfKeptRows() const
{
    const QList<qsizetype> rows = keptRows();
    QHash<qsizetype, QVariant> objects;
    for (const qsizetype row : rows) {
        if (!objects.contains(row))
            objects.insert(row, heldObjectAt(row));
    }
    return objects;
}

// Searches the prepended, arranged and appended parts in that order, so an object found in two
// parts gets its first row. With 2 prepended and 10 arranged rows, a match at 0 in the appended
// part is row 12. Fetched rows in flux are not searched.
qsizetype ArrayController::indexOfObject(const QVariant &object) const
{
    if (ValueComparison::isNil(object))
        return -1;
    for (const QVariantList *part : {&m_prepended, &m_arranged, &m_appended}) {
        const qsizetype offset = part == &m_prepended ? 0
                                 : part == &m_arranged ? m_prepended.size()
                                                       : m_prepended.size() + arrangedCount();
        qsizetype row = -1;
        if (part != &m_arranged || !m_results)
            row = ListDiff::indexOfEntry(*part, object);
        else if (standsAsFetched())
            // Found by the results' own map, by key for a row they hold by key.
            row = m_results->indexOfObject(ManagedObject::fromVariant(object));
        if (row >= 0)
            return offset + row;
    }
    return -1;
}

// Objects that are not shown are skipped.
void ArrayController::redrawRowsOf(const QList<ManagedObject *> &objects)
{
    for (ManagedObject *object : objects) {
        if (const qsizetype row = indexOfObject(variantOf(object)); row >= 0)
            emit dataChanged(rowIndex(row), rowIndex(row, columnCount() - 1));
    }
}

void ArrayController::redrawAllRows()
{
    // One dataChanged covers every row and column; an empty list emits nothing.
    if (count() > 0)
        emit dataChanged(rowIndex(0), rowIndex(count() - 1, columnCount() - 1));
}

QVariantList ArrayController::arrangedObjects() const
{
    // Standing fetched results give their own objects; otherwise m_arranged, which may hold
    // placeholders, is used.
    if (standsAsFetched())
        return m_prepended + variantsOf(m_results->fetchedObjects()) + m_appended;
    return m_prepended + m_arranged + m_appended;
}

// --- Changing rows ----------------------------------------------------------------------------------

void ArrayController::applySteps(const QList<ListDiff::Step> &steps)
{
    // m_changing keeps selectionDidChange quiet until the end. m_rowsInFlux makes heldObjectAt
    // read m_arranged step by step, as the views are told, instead of reading the results.
    m_changing = true;
    m_rowsInFlux = true;
    const int offset = int(m_prepended.size());
    // Each step counts in the arranged part as the previous steps left it; offset turns it into a
    // model row.
    for (const ListDiff::Step &step : steps) {
        switch (step.kind) {
        case ListDiff::Step::Remove:
            beginRemoveRows({}, offset + int(step.from), offset + int(step.from));
            m_arranged.removeAt(step.from);
            endRemoveRows();
            break;
        case ListDiff::Step::Insert:
            beginInsertRows({}, offset + int(step.to), offset + int(step.to));
            m_arranged.insert(step.to, step.object);
            endInsertRows();
            break;
        case ListDiff::Step::Move: {
            // Qt counts the destination before the row leaves.
            const int destination = offset + int(step.to > step.from ? step.to + 1 : step.to);
            // Example: a move from 2 to 5 passes destination 6, while a move from 5 to 2 passes 2.
            // When beginMoveRows refuses a move that changes nothing, the list stays as it is.
            if (beginMoveRows({}, offset + int(step.from), offset + int(step.from), {}, destination)) {
                m_arranged.move(step.from, step.to);
                endMoveRows();
            }
            break;
        }
        }
    }
    m_rowsInFlux = false;
    m_changing = false;
    // The selection is checked once, after all steps. arrangedObjectsChanged is emitted only if
    // some step ran.
    keepSelection();
    if (!steps.isEmpty())
        emit arrangedObjectsChanged();
}

// Turns the results' change into list steps for applySteps. Updates are collected and redrawn only
// after the steps, at their row in the new list.
void ArrayController::applyFetchedChange(const FetchedResultsChange &change)
{
    QList<ListDiff::Step> steps;
    QList<qsizetype> updated;
    for (const FetchedResultsStep &step : change.steps) {
        switch (step.kind) {
        case FetchedResultsStep::Remove:
            // Removals and moves carry no object: the entry already in m_arranged moves or goes
            // with its row.
            steps.append({ListDiff::Step::Remove, step.from, -1, {}});
            break;
        case FetchedResultsStep::Insert:
            // Views told of the row while the steps are replayed read this; once they are, the results'.
            steps.append({ListDiff::Step::Insert, -1, step.to, variantOf(step.object)});
            break;
        case FetchedResultsStep::Move:
            steps.append({ListDiff::Step::Move, step.from, step.to, {}});
            break;
        case FetchedResultsStep::Update:
            updated.append(step.to);
            break;
        case FetchedResultsStep::Reset:
            // Too much changed to tell row by row: one layout change, the selection kept on its objects.
            relayout(std::nullopt, m_objectsBeforeChange);
            // Steps gathered before the Reset are dropped, because relayout rebuilds the whole
            // arranged part.
            return;
        }
    }
    applySteps(steps);
    for (const qsizetype row : std::as_const(updated)) {
        const qsizetype shown = m_prepended.size() + row;
        emit dataChanged(rowIndex(shown), rowIndex(shown, columnCount() - 1));
    }
}

// Performs one layout change. With `after`, the arranged part becomes that list; without it, the
// part becomes placeholders for the results' known rows, and the rows not yet known are counted.
// objectsOfRows supplies objects taken before the data changed; other rows are read now, still as
// before.
void ArrayController::relayout(std::optional<QVariantList> after, const QHash<qsizetype, QVariant> &objectsOfRows)
{
    m_changing = true;
    m_rowsInFlux = true;
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QVariantList objectsBefore;
    objectsBefore.reserve(before.size());
    for (const QModelIndex &index : before) {
        const auto taken = objectsOfRows.constFind(index.row());
        objectsBefore.append(taken != objectsOfRows.cend() ? *taken : heldObjectAt(index.row()));
    }
    if (after) {
        m_arranged = std::move(*after);
        m_unknownRows = 0;
    } else {
        // In the room the rows had: a long list's placeholders in fresh memory fault in a page every 128
        // rows, about as long as the rest of the change. Rows not known yet have none.
        m_arranged.fill(QVariant(), m_results->rows().size());
        m_unknownRows = m_results->count() - m_results->rows().size();
    }
    // The rows stand as they will be told: views that read them when the layout has changed read these.
    m_rowsInFlux = false;
    // Objects are found again by identity; a map pays off only when many indexes follow (a fetched list
    // has one of its own).
    QHash<const KeyValueCoding *, qsizetype> rows;
    // The map is built only for held content with more than 8 indexes. Each index then finds its
    // row in one lookup instead of one scan of the list.
    if (before.size() > 8 && !m_results) {
        for (qsizetype row = 0; row < count(); ++row) {
            if (const KeyValueCoding *object = KeyValue::object(heldObjectAt(row)))
                rows.insert(object, row);
        }
    }
    QModelIndexList moved;
    moved.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const KeyValueCoding *object = KeyValue::object(objectsBefore[i]);
        // Without the map, or for a value with no object behind it, indexOfObject scans for the
        // row.
        const qsizetype row = object && !rows.isEmpty() ? rows.value(object, -1) : indexOfObject(objectsBefore[i]);
        // An object no longer shown gets an invalid index, which removes it from the persistent
        // indexes.
        moved.append(row >= 0 ? rowIndex(row, before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, moved);
    emit layoutChanged();
    // Cleared only after layoutChanged, so selection updates made during the change reach
    // selectionDidChange once, through keepSelection.
    m_changing = false;
    keepSelection();
    emit arrangedObjectsChanged();
}

// --- Selection --------------------------------------------------------------------------------------

QList<qsizetype> ArrayController::selectionIndexes() const
{
    // Ranges can overlap or split a row across columns, so the rows are sorted and duplicates are
    // removed.
    QList<qsizetype> rows;
    for (const QItemSelectionRange &range : m_selection->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

qsizetype ArrayController::selectionIndex() const
{
    const QList<qsizetype> rows = selectionIndexes();
    // The lowest selected row, or -1 with no selection.
    return rows.isEmpty() ? -1 : rows.first();
}

QVariantList ArrayController::selectedObjects() const
{
    QVariantList objects;
    // objectAt may load a batch for a selected row that is not read yet.
    for (const qsizetype row : selectionIndexes())
        objects.append(objectAt(row));
    return objects;
}

// Drops rows outside 0..count-1, sorts the rest and groups runs into ranges: rows 3, 4, 5 and 9
// make ranges 3–5 and 9. The test `<= +1` also folds duplicates into a run. The whole selection is
// replaced, and the current index moves to the first row without touching the selection. Returns
// whether any row was selected; an empty list clears the selection.
bool ArrayController::setSelectionIndexes(const QList<qsizetype> &rows)
{
    QList<qsizetype> valid;
    for (const qsizetype row : rows) {
        if (row >= 0 && row < count())
            valid.append(row);
    }
    std::sort(valid.begin(), valid.end());
    QItemSelection selection;
    for (qsizetype i = 0; i < valid.size();) {
        qsizetype last = i;
        while (last + 1 < valid.size() && valid[last + 1] <= valid[last] + 1)
            ++last;
        selection.select(rowIndex(valid[i]), rowIndex(valid[last], std::max(0, columnCount() - 1)));
        i = last + 1;
    }
    m_selection->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!valid.isEmpty())
        m_selection->setCurrentIndex(rowIndex(valid.first()), QItemSelectionModel::NoUpdate);
    return !valid.isEmpty();
}

bool ArrayController::setSelectionIndex(qsizetype row)
{
    // A negative row clears the selection.
    return setSelectionIndexes(row < 0 ? QList<qsizetype>() : QList<qsizetype>{row});
}

bool ArrayController::setSelectedObjects(const QVariantList &objects)
{
    QList<qsizetype> rows;
    for (const QVariant &object : objects) {
        // Objects that are not shown are skipped.
        const qsizetype row = indexOfObject(object);
        if (row >= 0)
            rows.append(row);
    }
    return setSelectionIndexes(rows);
}

bool ArrayController::selectObject(const QVariant &object)
{
    // A nil or unshown object leaves the selection untouched. Otherwise the answer says whether
    // the object really ended up selected.
    if (ValueComparison::isNil(object) || indexOfObject(object) < 0)
        return false;
    setSelectedObjects({object});
    return ListDiff::indexOfEntry(selectedObjects(), object) >= 0;
}

bool ArrayController::selectObject(const QVariant &object, HiddenObject hidden)
{
    if (indexOfObject(object) >= 0)
        return selectObject(object);
    // Otherwise the filter is cleared to show the object; if it still does not appear, the old
    // filter is put back.
    if (hidden == HiddenObject::LeaveFilter || !m_filterPredicate)
        return false;
    const PredicatePtr filter = m_filterPredicate;
    setFilterPredicate({});
    if (indexOfObject(object) >= 0)
        return selectObject(object);
    setFilterPredicate(filter);
    return false;
}

void ArrayController::setAvoidsEmptySelection(bool avoids)
{
    // Applied at once, so turning this on selects a row straight away.
    m_avoidsEmptySelection = avoids;
    keepSelection();
}

void ArrayController::selectionDidChange()
{
    // Ignored during changes; keepSelection calls it once a change is over.
    if (m_changing)
        return;
    // A selection reaching rows not known yet (Select All, a range to the end) is of the objects on them:
    // the rest is fetched now, so that the selection, and every command on it, holds each of them.
    if (m_unknownRows > 0 && selectsUnknownRows())
        fetchRest();
    const QVariantList selected = selectedObjects();
    if (!selected.isEmpty())
        m_lastSelectedRow = selectionIndex();
    // Compared object by object, so a selection whose rows moved but whose objects stayed the same
    // emits nothing.
    const bool same = selected.size() == m_lastSelection.size()
        && std::equal(selected.begin(), selected.end(), m_lastSelection.begin(), ListDiff::isSameEntry);
    if (same)
        return;
    m_lastSelection = selected;
    emit selectedObjectsChanged();
}

bool ArrayController::selectsUnknownRows() const
{
    // firstUnknown is the first model row past m_arranged: with 2 prepended rows and 100 held
    // arranged rows, it is row 102.
    const qsizetype firstUnknown = m_prepended.size() + m_arranged.size();
    const qsizetype pastUnknown = m_prepended.size() + arrangedCount();
    for (const QItemSelectionRange &range : m_selection->selection()) {
        if (range.bottom() >= firstUnknown && range.top() < pastUnknown)
            return true;
    }
    return false;
}

void ArrayController::fetchRest()
{
    // Fetches the whole list and fills in the unknown rows.
    fillRest([this] { return m_results->performFetch(); });
}

void ArrayController::fillRest(const std::function<bool()> &fetch)
{
    // The rows known are the first rows of the list as it stands (a change that may touch it fetches it
    // whole), so the rest fills in after them: every row keeps its place, and the selection its rows. Should
    // the store have changed underneath, the rows are arranged again, the selection kept on its objects.
    const QList<ListedRow> known = m_results->rows();
    const qsizetype counted = m_results->count();
    const QHash<qsizetype, QVariant> before = objectsOfKeptRows();
    const bool fetched = fetch();
    const QList<ListedRow> &rows = m_results->rows();
    // The rows stay in place only when the fetch worked, the count is unchanged and each known row
    // keeps its key at the same place. Rows with key 0 must hold the same object.
    const bool inPlace = fetched && m_results->count() == counted
        && std::equal(known.cbegin(), known.cend(), rows.cbegin(), rows.cbegin() + std::min(rows.size(), known.size()),
                      [](const ListedRow &a, const ListedRow &b) { return a.key == b.key && (a.key != 0 || a.object == b.object); });
    if (!inPlace)
        return relayout(std::nullopt, before);
    const qsizetype firstUnknown = m_prepended.size() + m_arranged.size();
    // Placeholders for every row now known; the actual objects are read from the results through
    // heldObjectAt.
    m_arranged.fill(QVariant(), rows.size());
    m_unknownRows = 0;
    // Only the newly known rows are redrawn: with 2 prepended rows, 100 known before and 1000 now,
    // rows 102 to 1001.
    if (firstUnknown < m_prepended.size() + m_arranged.size())
        emit dataChanged(rowIndex(firstUnknown), rowIndex(m_prepended.size() + m_arranged.size() - 1, columnCount() - 1));
    emit arrangedObjectsChanged();
}

void ArrayController::keepSelection()
{
    // An empty selection returns to the last selected row, clamped to the list: last 40 with 30
    // rows left selects row 29. selectionDidChange then runs in any case, reporting changes made
    // while m_changing was set.
    if (m_avoidsEmptySelection && count() > 0 && !m_selection->hasSelection())
        setSelectionIndex(std::min(m_lastSelectedRow, count() - 1));
    selectionDidChange();
}

// --- Editing ----------------------------------------------------------------------------------------

ManagedObject *ArrayController::add()
{
    // Returns nullptr without a context or entity name, or when the insert fails.
    if (!m_context || m_entityName.isEmpty())
        return nullptr;
    ManagedObject *object = m_context->insertNewObject(m_entityName);
    if (!object)
        return nullptr;
    if (m_results) {
        // Pending changes are processed so the fetched results take in the new object before it is
        // looked for below. Held content appends the object and shows the difference directly.
        m_context->processPendingChanges();
    } else {
        m_content.append(object->toVariant());
        applySteps(ListDiff::steps(m_arranged, arrangedContent()));
    }
    // A new object the filter hides would vanish from under the user: the filter goes.
    if (indexOfObject(object->toVariant()) < 0)
        setFilterPredicate({});
    selectObject(object->toVariant());
    if (m_editView && !m_editColumn.isEmpty()) {
        // Editing starts on the next pass of the event loop, after the view has the new row. The
        // row is looked up again then, and nothing happens if this controller or the view is gone.
        QPointer<ArrayController> self(this);
        QTimer::singleShot(0, this, [self, object] {
            if (self && self->m_editView)
                TableViewAdditions::editColumnWithIdentifier(self->m_editView, self->m_editColumn,
                                                             self->indexOfObject(object->toVariant()));
        });
    }
    return object;
}

void ArrayController::setEditColumn(QAbstractItemView *view, const QString &columnIdentifier)
{
    m_editView = view;
    m_editColumn = columnIdentifier;
}

bool ArrayController::deleteSelectedObjects()
{
    // Only stored objects are deleted. The answer is false without a context or without any such
    // object.
    QList<ManagedObject *> objects;
    for (const QVariant &object : selectedObjects()) {
        if (ManagedObject *stored = ManagedObject::fromVariant(object))
            objects.append(stored);
    }
    if (!m_context || objects.isEmpty())
        return false;
    return ContextAdditions::deleteEntities(*m_context, objects);
}

// --- Columns and views ------------------------------------------------------------------------------

void ArrayController::setColumns(const QList<ArrangedColumn> &columns)
{
    // A model reset, because any column may have changed.
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

int ArrayController::columnWithIdentifier(const QString &identifier) const
{
    for (int column = 0; column < m_columns.size(); ++column) {
        // Matches on name(): the identifier, or the key path when the identifier is empty.
        if (m_columns[column].name() == identifier)
            return column;
    }
    return -1;
}

void ArrayController::attachView(QAbstractItemView *view)
{
    // Before the model: the headers measure their titles as they take it.
    ViewAdditions::preferUnshapedText(view);
    TableViewAdditions::attachModel(view, this, m_selection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    if (auto *table = qobject_cast<QTableView *>(view)) {
        // Rows of one height: a list of any length lays out at once.
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->hide();
        table->setWordWrap(false);
    } else if (auto *tree = qobject_cast<QTreeView *>(view)) {
        // Uniform heights let a long list lay out without measuring every row; rows have no
        // children, so the root decoration is hidden.
        tree->setUniformRowHeights(true);
        tree->setRootIsDecorated(false);
    }
}

// --- QAbstractItemModel ------------------------------------------------------------------------------

int ArrayController::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(count());
}

int ArrayController::columnCount(const QModelIndex &parent) const
{
    // At least one column even with none set, so the objects still show as their own text.
    return parent.isValid() ? 0 : std::max<int>(1, int(m_columns.size()));
}

QVariant ArrayController::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const QVariant object = objectAt(index.row());
    if (role == ItemRoles::ObjectRole)
        return object;
    if (role == ItemRoles::ColorLabelRole)
        return m_colorLabelOf ? QVariant(m_colorLabelOf(object)) : QVariant();
    // With no columns, column 0 shows the object's own display text.
    if (m_columns.isEmpty())
        return role == Qt::DisplayRole ? ArrangedColumn().displayText(object) : QVariant();
    const ArrangedColumn &column = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return column.displayText(column.valueOf(object));
    case Qt::EditRole: {
        const QVariant value = column.valueOf(object);
        // Editors are made for plain types; everything else is edited as its text.
        const int type = value.typeId();
        const bool plain = type == QMetaType::QString || type == QMetaType::Bool || type == QMetaType::LongLong
            || type == QMetaType::Int || type == QMetaType::QDate;
        // A formatted column, or a value of any other type such as Decimal, edits as text. setData
        // reads that text back through the formatter.
        return column.formatter || !plain ? QVariant(column.displayText(value)) : value;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.alignment);
    default:
        return {};
    }
}

bool ArrayController::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const ArrangedColumn &column = m_columns[index.column()];
    KeyValueCoding *object = KeyValue::object(objectAt(index.row()));
    if (!object || column.keyPath.isEmpty())
        return false;
    QVariant stored = value;
    // Text goes through the formatter, and a parse failure refuses the edit; without a formatter,
    // the value is written as it came in.
    if (column.formatter && !column.formatter->getObjectValue(&stored, value.toString()))
        return false;
    if (Binder::writeEdit(object, column.keyPath, stored))
        emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags ArrayController::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    const qsizetype arrangedRow = index.row() - m_prepended.size();
    // Only arranged rows that hold an entry can be edited: with 2 prepended rows, rows 0 and 1
    // never are, and neither are appended or unknown rows.
    if (index.column() < m_columns.size() && m_columns[index.column()].editable && arrangedRow >= 0
        && arrangedRow < m_arranged.size())
        flags |= Qt::ItemIsEditable;
    // Only MOBase objects can be dragged, and only when m_dragsObjects is set.
    if (m_dragsObjects && dynamic_cast<MOBase *>(KeyValue::object(objectAt(index.row()))))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList ArrayController::mimeTypes() const
{
    return { QStringLiteral("text/uri-list") };
}

QMimeData *ArrayController::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    QList<MOBase *> objects;
    // One object per row even when several cells of it are selected; rows holding no MOBase object
    // add nothing.
    for (const QModelIndex &index : indexes) {
        if (!index.isValid() || rows.contains(index.row()))
            continue;
        rows.append(index.row());
        if (auto *object = dynamic_cast<MOBase *>(KeyValue::object(objectAt(index.row()))))
            objects.append(object);
    }
    auto *data = new QMimeData;
    MOBase::writeToPasteboard(objects, *data);
    return data;
}

QVariant ArrayController::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections past the columns fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ArrangedColumn &column = m_columns[section];
    switch (role) {
    case Qt::DisplayRole:
        return localizedAppString(column.title);
    case ItemRoles::ColumnIdentifierRole:
        return column.name();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.alignment);
    default:
        return {};
    }
}

void ArrayController::sort(int column, Qt::SortOrder order)
{
    // Columns with no key path ignore header clicks. A click replaces every sort descriptor with
    // that column's one.
    if (column < 0 || column >= m_columns.size() || m_columns[column].keyPath.isEmpty())
        return;
    setSortDescriptors({m_columns[column].sortDescriptor(order == Qt::AscendingOrder)});
}
