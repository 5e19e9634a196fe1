// Runs a context's fetches, counts and aggregates: the planned SQL over the stored rows, merged with what
// only the context knows. Stored objects without pending changes are judged by their rows in SQL; objects
// changed, inserted or deleted in the context, and the stored rows whose judgement reads one of them
// through a relationship, are judged in memory by the predicate itself. Internal to the object store; one
// per call, on the context's thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/QueryPlanner.h"

#include <QList>
#include <QSet>
#include <QVariant>

#include <vector>

class EntityDescription;
class ManagedObject;
class ManagedObjectContext;

class QueryExecutor
{
public:
    QueryExecutor(ManagedObjectContext &context, const FetchRequest &request, const EntityDescription &entity);

    QList<ManagedObject *> fetch(Error *error);
    // Whether SQL alone filters and orders the request, reading no other columns than the entity's own
    // stored ones: then an object's place in the results changes only with its own stored values.
    bool judgedByOwnColumns();
    qsizetype count(Error *error);
    // "@sum.key", "@avg.key", "@min.key", "@max.key", "@count", or any other collection operator.
    QVariant aggregate(const QString &operatorKeyPath, Error *error);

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
    QueryPlanner makePlanner() const;
    bool collectPending(const QueryPlan &plan, Pending *pending, Error *error);
    // Reads what the classes ask for (QueryEquivalent::prefetch) before memory judges many objects.
    void prefetchForResidual(const Predicate &residual, const std::vector<ManagedObject *> &objects);
    // The stored keys at the start of `chain` whose rows read, through it, one of the objects changed in
    // the context.
    bool taintedKeys(const QueryPlan &plan, const std::vector<const RelationshipDescription *> &chain,
                     QSet<qint64> *keys, Error *error);
    // The objects for stored keys: registered ones as they are, others read from their rows.
    bool objectsForKeys(const QSet<qint64> &keys, std::vector<ManagedObject *> *objects, Error *error);
    // Materialises the rows a query of rowColumns of `concrete` gives, in order.
    bool readObjects(const EntityDescription &concrete, const QString &sql, const QVariantList &parameters,
                     std::vector<ManagedObject *> *objects, std::vector<ManagedObject *> *awakened, Error *error);
    QString fromClause(const EntityDescription &concrete, const QueryPlan &plan, const Pending &pending) const;
    // The stored objects SQL selects, table by table in SQL's order, with `limit` rows at most per table.
    // With a limit, `offset` rows are skipped first. `keysOnly`: only the keys are read, and objects not
    // registered yet are faults.
    bool selectStored(const QueryPlan &plan, const Pending &pending, int limit, int offset, bool keysOnly,
                      std::vector<ManagedObject *> *objects, Error *error);
    QList<ManagedObject *> ordered(std::vector<ManagedObject *> stored, const Pending &pending, bool sqlOrderIsFinal) const;

    ManagedObjectContext &m_context;
    const FetchRequest &m_request;
    const EntityDescription &m_entity;
    std::vector<const EntityDescription *> m_concretes;
};
