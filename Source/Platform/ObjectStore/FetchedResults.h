// A fetch request kept up to date from its context's changes: the matching objects in the request's order,
// grouped into sections by the value of a key path when one is given, and after each change of the context
// that touches them (its own changes, undo, a merged save of another context) one report of how the list
// changed, as steps a list model replays: rows removed, inserted, moved and updated. This is what the
// lists of windows stand on; the user-interface kit turns it into item models.
// Changes of other objects count where the order or the filter reads them (a key path through a
// relationship, a computed key that reads related objects, as a document's payment status reads its
// payments and linked credit notes): the objects of the list's entity a change reaches back along the
// stored paths those keys read are judged again as if they had changed themselves; the way back is read
// where it is not in memory. Where that reaches too many objects, or a key's inputs cannot be named (a
// collection operator, a function of a key path), the fetch is run again.
// With a fetch batch size in the request, a long list that SQL filters and orders holds the rows it has no
// object for as keys, and makes and reads them a batch at a time as they are asked for (objectAt); an
// object made elsewhere for such a row is found by its key (indexOfObject). A change places the changed
// objects again without making or reading the others. Rows made for objectAt are held by their keys again
// once kShownBatches other batches were asked since, unless the owner keeps them (setKeptRows), their
// objects have changes, or every row was handed out (fetchedObjects) since the list last changed:
// scrolling through the whole list keeps only what is shown, and the context can release the rest
// (rowsLetGo tells when).
// A long list can be shown before all of it is read (performFetchOfFirstRows): its first batch and the
// count of all rows at once, the rows past them unknown until the whole list, fetched elsewhere, is handed
// over (takeFetched); a change that may touch the list meanwhile fetches it whole here.
// Where SQL settled only some rows of the filter (a payment status), the settled rows are faults too and
// keep their place until a change reaches them; so do the rows memory judged, unless the filter's inputs
// cannot be named (then they are judged again at every change).
// Lives on the context's thread; the context must outlive it.
//
//     FetchedResults results(context, FetchRequest("Entry", {}, {SortDescriptor("entryDate", false)}));
//     results.performFetch();
//     QObject::connect(&results, &FetchedResults::didChangeContent, [&](const FetchedResultsChange &change) {
//         for (const FetchedResultsStep &step : change.steps) ...  // beginInsertRows(step.to) ...
//     });
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ContextChanges.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ListedRow.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class EntityDescription;
class ManagedObject;
class ManagedObjectContext;

// One step of a change, with rows counted in the whole list as it stands when the step is applied: the
// steps of one report, applied in order to the list before it, give the list after it.
struct FetchedResultsStep
{
    enum Kind {
        Remove, // the row `from` goes
        Insert, // `object` comes in at row `to`
        Move, // the row `from` moves to row `to` (`to` counted after it left)
        Update, // the object at row `to` changed its values (`changedKeys`) and stays there
        Reset, // too much changed to tell step by step: take the list as a whole again
    };

    Kind kind = Update;
    qsizetype from = -1;
    qsizetype to = -1;
    ManagedObject *object = nullptr; // null for a row the list holds by its key (never asked for)
    QStringList changedKeys; // for updates; empty when not known
};

// A group of consecutive rows whose section key path has one value.
struct FetchedResultsSection
{
    QVariant value;
    qsizetype offset = 0; // the first row
    qsizetype count = 0;
};

// What changed in one report: the steps in order, then the sections as they are now, and which sections
// (by their index before and after) left and came.
struct FetchedResultsChange
{
    QList<FetchedResultsStep> steps;
    QList<qsizetype> removedSections; // indexes in the sections before
    QList<qsizetype> insertedSections; // indexes in the sections after

    bool isEmpty() const { return steps.isEmpty() && removedSections.isEmpty() && insertedSections.isEmpty(); }
};

