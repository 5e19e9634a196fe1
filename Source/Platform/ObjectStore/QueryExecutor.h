// Runs a context's fetches, counts and aggregates: the planned SQL over the stored rows, merged with what
// only the context knows. Stored objects without pending changes are judged by their rows in SQL; objects
// changed, inserted or deleted in the context, and the stored rows whose judgement reads one of them
// through a relationship, are judged in memory by the predicate itself. Internal to the object store; one
// per call, on the context's thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/GroupedAggregates.h"
#include "Platform/ObjectStore/KeptPlans.h"
#include "Platform/ObjectStore/KeptSums.h"
#include "Platform/ObjectStore/ListedRow.h"
#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Platform/ObjectStore/QueryPlanner.h"

#include <QList>
#include <QSet>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EntityDescription;
class ManagedObject;
class ManagedObjectContext;
struct sqlite3_stmt;
class SqliteStore;
struct StoredRow;

class QueryExecutor
{
public:
    QueryExecutor(ManagedObjectContext &context, const FetchRequest &request, const EntityDescription &entity);

    QList<ManagedObject *> fetch(Error *error);
    // As fetch, for a list that makes objects only for the rows it shows: with a fetch batch size, the rows
    // SQL alone selects and orders come as their keys where the context has no object for them yet.
    QList<ListedRow> fetchRows(Error *error);
    // Whether SQL alone filters and orders the request (through related objects too): then an object's place
    // changes only with its own values or those of the objects its filter and order read.
    bool decidedInSql();
    // Whether SQL alone filters and orders the request, reading no other columns than the entity's own
    // stored ones: then an object's place in the results changes only with its own stored values.
    bool judgedByOwnColumns();
    // Whether SQL settles only some rows of the request's filter (the rows a computed key's
    // sureWhenUnchanged names), so that memory judges only the others.
    bool settlesInPart();
    qsizetype count(Error *error);
    // The stored rows whose judgement the context's unsaved changes may have moved, and which of those and
    // of the new objects match now (ManagedObjectContext::unsavedRows); false where the rows cannot be
    // told or read.
    bool unsavedRows(QList<ManagedObjectID> *stored, QList<ManagedObject *> *matching, Error *error);
    // "@sum.key", "@avg.key", "@min.key", "@max.key", "@count", or any other collection operator.
    QVariant aggregate(const QString &operatorKeyPath, Error *error);
    // Counts and sums by the values of `groupKeyPaths` (GroupedAggregates.h).
    QList<FetchedGroup> groupedAggregate(const QStringList &groupKeyPaths, const QStringList &sumKeyPaths, Error *error);
    // "@sum.key" over the request's objects whose to-one `groupKey` is `group`, as aggregate() gives it,
    // from the figure the store keeps for the group (KeptSums.h) where it can.
    QVariant keptSum(const QString &groupKey, ManagedObject *group, const QString &operatorKeyPath, Error *error);

    // A save carries the store's kept sums along: made inside the save's transaction before anything is
    // written, it reads the shares the rows the save touches hold now; told once everything is written
    // (new objects have their keys), the shares they hold then, and writes the figures as they will be
    // into the file; applied when the transaction commits. A save that does not `carry` them (it writes
    // rows beside the objects' own changes) or a failure on the way drops the figures instead and leaves
    // the file's untrusted; a save that does not commit drops them.
    class KeptSumsSave
    {
    public:
        KeptSumsSave(ManagedObjectContext &context, SqliteStore &store, bool carry);
        ~KeptSumsSave();
        KeptSumsSave(const KeptSumsSave &) = delete;
        KeptSumsSave &operator=(const KeptSumsSave &) = delete;
        // False (and *error) when the file could not be written: the save must not commit.
        bool written(Error *error);
        void committed();

    private:
        struct Carried
        {
            QString identity;
            QString select;
            QVariantList parameters;
            QSet<qint64> keys; // the rows whose shares may change
            std::vector<ManagedObject *> inserted;
            QHash<qint64, KeptSums::Figure> change; // by group
        };

        ManagedObjectContext &m_context;
        SqliteStore &m_store;
        bool writeFile(Error *error);

        std::vector<Carried> m_carried;
        bool m_failed = false;
        bool m_committed = false;
        bool m_wroteFile = false;
    };

private:
    // The objects memory judges, and the keys of their rows, which SQL leaves out.
    struct Pending
    {
        QSet<qint64> keys;
        std::vector<ManagedObject *> stored; // by key
        std::vector<ManagedObject *> inserted; // in insertion order
    };

