// A list of objects for a window, as a Qt item model: the content (a fetch of an entity kept up to date
// from its context, or objects the owner gives) narrowed by a filter predicate and ordered by sort
// descriptors, with fixed entries before and after the arranged objects, and a selection that stays on
// its objects across every change. A change of the context arrives as row inserts, removals and moves
// (never a reset for a single change); a new filter or order is one layout change that keeps the
// selection. A fetched list is filtered and sorted by the store and holds no more than its rows, so
// lists of 100,000 rows open at once and load values only for the rows a view shows; rows scrolled out of
// view are let go again, except the rows views keep (selection, current row, persistent indexes).
// Views show it with attachView (model and selection model). Main thread only.
//
//     ArrayController documents;
//     documents.setColumns({{"nr", "nr", "Number"}, {"client", "client.name", "Client"}});
//     documents.setFetch(context, "Entry");
//     documents.setSortDescriptors({SortDescriptor("nr", true, SortDescriptor::Comparison::Natural)});
//     documents.attachView(ui.tableView);
#pragma once

#include "Platform/ObjectStore/FetchedResults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/Predicate.h"
#include "Platform/Predicates/SortDescriptor.h"
#include "ViewsAndControls/Controllers/ArrangedColumn.h"
#include "ViewsAndControls/Controllers/ListDiff.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class ManagedObject;
class QAbstractItemView;

class ArrayController : public QAbstractTableModel
{
    Q_OBJECT

public:
    // What selectObject does with an object the filter hides.
    enum class HiddenObject { LeaveFilter, ClearFilter };

    explicit ArrayController(QObject *parent = nullptr);
    ~ArrayController() override;

    // --- Content ------------------------------------------------------------------------------------
    // The objects of the entity (and its sub-entities) that match `fetchPredicate`, fetched anew from the
    // store and followed as the context changes. False and *error when the store cannot be read.
    // With `firstRowsAbove`, a list of more rows than that shows its first rows and the count of all at
    // once, the rows past them empty until the whole list is handed over (setFilterPredicate with rows) or
    // fetched here, as a change of the context, the filter or the order that may touch it fetches it
    // (FetchedResults::performFetchOfFirstRows), and as a selection reaching those rows (Select All) does:
    // the rest fills in place, and a selection never holds a row without its object. `counted`: the count
    // of the whole list, when the caller has one taken since the store last changed.
    bool setFetch(ManagedObjectContext *context, const QString &entityName, PredicatePtr fetchPredicate = {},
                  Error *error = nullptr, qsizetype firstRowsAbove = 0, std::optional<qsizetype> counted = {});
    // Objects the owner gives (stored objects or records). Stored objects among them are followed: a
    // change of a value filtered or sorted by rearranges, a deleted object leaves. `context` and
    // `entityName` are what add() inserts into, when given.
    void setContent(const QVariantList &objects, ManagedObjectContext *context = nullptr,
                    const QString &entityName = {});
    bool isFetching() const { return m_results != nullptr; }
    // False while a fetched list shows only its first rows (setFetch's `firstRowsAbove`).
    bool isWhole() const { return !m_results || m_results->isWhole(); }
    // A fetched list reads of each row only the stored properties its columns show
    // (FetchRequest::propertiesToFetch): the first key of a column's key path where it is stored, else
    // what the objects' class answers it from (ObjectClassRegistry::registerRowInputs). A column of
    // neither kind, a column computed by a function or a colour of the rows has whole rows read. Anything
    // else asked of a row (a selected row's details) reads the rest of it. Off by default: a list whose
    // rows are read for more than their cells (every row's icon, say) would read each row twice. Taken up
    // by the next fetch.
    void setReadsShownPropertiesOnly(bool only) { m_readsShownPropertiesOnly = only; }
    ManagedObjectContext *managedObjectContext() const { return m_context; }
    const QString &entityName() const { return m_entityName; }