class FetchedResults : public QObject
{
    Q_OBJECT

public:
    // Reports with more steps than this (or than the rows of the list) are one Reset instead.
    static constexpr qsizetype kMaxSteps = 500;
    // With a fetch batch size, the batches last asked for through objectAt whose rows stay made: a screen
    // of rows spans two, and scrolling back a little reads nothing again.
    static constexpr qsizetype kShownBatches = 4;

    // With a section key path, the request's first sort descriptor should order by it, so that each
    // value makes one section.
    FetchedResults(ManagedObjectContext &context, FetchRequest request, QString sectionKeyPath = {},
                   QObject *parent = nullptr);
    ~FetchedResults() override;

    const FetchRequest &fetchRequest() const { return m_request; }
    // Takes effect at the next performFetch.
    void setFetchRequest(FetchRequest request) { m_request = std::move(request); }
    const QString &sectionKeyPath() const { return m_sectionKeyPath; }

    // Fetches the list anew (without a report) and follows the context's changes from now on. False and
    // *error when the store cannot be read; the list is then empty.
    bool performFetch(Error *error = nullptr);
    // As performFetch, with the list fetched elsewhere for the request (on another thread, in a context of
    // its own): `rows` in the request's order, as a fetch of the store would give them now, held by their
    // keys or as objects of this context; `judged` the objects among them that memory judged there (the
    // other rows SQL settled). This context's unsaved changes are placed into them here as a change is:
    // the changed and new objects, the rows they reach through what the filter and order read, and those
    // whose kept figures they may have moved (ManagedObject::rowsUnsavedChangesReach). Where those cannot
    // be told (what the filter reads is not known, a class cannot tell), the list is fetched here instead,
    // and false said so.
    bool takeFetched(QList<ListedRow> rows, const QSet<const ManagedObject *> &judged);
    // As performFetch, for a long list shown before all of it is read: where more rows than `longerThan`
    // match, only the first batch (the request's fetch batch size) is fetched, with the count of all; the
    // rows past it stand unknown, by their count alone (counted, not in rows(); objectAt gives null), until
    // takeFetched hands the whole list over. A change of the context that may touch the list fetches it
    // whole meanwhile, told as one Reset. Without a batch size, limit or with sections: performFetch.
    // `counted`: the count of all, when the caller has one taken since the store last changed (not taken
    // again here).
    bool performFetchOfFirstRows(qsizetype longerThan, Error *error = nullptr, std::optional<qsizetype> counted = {});
    // False while rows past the first batch stand unknown.
    bool isWhole() const { return m_unknownRows == 0; }