    bool isFetched(const ManagedObject *object) const;
    bool matches(ManagedObject *object) const;
    // Calls `visit` with each pending object that matches the request: the changed stored ones by key, then
    // the new ones in insertion order.
    void forEachPendingMatch(const Pending &pending, const std::function<void(ManagedObject *)> &visit) const;
    QueryPlanner makePlanner() const;
    // Where the plan orders by kept values (QueryPlan::orderKnown) and a row it selects holds none, the
    // order becomes memory's.
    bool keepOrderWhereKnown(QueryPlan *plan, Error *error);
    // Reads what the classes ask for (QueryEquivalent::prefetch) before memory judges many objects.
    void prefetchForResidual(const Predicate &residual, const std::vector<ManagedObject *> &objects);
    // `readTainted` false: stored rows that read a changed object count by key only (pending->stored
    // leaves them out), so nothing is read into the context.
    bool collectPending(const QueryPlan &plan, Pending *pending, Error *error, bool readTainted = true);
    // The stored keys at the start of `chain` whose rows read, through it, one of the objects changed in
    // the context.
    bool taintedKeys(const QueryPlan &plan, const std::vector<const RelationshipDescription *> &chain,
                     QSet<qint64> *keys, Error *error);
    // The objects for stored keys: registered ones as they are, others read from their rows.
    bool objectsForKeys(const QSet<qint64> &keys, std::vector<ManagedObject *> *objects, Error *error);
    // Appends the rows a query of rowColumns of `concrete` gives, in order; under the store's lock.
    bool readRows(const EntityDescription &concrete, const QString &sql, const QVariantList &parameters,
                  std::vector<StoredRow> *rows, Error *error);
    // Turns rows read into objects, in order, and awakes those read now; after the store's lock is let go.
    void materializeAll(std::vector<StoredRow> &rows, std::vector<ManagedObject *> *objects);
    QString fromClause(const EntityDescription &concrete, const QueryPlan &plan, const Pending &pending) const;
    // The query of a limited plan read from a to-one destination first (QueryPlan::throughDestination),
    // selecting `columns` of the rows, in the plan's order, without its LIMIT.
    QString throughDestination(const EntityDescription &concrete, const QueryPlan &plan, const Pending &pending,
                               const QString &columns) const;
    // Adds to *total the stored rows SQL selects (pending ones left out).
    bool countStored(const QueryPlan &plan, const Pending &pending, qint64 *total, Error *error);
    // The stored objects SQL selects, table by table in SQL's order, with `limit` rows at most per table.
    // With a limit, `offset` rows are skipped first. `keysOnly`: only the keys are read, and objects not
    // registered yet are faults; or, with `listed`, the rows go there instead, as keys where no object is
    // registered.
    bool selectStored(const QueryPlan &plan, const Pending &pending, int limit, int offset, bool keysOnly,
                      std::vector<ManagedObject *> *objects, Error *error, std::vector<ListedRow> *listed = nullptr);
    QList<ManagedObject *> ordered(std::vector<ManagedObject *> stored, const Pending &pending, bool sqlOrderIsFinal) const;
    // A stored row of a plan with rows that surely pass its residual (QueryPlan::sure): its key, and whether
    // it is one of those.
    struct SettledRow
    {
        qint64 key = 0;
        bool sure = false;
    };
    // The rows SQL selects from one table, with their flags; in SQL's order when `ordered`.
    bool settledRows(const EntityDescription &concrete, const QueryPlan &plan, const Pending &pending, bool ordered,
                     std::vector<SettledRow> *rows, Error *error);
    // Memory's verdict on the stored rows with these keys: the objects that pass the residual, by key.
    bool judgeStored(const QueryPlan &plan, const QSet<qint64> &keys, QHash<qint64, ManagedObject *> *passing,
                     Error *error);
    // An aggregate over a plan with sure rows, in one pass: each stored row SQL selects is read with its key,
    // whether it is sure and `columns`; `addSure` adds up a sure row from its statement (`columns` from
    // result column 2 on), and memory judges the others, `addPassing` getting each object that passes.
    bool addUpSettled(const QueryPlan &plan, const Pending &pending, const QStringList &columns,
                      const std::function<void(sqlite3_stmt *)> &addSure,
                      const std::function<void(ManagedObject *)> &addPassing, Error *error);
    // selectStored for a plan with sure rows: the rows that surely pass are taken as they are (faults when
    // `keysOnly`), only the others are read and judged. With `wanted`, at most that many a table, and only
    // the rows up to the last of them are judged. With `listed` (and `keysOnly`), the rows go there instead,
    // the settled ones as keys where no object is registered.
    bool selectSettled(const QueryPlan &plan, const Pending &pending, qsizetype wanted, bool keysOnly,
                       std::vector<ManagedObject *> *objects, Error *error, std::vector<ListedRow> *listed = nullptr);
    // fetch and fetchRows: with `listed`, rows that may stay keys go there and the result is empty.
    QList<ManagedObject *> fetchInto(std::vector<ListedRow> *listed, bool *intoListed, Error *error);
    // The figures keptSum reads for this request, or null where they cannot serve: planned once per request
    // in a context (KeptPlans.h), or, by planKept, anew.
    std::shared_ptr<const KeptPlan> keptPlan(const QString &groupKey, const QString &operatorKeyPath) const;
    std::shared_ptr<const KeptPlan> planKept(const QString &groupKey, const QString &operatorKeyPath) const;
    // Reads the file's figures into the store's kept sums, once after each time they were dropped: the kinds
    // this build plans to the same SQL, from a trusted file. Under the coordinator's lock.
    static bool readKeptSumsFile(ManagedObjectContext &context, SqliteStore &store, Error *error);

    ManagedObjectContext &m_context;
    const FetchRequest &m_request;
    const EntityDescription &m_entity;
    std::vector<const EntityDescription *> m_concretes;
    // The keys of the stored rows whose kept values the context's unsaved changes may have moved (empty
    // where nothing is unsaved); none where a class cannot tell, when no kept value is read.
    std::optional<QSet<qint64>> m_keptReach;
};
