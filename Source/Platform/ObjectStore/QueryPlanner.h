// Plans how a fetch request runs against the store: which parts of its predicate, which sort descriptors
// and which aggregate become SQL over the entity's tables (LEFT JOINs for to-one key paths, EXISTS and
// count subqueries for to-many ones), and what must still be evaluated in memory on the rows SQL narrowed.
// The SQL part judges a stored row exactly as the in-memory evaluation judges the unchanged object; what
// SQL cannot say that way is left to memory, and so is what SQLite would refuse to run (a condition too
// deep for its parser), which the caller's check tells. It reads no store itself. Used on the thread that
// fetches.
#pragma once

#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"

#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ComparisonPredicate;
class EntityDescription;
struct AttributeDescription;
struct RelationshipDescription;

// What runs in SQL for one request. Every table of the request's concrete entities is queried alike, as
// "SELECT ... FROM <table> AS t0 <joins> WHERE <where> ORDER BY <orderBy>", with ?N bound to parameters[N-1].
struct QueryPlan
{
    QString joins; // LEFT JOINs of to-one key paths
    QString where; // "1" when SQL narrows nothing
    QString orderBy; // empty when the order is not SQL's (or there are no sort descriptors)
    // A request with a limit ordered first by an attribute of a to-one destination, where the destination
    // keeps an index in that order and the fetched table one of its rows without a destination: the rows
    // are read in two SELECTs merged in order, those without a destination and those reached from the
    // destination's index (QueryExecutor), so that SQLite reads the first rows of each instead of sorting
    // every row (a LEFT JOIN always reads the fetched table first). Rows that name a destination not
    // stored (a damaged file) are in neither. Empty otherwise.
    struct ThroughDestination
    {
        QString table; // the destination's table, as "<table> AS <alias>"
        QString alias;
        QString key; // the fetched rows' column naming the destination
        QString otherJoins; // the plan's joins less the destination's
        // The order's terms: each value, and how it orders (" COLLATE ... ASC").
        QStringList values;
        QStringList orders;
    };
    std::optional<ThroughDestination> throughDestination;
    QVariantList parameters; // strings, 64-bit integers, doubles and byte arrays
    // Every sort descriptor runs in SQL (true without sort descriptors).
    bool sortedInSql = true;
    // Where the order reads a stored attribute in place of a computed key (a kept value, nil where
    // unknown): SQL that holds for the rows it orders as memory would; empty otherwise. Should a row of
    // the query fail it, the order is memory's.
    QString orderKnown;
    // What memory still decides on the rows SQL gives; null when SQL decides alone.
    PredicatePtr residual;
    // Where the residual is one comparison whose class names rows that surely pass it: SQL for those rows
    // (with the plan's joins), which need no judgement in memory; empty otherwise.
    QString sure;
    // The relationship chains from the fetched entity that the SQL part follows, each with the keys it
    // reads of the objects at its end: a pending change of one of those keys (or a deletion, or a new
    // object) makes memory judge the rows that reach the object.
    struct ReadPath
    {
        std::vector<const RelationshipDescription *> chain;
        QSet<QString> keys;
    };
    std::vector<ReadPath> readPaths;

    // An aggregate over a key path: its SQL value (with the plan's joins) and the attribute it reads.
    struct Aggregate
    {
        QString term; // one row's value
        QString count; // "count(<value>)"
        QString value; // "ambrel_sum(...)", "min(... COLLATE ...)"
        const AttributeDescription *attribute = nullptr;
    };
};

class QueryPlanner
{
public:
    // The stored key of an object a predicate compares with, or nothing when no stored row can hold it
    // (a new object, an object of another context, one that left its context, anything not an object).
    using ObjectKey = std::function<std::optional<qint64>(const QVariant &object)>;
    // Whether a stored key of objects of this concrete entity reads as its stored value; false when their
    // class answers it itself (a default repaired on reading), so that only memory can judge it.
    using ReadsStoredValue = std::function<bool(const EntityDescription &concrete, const QString &key)>;
    // What the class of a concrete entity says a comparison of one of its computed keys comes down to
    // (ManagedObject::queryEquivalent); a null predicate when nothing. `sure`: where `predicate` is not
    // exact, the objects it gives that surely match (null when the class cannot tell); with
    // `sureOnlyAmongThem`, it holds so only among them (it leaves out what `predicate` leaves out), so it
    // counts only where SQL gives exactly those. `otherwise`: what it comes down to where SQLite refuses
    // `predicate` (a plainer equivalent, exact as `exact` says), or null.
    struct Equivalent
    {
        PredicatePtr predicate;
        bool exact = false;
        PredicatePtr sure;
        PredicatePtr otherwise;
        bool sureOnlyAmongThem = false;
    };
    using ComputedKeyEquivalent = std::function<Equivalent(const EntityDescription &concrete, const ComparisonPredicate &)>;
    // The stored attribute whose order is the order of a computed key of a concrete entity, where it is not
    // nil (ObjectClassRegistry::orderEquivalentForEntity); empty when none.
    using ComputedKeyOrder = std::function<QString(const EntityDescription &concrete, const QString &key)>;
    // The stored terms of a computed number of a concrete entity (ObjectClassRegistry::valueEquivalentForEntity);
    // empty when none. Compared, summed and sorted in SQL as the key path of a stored decimal is.
    using ComputedKeyValue
        = std::function<QList<ObjectClassRegistry::ValueTerm>(const EntityDescription &concrete, const QString &key)>;
    // The stored terms of a computed text of a concrete entity (ObjectClassRegistry::textEquivalentForEntity);
    // empty when none. Compared and sorted in SQL as the key path of a stored string is.
    using ComputedKeyText
        = std::function<QList<ObjectClassRegistry::TextChoice>(const EntityDescription &concrete, const QString &key)>;

    // The stored attribute that keeps a computed number of a concrete entity given in stored terms, where it
    // is not nil (ObjectClassRegistry::keptValueForEntity); empty when none.
    using ComputedKeyKept = ComputedKeyOrder;

    // Whether SQLite takes a query as written (SqliteStore::prepares); the parts it would refuse are left to
    // memory, as parts without an SQL equivalent are.
    using Prepares = std::function<bool(const QString &sql)>;

    struct Classes
    {
        ObjectKey objectKey;
        ReadsStoredValue readsStoredValue;
        ComputedKeyEquivalent computedKeyEquivalent; // may be empty
        ComputedKeyOrder computedKeyOrder; // may be empty
        ComputedKeyValue computedKeyValue; // may be empty
        ComputedKeyText computedKeyText; // may be empty
        ComputedKeyKept computedKeyKept; // may be empty
        Prepares prepares; // may be empty: every query is taken
    };

    // `entity` is the request's entity; `concretes` the tables the request reads.
    QueryPlanner(const EntityDescription &entity, std::vector<const EntityDescription *> concretes, Classes classes);
    ~QueryPlanner();
    QueryPlanner(const QueryPlanner &) = delete;
    QueryPlanner &operator=(const QueryPlanner &) = delete;

    // The plan of the request's predicate and sort descriptors.
    QueryPlan plan(const FetchRequest &request);
    // For an aggregate of the plan (after plan()): "@sum", "@avg", "@min" or "@max" of a stored attribute
    // reached through to-one relationships, when SQL gives what the collection operator gives in memory.
    // An empty `function` plans the attribute's value to group by, where SQL's groups are memory's.
    std::optional<QueryPlan::Aggregate> planAggregate(QueryPlan &plan, const QString &function, const QString &keyPath);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