    // Every row as an object: the rows held by key are made (as faults). A long list asks objectAt for the
    // rows it shows instead.
    const QList<ManagedObject *> &fetchedObjects();
    // The rows as the list holds them: objects, and keys for rows never asked for; of a list not whole,
    // the rows known.
    const QList<ListedRow> &rows() const { return m_list; }
    // The rows not known yet included.
    qsizetype count() const { return m_list.size() + m_unknownRows; }
    // With a fetch batch size (FetchRequest::fetchBatchSize), rows may be keys or faults: the row's batch of
    // that many rows is made and read when one of them is asked for here.
    ManagedObject *objectAt(qsizetype row);
    // The row's object, made as a fault where the list holds the row by its key; reads nothing.
    ManagedObject *rowObject(qsizetype row);
    // The value of `key` of a row, for a list reading a column of many rows: with a fetch batch size, a
    // stored attribute, or a computed key the objects' class answers from a stored one wherever that is
    // not nil (ObjectClassRegistry::registerOrderEquivalent), is read from the store a batch of rows at a
    // time without making their objects, for rows held by their keys that the context has no object for
    // and no unsaved change reaches (ManagedObject::rowsUnsavedChangesReach; with a class that cannot tell,
    // none while something is unsaved). Otherwise the row's object answers (objectAt). The row's batch
    // counts as shown.
    QVariant valueAt(qsizetype row, const QString &key);
    // The row of the object (one made elsewhere for a row held by key too), or -1.
    qsizetype indexOfObject(const ManagedObject *object) const;
    // One section holding every row when there is no section key path (none for an empty list).
    const QList<FetchedResultsSection> &sections() const { return m_sections; }
    // The section of a row, or -1.
    qsizetype sectionOfRow(qsizetype row) const;
    // The rows whose objects stay made whatever was asked since (a selection, a current row), asked each
    // time rows are let go.
    void setKeptRows(std::function<QList<qsizetype>()> keptRows) { m_keptRows = std::move(keptRows); }

signals:
    // Before the list changes by a report's steps, while its rows are still those the last report left.
    void willChangeContent(QPrivateSignal);
    // After the list changed: the report of one turn of the context's changes.
    void didChangeContent(const FetchedResultsChange &change, QPrivateSignal);
    // Rows made for objectAt are held by their keys again: their objects may be released now.
    void rowsLetGo(QPrivateSignal);

private:
    // A row's identity: its stored key, or, for an object not saved yet, the object.
    using RowId = std::pair<qint64, const ManagedObject *>;
    static RowId idOf(const ManagedObject *object);
    static RowId idOf(const ListedRow &row) { return row.object ? idOf(row.object) : RowId(row.key, nullptr); }
    static ListedRow rowOf(ManagedObject *object);
    // The row's object, made (and held in the hold group `group`) where the row is a key; null when the
    // store no longer serves it.
    ManagedObject *made(ListedRow &row, qsizetype group);
    // The hold group of a row of the list: its batch, as the list was last replaced.
    qsizetype holdGroup(qsizetype row) const { return m_holdBatch > 0 ? row / m_holdBatch : 0; }
    // The row held by this key, or -1.
    qsizetype rowOfKey(qint64 key) const;
    // The value valueAt reads from the store for the row; none where the row's object answers. The rows
    // of `reached` (unsaved changes reach them) are left to their objects.
    std::optional<QVariant> storedValueAt(qsizetype row, const QString &key, const QSet<qint64> &reached);
    // Notes the row's batch as asked for last.
    void noteShownBatch(qsizetype batch);
    // Holds the rows made outside the shown batches by their keys again (objectAt, after making a batch).
    void letGoOfUnshownRows();

    void contextDidChange(const ObjectsChange &change);
    // Places the context's unsaved changes into rows fetched of the store alone (takeFetched); false where
    // the rows they reach cannot be told.
    bool placeUnsavedChanges();
    // Where `change` (what is left of `reported` once the listed objects whose changes the filter and order
    // do not read are taken out) leaves no object of the list's entity to place again, the rows stay as
    // they are: the listed objects changed are told as updated, without building the list again (an edit
    // of a subject in a list of 49,000 rows). False where the list must be built again.
    bool tellUpdatesInPlace(const ObjectsChange &change, const ObjectsChange &reported,
                            const EntityDescription &entity);
    bool belongs(ManagedObject *object) const;
    // The stored paths the request's filter and order read (StoredKeyPaths); null when some are not known.
    std::optional<QList<QStringList>> readPaths(const EntityDescription &entity) const;
    // Whether the filter or order reads any of an object's own `keys` (true when what they read is not known).
    bool readsKeysOf(const QStringList &keys) const;
    // Whether they read any of `keys` (null: any key) in objects they reach through relationships (true
    // when what they read is not known).
    bool readsKeysOfRelated(const QStringList *keys) const;
    // The objects of the entity, other than those in `change`, whose read values `change` may have moved
    // through other objects; null when the way back to them is not in memory.
    std::optional<QList<ManagedObject *>> reachedObjects(const ObjectsChange &change, const EntityDescription &entity) const;
    void sort(QList<ManagedObject *> &objects) const;
    // The sections of the rows as they are now.
    QList<FetchedResultsSection> currentSections();
    // The order in which a fetch meets objects before it sorts them: stored ones by key, new ones after.
    std::function<qint64(const ManagedObject *)> fetchRanks() const;
    // The list after `change` when only changed objects can leave, come or move; with `judgeUnsettled`, the
    // other rows SQL did not settle (isSettled) can leave too.
    QList<ListedRow> placedAgain(const ObjectsChange &change, const EntityDescription &entity, bool judgeUnsettled);
    QVariantList sortValuesOf(ManagedObject *object) const;
    // The values of the request's sort keys at `positions` of `rows`, for a search that places a changed
    // object; null where the store no longer holds the row. `fromStore`: the rows not read in memory are
    // read from the store for those values alone, in one query, and no object is made; otherwise each row
    // is made and read.
    QList<std::optional<QVariantList>> sortValuesAt(QList<ListedRow> &rows, const QList<qsizetype> &positions,
                                                    bool fromStore);
    // Notes whether SQL settles the filter of `rows`, just fetched, only in part, and which of them it did
    // not settle: those the context already held read (memory judged them).
    void noteSettled(const QList<ListedRow> &rows);
    bool isSettled(const ListedRow &row) const
    {
        return m_settlesInPart && !(row.object && m_unsettled.contains(row.object));
    }
    // Shows the rows fetched, and follows the context's changes from now on.
    // `unknownRows`: counted past `rows`, not known yet (performFetchOfFirstRows).
    void follow(QList<ListedRow> rows, qsizetype unknownRows = 0);
    // The steps that turn the current list into `after`; updates for the objects in `updated` that stay.
    QList<FetchedResultsStep> stepsTo(const QList<ListedRow> &after, const ObjectsChange &change) const;
    void replaceList(QList<ListedRow> after, QList<FetchedResultsStep> steps, qsizetype unknownRows = 0);