    // --- Arrangement ---------------------------------------------------------------------------------
    PredicatePtr filterPredicate() const { return m_filterPredicate; }
    // The same filter again fetches a list that is not whole. With `order`, the list is ordered so as well,
    // in the same fetch.
    void setFilterPredicate(PredicatePtr predicate, const std::optional<QList<SortDescriptor>> &order = std::nullopt);
    // What a fetched list asks the store for with the filter `predicate` (the fetch predicate, the sort
    // descriptors, the batch size), for a fetch made elsewhere: on another thread, in a context of its own.
    // With `order`, in that order instead of the list's.
    FetchRequest fetchRequestWithFilter(const PredicatePtr &predicate,
                                        const std::optional<QList<SortDescriptor>> &order = std::nullopt) const;
    // Sets the filter of a fetched list, and its order where given, with `rows` (keys, or objects of its
    // context, in the request's order) as the rows that fetchRequestWithFilter(predicate, order) fetched
    // elsewhere, of the store alone; `judged`: the objects among them memory judged there. The context's
    // unsaved changes are placed into them (FetchedResults::takeFetched); false where they could not be,
    // and the list was fetched here instead. No row is made or read until a view asks for it.
    bool setFilterPredicate(PredicatePtr predicate, QList<ListedRow> rows, const QSet<const ManagedObject *> &judged,
                            const std::optional<QList<SortDescriptor>> &order = std::nullopt);
    const QList<SortDescriptor> &sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<SortDescriptor> &descriptors);
    // Fixed entries before and after the arranged objects, neither filtered nor sorted.
    const QVariantList &prependedObjects() const { return m_prepended; }
    void setPrependedObjects(const QVariantList &objects);
    const QVariantList &appendedObjects() const { return m_appended; }
    void setAppendedObjects(const QVariantList &objects);

    // The rows in order: prepended entries, arranged objects, appended entries.
    qsizetype count() const { return m_prepended.size() + arrangedCount() + m_appended.size(); }
    // Null for a row of a list not whole yet that is not known yet (isWhole).
    QVariant objectAt(qsizetype row) const;
    // The row of the object, or -1.
    qsizetype indexOfObject(const QVariant &object) const;
    // The objects of the rows; of a list not whole yet, those of the rows known.
    QVariantList arrangedObjects() const;
    // Tells the views that the rows of these objects show other values though the objects themselves did
    // not change: a column computed from related objects (a document's total from its lines).
    void redrawRowsOf(const QList<ManagedObject *> &objects);
    // The same for every row (an input of every row's computed value changed).
    void redrawAllRows();

    // --- Selection -----------------------------------------------------------------------------------
    QItemSelectionModel *selectionModel() const { return m_selection; }
    QVariantList selectedObjects() const;
    // The selected rows, in order; the first of them, or -1.
    QList<qsizetype> selectionIndexes() const;
    qsizetype selectionIndex() const;
    // Selects exactly these rows / objects (those not listed are skipped); whether anything was selected.
    bool setSelectionIndexes(const QList<qsizetype> &rows);
    bool setSelectionIndex(qsizetype row); // -1: no selection
    bool setSelectedObjects(const QVariantList &objects);
    // Makes the object the whole selection; whether it is selected now.
    bool selectObject(const QVariant &object);
    // As selectObject for a listed object. An object the filter hides is selected after the filter is
    // cleared (ClearFilter), when clearing it lists the object; otherwise nothing changes and false.
    bool selectObject(const QVariant &object, HiddenObject hidden);
    // With an empty selection and rows to select, the row where the selection was (else the first) is
    // selected. On by default; lists that must start without a selection turn it off.
    bool avoidsEmptySelection() const { return m_avoidsEmptySelection; }
    void setAvoidsEmptySelection(bool avoids);

    // --- Editing -------------------------------------------------------------------------------------
    // Inserts a new object of the entity into the context, selects it and, with an edit column set,
    // starts editing that column of its row on the next pass of the event loop. Null without a context.
    ManagedObject *add();
    void setEditColumn(QAbstractItemView *view, const QString &columnIdentifier);
    // Deletes the selected stored objects through ContextAdditions::deleteEntities (which asks each object
    // and shows the "Could not delete" alert); whether all were deleted.
    bool deleteSelectedObjects();

    // --- Columns and views ---------------------------------------------------------------------------
    const QList<ArrangedColumn> &columns() const { return m_columns; }
    void setColumns(const QList<ArrangedColumn> &columns);
    // The column with the identifier, or -1.
    int columnWithIdentifier(const QString &identifier) const;
    // Shows this list in the view, with this controller's selection model.
    void attachView(QAbstractItemView *view);
    // The colour label of each row's object, answered under ItemRoles::ColorLabelRole; none by default.
    using ColorLabelOf = std::function<int(const QVariant &object)>;
    void setColorLabelOf(ColorLabelOf colorLabelOf) { m_colorLabelOf = std::move(colorLabelOf); }
    // Rows of stored objects can be dragged, as the objects' URLs (so that they can be dropped on sidebar
    // nodes and document lines). Off by default.
    void setDragsObjects(bool drags) { m_dragsObjects = drags; }

    // --- QAbstractItemModel ----------------------------------------------------------------------------
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A click on a column's header sorts by its key path.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