    QPointer<ManagedObjectContext> m_context;
    FetchRequest m_request;
    QString m_sectionKeyPath;
    QList<ListedRow> m_list;
    QList<ListedRow> m_spareRows; // the list before, its room taken again by the next change
    // The rows made stay while they are listed: held by batch (one group without a batch size), so that
    // letting go of the rows scrolled past visits their batches alone, not every row made. Group
    // kHeldForChange holds the rows a change made in the list it builds, until that list replaces this one.
    static constexpr qsizetype kHeldForChange = -1;
    QHash<qsizetype, std::vector<ManagedObjectHold>> m_holds;
    qsizetype m_holdBatch = 0; // the batch size of the groups
    QHash<const ManagedObject *, qsizetype> m_objectRows; // of the rows made
    // Of the stored rows, made once a few look-ups (the rows a selection keeps across a fetch) have
    // scanned the list.
    mutable std::optional<QHash<qint64, qsizetype>> m_keyRows;
    mutable int m_keyScans = 0;
    QList<ManagedObject *> m_objects; // fetchedObjects, once asked for
    QList<qsizetype> m_shownBatches; // the batches objectAt was last asked for, the latest first
    // Values valueAt read from the store: one key of a batch's rows (none where the row's object
    // answers), current while the context's change count stays where it was; the latest first, as many
    // as there are shown batches.
    struct StoredBatch
    {
        qsizetype batch = 0;
        QString key;
        quint64 changes = 0;
        std::vector<std::optional<QVariant>> values;
    };
    std::vector<StoredBatch> m_storedBatches;
    std::shared_ptr<const std::atomic<quint64>> m_changes; // the context's ChangeCounter
    std::function<QList<qsizetype>()> m_keptRows;
    bool m_objectsMade = false;
    qsizetype m_unknownRows = 0; // past m_list, while the list is not whole
    // Where SQL settles the filter in part (a payment status), the rows a fetch gave as keys or faults and
    // no change reached since are settled: the filter is not judged again on them, which would compute each
    // document anew. Nearly every row of a long list is, so the list holds those that are not: rows held
    // by key never are. An object that left the list may stay in m_unsettled; its address taken again
    // only has a row judged once more.
    bool m_settlesInPart = false;
    QSet<const ManagedObject *> m_unsettled;
    QList<FetchedResultsSection> m_sections;
    std::optional<QList<QStringList>> m_readPaths; // of the request last fetched
    QMetaObject::Connection m_connection;
};

Q_DECLARE_METATYPE(FetchedResultsChange)