signals:
    // After the rows changed in any way (content, filter, order, fixed entries).
    void arrangedObjectsChanged();
    // After the selected objects changed.
    void selectedObjectsChanged();
    // A fetched list held rows no longer shown by their keys again (FetchedResults::rowsLetGo): the
    // context may release their objects.
    void rowsLetGo();

private:
    FetchRequest fetchRequest() const;
    // The stored properties the columns show (setReadsShownPropertiesOnly); empty: whole rows.
    QStringList shownProperties() const;
    // The row's object as the list holds it: a stored object may still be a fault (made as one where the
    // fetched results hold the row by its key).
    QVariant heldObjectAt(qsizetype row) const;
    // Whether the rows are the fetched results' row for row (m_arranged holds no objects then).
    bool standsAsFetched() const;
    // The rows views keep across a change (persistent indexes, the selection, the current row).
    QList<qsizetype> keptRows() const;
    // The objects of the rows views keep across a change, by row.
    QHash<qsizetype, QVariant> objectsOfKeptRows() const;
    // Arranges the given content in memory (filter, then sort).
    QVariantList arrangedContent() const;
    // Brings the rows to `after` step by step (rows inserted, removed, moved), for changes of content.
    void applySteps(const QList<ListDiff::Step> &steps);
    void applyFetchedChange(const FetchedResultsChange &change);
    // Brings the rows to `after` (to the fetched results' rows where null) as one layout change that keeps
    // the selection on its objects: those of `objectsOfRows` where given (taken before the rows changed
    // underneath), else those the rows hold.
    void relayout(std::optional<QVariantList> after, const QHash<qsizetype, QVariant> &objectsOfRows);
    void rearrange();
    // Fetches a fetched list anew by `fetch` (into m_results, with the current request), as one layout
    // change that keeps the selection.
    void refetch(const std::function<void()> &fetch);
    void contentContextDidChange(const ObjectsChange &change);
    void selectionDidChange();
    // Whether the selection reaches rows of a list not whole yet that are not known yet.
    bool selectsUnknownRows() const;
    // Fetches the rest of a list not whole yet here, at once.
    void fetchRest();
    // Makes a list not whole yet whole by `fetch` (false: it could not be read), the rows known staying
    // where they are when the whole list begins with them.
    void fillRest(const std::function<bool()> &fetch);
    void keepSelection();
    QModelIndex rowIndex(qsizetype row, int column = 0) const { return index(int(row), column); }
    // The rows between the fixed entries, those not known yet included.
    qsizetype arrangedCount() const { return m_arranged.size() + m_unknownRows; }

    QPointer<ManagedObjectContext> m_context;
    QString m_entityName;
    PredicatePtr m_fetchPredicate;
    std::unique_ptr<FetchedResults> m_results; // fetched content
    bool m_readsShownPropertiesOnly = false;
    QVariantList m_content; // given content
    QMetaObject::Connection m_contentConnection;

    PredicatePtr m_filterPredicate;
    QList<SortDescriptor> m_sortDescriptors;
    QVariantList m_prepended;
    QVariantList m_appended;
    // The rows between the fixed entries, as the model last told its views; placeholders for a fetched
    // list, whose rows are its results' rows.
    QVariantList m_arranged;
    // Of a fetched list not whole yet, the rows past m_arranged's that are not known: counted alone.
    qsizetype m_unknownRows = 0;
    QHash<qsizetype, QVariant> m_objectsBeforeChange; // of the kept rows, before the results' last change

    QList<ArrangedColumn> m_columns;
    QItemSelectionModel *m_selection;
    QVariantList m_lastSelection;
    qsizetype m_lastSelectedRow = 0;
    bool m_avoidsEmptySelection = true;
    bool m_changing = false; // rows are being changed; selection changes are told once at the end
    // The rows are between two states (steps replayed, a layout not yet arranged): a fetched list's rows are
    // not its results' rows then, and m_arranged answers.
    bool m_rowsInFlux = false;
    QPointer<QAbstractItemView> m_editView;
    QString m_editColumn;
    ColorLabelOf m_colorLabelOf;
    bool m_dragsObjects = false;
};
