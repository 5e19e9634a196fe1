/*
 * Answers one context's fetch request by splitting the work between SQLite and memory. makePlanner
 * gives QueryPlanner callbacks that say which keys, orders and computed values SQL may read, and
 * the plan it returns holds joins, a where clause, an order, a sure condition and a residual
 * predicate for memory. Fetching, counting and adding up first collect the context's pending
 * objects: their keys are cut out of the SQL with NOT IN and the objects are judged with matches.
 * SQL then runs under the coordinator's lock, rows become objects after the lock is let go, and
 * results are merged, ordered and cut. Per-group @sum figures are cached in the store's KeptSums
 * and its file. KeptSumsSave carries a save's effect on them: its constructor reads the pending
 * rows' stored shares before the save writes them, written() reads them again afterwards, and
 * committed() follows the commit, while its destructor clears the figures if committed() never
 * ran.
 */
#include "Platform/ObjectStore/QueryExecutor.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/KeptSumsFile.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/SqlNames.h"
#include "Platform/ObjectStore/SqliteStore.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "Platform/Predicates/Expression.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Writes the keys as decimal numbers joined by commas for an SQL IN list, in the set's iteration
// order; every caller checks for an empty set first.
QString keyList(const QSet<qint64> &keys)
{
    QStringList written;
    written.reserve(keys.size());
    for (const qint64 key : keys)
        written << QString::number(key);
    return written.join(QLatin1Char(','));
}

// The fetched objects' part that an offset and a limit leave.
template<class List> void cut(List &list, int offset, int limit)
{
    // An offset beyond the list is clamped to its size, so it empties the list instead of erasing
    // past its end: 3 objects with offset 5 leave none.
    if (offset > 0)
        list.erase(list.begin(), list.begin() + std::min<qsizetype>(offset, qsizetype(list.size())));
    // A limit of zero or less means no limit; 10 objects with limit 4 keep the first 4.
    if (limit > 0 && qsizetype(list.size()) > limit)
        list.erase(list.begin() + limit, list.end());
}

// The relationship key paths a class asks to have read before memory judges its computed keys in `predicate`.
void collectPrefetchPaths(const Predicate &predicate, const ManagedObject &prototype, QStringList *paths)
{
    // Only comparison and compound predicates are looked at, and any other predicate adds no path;
    // a compound one is walked recursively through every subpredicate, whatever kind of compound
    // it is.
    if (const auto *comparison = dynamic_cast<const ComparisonPredicate *>(&predicate)) {
        for (const QString &path : prototype.queryEquivalent(*comparison).prefetch) {
            // A path asked for by several comparisons is added once, keeping the order in which
            // paths first appear.
            if (!paths->contains(path))
                paths->append(path);
        }
    } else if (const auto *compound = dynamic_cast<const CompoundPredicate *>(&predicate)) {
        for (const PredicatePtr &part : compound->subpredicates())
            collectPrefetchPaths(*part, prototype, paths);
    }
}

// Whether a value names objects of a context: a figure kept for every context cannot hold them.
bool holdsObjects(const QVariant &value)
{
    // An object variant holds objects; a list holds them when any element does, checked
    // recursively so a list inside a list counts too; anything else holds none.
    if (ManagedObject::fromVariant(value))
        return true;
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        const QVariantList list = value.toList();
        return std::any_of(list.cbegin(), list.cend(), [](const QVariant &element) { return holdsObjects(element); });
    }
    return false;
}

bool holdsObjects(const ExpressionPtr &expression)
{
    // A null expression, such as an absent operand, holds nothing.
    if (!expression)
        return false;
    // A constant is checked by its value, and every expression is then checked through its operand
    // and each argument, so an object nested in a function's arguments is found.
    if (expression->type() == Expression::Type::ConstantValue && holdsObjects(expression->constantValue()))
        return true;
    const QList<ExpressionPtr> &arguments = expression->arguments();
    return holdsObjects(expression->operand())
        || std::any_of(arguments.cbegin(), arguments.cend(),
                       [](const ExpressionPtr &argument) { return holdsObjects(argument); });
}

bool holdsObjects(const Predicate &predicate)
{
    // predicateByChangingComparisons serves as a visitor here: each comparison is handed back
    // unchanged and the rebuilt predicate is thrown away, so only `found` comes out of it.
    bool found = false;
    predicate.predicateByChangingComparisons([&found](const std::shared_ptr<const ComparisonPredicate> &comparison) {
        // Once something is found, the || skips further checks, though the remaining comparisons
        // are still visited.
        found = found || holdsObjects(comparison->leftExpression()) || holdsObjects(comparison->rightExpression());
        return comparison;
    });
    return found;
}

// Parameters written out, exactly enough to tell two plans apart.
QString identityOf(const QVariantList &parameters)
{
    // Each parameter becomes its type name, a colon and its text, so the integer 1 and the string
    // "1" differ. Byte arrays are written as hex and doubles with 17 significant digits, enough to
    // tell any two doubles apart: 0.1 is written 0.10000000000000001.
    QStringList written;
    for (const QVariant &parameter : parameters) {
        QString text;
        if (parameter.metaType() == QMetaType::fromType<QByteArray>())
            text = QString::fromLatin1(parameter.toByteArray().toHex());
        else if (parameter.metaType() == QMetaType::fromType<double>())
            text = QString::number(parameter.toDouble(), 'g', 17);
        else
            text = parameter.toString();
        written << QString::fromLatin1(parameter.metaType().name()) + QLatin1Char(':') + text;
    }
    return written.join(QLatin1Char('\x1f'));
}

// A column of ambrel_sum: the exact sum, zero for NULL (nothing added).
Decimal decimalColumn(sqlite3_stmt *statement, int column)
{
    // A non-NULL column is read through its text form and parsed with Decimal::fromString.
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return Decimal::zero();
    return Decimal::fromString(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column))));
}

// Reads "SELECT group, count, sum ..." rows into shares by group, added with `sign`.
bool readShares(SqliteStore &store, const QString &sql, const QVariantList &parameters, int sign,
                QHash<qint64, KeptSums::Figure> *shares, Error *error)
{
    // Each row gives its group in column 0, its count in column 1 and its sum in column 2; a row
    // whose group is NULL belongs to no group and is skipped. operator[] starts a new group at a
    // default figure, and `sign` adds or takes away: with sign -1 a row (7, 2, "3.5") lowers group
    // 7's count by 2 and its sum by 3.5.
    return store.query(
        sql, parameters,
        [&](sqlite3_stmt *statement) {
            if (sqlite3_column_type(statement, 0) == SQLITE_NULL)
                return true;
            KeptSums::Figure &figure = (*shares)[sqlite3_column_int64(statement, 0)];
            figure.count += sign * sqlite3_column_int64(statement, 1);
            const Decimal value = decimalColumn(statement, 2);
            figure.sum = sign > 0 ? figure.sum + value : figure.sum - value;
            return true;
        },
        error);
}

// The keys at most this many to a query of shares.
constexpr qsizetype kKeysPerSharesQuery = 500;

// readShares of the rows with these keys, a bounded number of keys to a query.
bool readSharesOfKeys(SqliteStore &store, const QString &select, const QString &groupColumn,
                      const QVariantList &parameters, const QSet<qint64> &keys, int sign,
                      QHash<qint64, KeptSums::Figure> *shares, Error *error)
{
    // The set is copied into a list so that it can be sliced: 1,200 keys run three queries of 500,
    // 500 and 200 keys, all adding into the same shares.
    const QList<qint64> all(keys.cbegin(), keys.cend());
    for (qsizetype first = 0; first < all.size(); first += kKeysPerSharesQuery) {
        const QList<qint64> some = all.mid(first, kKeysPerSharesQuery);
        // `select` ends in a WHERE condition, so the key list is ANDed onto it; GROUP BY then
        // gives one row per group among these keys.
        const QString sql = QStringLiteral("%1 AND t0.\"_pk\" IN (%2) GROUP BY %3")
                                .arg(select, keyList(QSet<qint64>(some.cbegin(), some.cend())), groupColumn);
        // The first failing query stops the loop; shares already added stay in the hash.
        if (!readShares(store, sql, parameters, sign, shares, error))
            return false;
    }
    return true;
}

// @sum as KeyValue::valueForKeyPath gives it: no values is the integer 0; decimals sum to a Decimal,
// integers to an integer while it fits.
QVariant sumResult(const AttributeDescription &attribute, qint64 counted, const Decimal &sum)
{
    // No counted value gives the integer 0 whatever the attribute's type, as @sum of nothing does
    // in memory.
    if (counted == 0)
        return qint64(0);
    if (attribute.type == AttributeType::Decimal)
        return QVariant::fromValue(sum);
    // The sum of an attribute that is not Decimal is given as a qint64 while it lies in qint64's
    // range and as a Decimal beyond it: 5 becomes qint64 5, while 10^20 stays a Decimal.
    if (sum >= Decimal(std::numeric_limits<qint64>::min()) && sum <= Decimal(std::numeric_limits<qint64>::max()))
        return qint64(sum.toInt64());
    return QVariant::fromValue(sum);
}

// Groups of objects by the values they share, as groupedAggregate adds them up from SQL's rows and from
// objects in memory: both read a value alike (nil as null, numbers by value, dates by instant), so a
// pending object joins the group of the stored rows that hold its values.
class Grouping
{
public:
    // `sumCount` sets how many sums and summed counts each new group starts with, all zero;
    // group.sums is indexed by sum key path, so it must equal their number.
    explicit Grouping(qsizetype sumCount)
        : m_sumCount(sumCount)
    { }

    // The group of these values, made empty when new; valid until the next call.
    FetchedGroup &group(QVariantList keys)
    {
        // The keys come by value so that nil keys can be replaced by an invalid QVariant here, and
        // the group keeps that form. The identity is each key's text followed by 0x1f: keys (nil,
        // "A") give "-", 0x1f, "sA", 0x1f.
        QString identity;
        for (QVariant &key : keys) {
            if (ValueComparison::isNil(key))
                key = QVariant();
            identity += textOf(key) + QLatin1Char('\x1f');
        }
        // m_byIdentity maps to an index, not a reference, because appending may move m_groups'
        // elements.
        const auto found = m_byIdentity.constFind(identity);
        if (found != m_byIdentity.constEnd())
            return m_groups[*found];
        m_byIdentity.insert(identity, m_groups.size());
        // A new group holds its keys, a count of 0, and sumCount zero sums with sumCount zero
        // summed counts.
        m_groups.append({ std::move(keys), 0, QList<Decimal>(m_sumCount, Decimal::zero()), QList<qint64>(m_sumCount, 0) });
        return m_groups.last();
    }

    const QList<FetchedGroup> &groups() const { return m_groups; }

private:
    // The leading letter keeps kinds apart, so the number 5 and the string "5" fall into different
    // groups. Nil is "-". Numbers go through ValueComparison::toDecimal, so a value read from SQL
    // and one read in memory meet when their Decimal texts agree. Dates are written as
    // milliseconds since the epoch, so one instant given in two time zones is one group, and byte
    // arrays as base64.
    static QString textOf(const QVariant &value)
    {
        if (!value.isValid())
            return QStringLiteral("-");
        if (KeyValue::isNumber(value))
            return QStringLiteral("n") + ValueComparison::toDecimal(value).toString();
        if (value.metaType().id() == QMetaType::QDateTime)
            return QStringLiteral("d") + QString::number(value.toDateTime().toMSecsSinceEpoch());
        if (value.metaType().id() == QMetaType::QByteArray)
            return QStringLiteral("b") + QString::fromLatin1(value.toByteArray().toBase64());
        return QStringLiteral("s") + value.toString();
    }

    qsizetype m_sumCount;
    // Groups in the order each was first seen; groups() returns them in this order.
    QList<FetchedGroup> m_groups;
    // Identity text to the group's index in m_groups.
    QHash<QString, qsizetype> m_byIdentity;
};

} // namespace

// m_concretes lists the tables the request reads: every concrete entity under the entity when
// subentities are included, the entity alone when it is concrete, or none for an abstract entity
// without subentities, in which case the per-table loops below read nothing.
QueryExecutor::QueryExecutor(ManagedObjectContext &context, const FetchRequest &request,
                             const EntityDescription &entity)
    : m_context(context)
    , m_request(request)
    , m_entity(entity)
{
    if (request.includesSubentities)
        m_concretes = entity.concreteEntities();
    else if (!entity.isAbstract())
        m_concretes.push_back(&entity);
    // Kept values describe the store only where no unsaved change reaches them: the classes tell which
    // rows changes reach, or else none is read while anything is unsaved.
    m_keptReach = QSet<qint64>();
    // With no unsaved changes m_keptReach stays an empty set: kept values may be read, and no row
    // is judged in memory because of them.
    if (!m_context.hasChanges())
        return;
    for (const EntityDescription *concrete : m_concretes) {
        const ManagedObject *prototype = ObjectClassRegistry::prototypeForEntity(*concrete);
        // A class without a prototype, or one whose prototype answers nullopt, cannot bound the
        // rows its changes reach.
        const std::optional<QSet<qint64>> reached
            = prototype ? prototype->rowsUnsavedChangesReach(m_context) : std::nullopt;
        if (!reached) {
            // One class whose reach is unbounded makes m_keptReach nullopt for the whole request,
            // which makePlanner reads as kept values not being usable.
            m_keptReach.reset();
            return;
        }
        // The rows reached by every class are united; collectPending later judges them in memory.
        m_keptReach->unite(*reached);
    }
}

// Pending stored objects are visited before inserted ones, each list in its own order, and only
// those that match.
void QueryExecutor::forEachPendingMatch(const Pending &pending, const std::function<void(ManagedObject *)> &visit) const
{
    for (const std::vector<ManagedObject *> *objects : { &pending.stored, &pending.inserted }) {
        for (ManagedObject *object : *objects) {
            if (matches(object))
                visit(object);
        }
    }
}

bool QueryExecutor::isFetched(const ManagedObject *object) const
{
    // Invalid and deleted objects are never results, whatever the predicate says.
    if (object->has(ManagedObject::Invalid) || object->has(ManagedObject::Deleted))
        return false;
    // With subentities any object whose entity is a kind of this one counts; without them, only an
    // object whose entity is this very description, compared by address.
    return m_request.includesSubentities ? object->entity().isKindOf(&m_entity) : &object->entity() == &m_entity;
}

bool QueryExecutor::matches(ManagedObject *object) const
{
    // Without a predicate every fetched object matches; otherwise the predicate is evaluated
    // through the object's KeyValueCoding interface.
    return isFetched(object)
        && (!m_request.predicate || m_request.predicate->evaluate(static_cast<KeyValueCoding *>(object)));
}

// Builds the callbacks QueryPlanner asks while planning. They capture the context, the store and
// whether kept values may be read, so the planner made here belongs to this context.
QueryPlanner QueryExecutor::makePlanner() const
{
    ManagedObjectContext *context = &m_context;
    // objectKey gives a row key only for an object of this context that is valid and has a
    // permanent ID; an object of another context, an invalid one or an unsaved one gives nullopt,
    // since none of these has a row here.
    auto objectKey = [context](const QVariant &value) -> std::optional<qint64> {
        const ManagedObject *object = ManagedObject::fromVariant(value);
        if (!object || object->m_context != context || object->has(ManagedObject::Invalid)
            || object->m_objectID.isTemporaryID())
            return std::nullopt;
        return object->m_objectID.key();
    };
    // Kept values another program may have left stale read as not known until the store made them so
    // (SqliteStore::keptValuesBehind): SQL judges nothing by them meanwhile.
    SqliteStore *store = m_context.store();
    // `behind` is read once, when the planner is built. When the store is not behind, or there is
    // no store, no key counts as stale; when it is, a key naming an unversioned attribute of the
    // concrete entity is stale.
    const auto staleKept = [behind = store && store->keptValuesBehind()](const EntityDescription &concrete,
                                                                         const QString &key) {
        const AttributeDescription *attribute = behind ? concrete.attribute(key) : nullptr;
        return attribute && attribute->unversioned;
    };
    // A key is read from its stored column unless the class answers it itself or it names a stale
    // kept value.
    auto readsStoredValue = [staleKept](const EntityDescription &concrete, const QString &key) {
        const ManagedObject *prototype = ObjectClassRegistry::prototypeForEntity(concrete);
        return (!prototype || !prototype->answersStoredKeyItself(key)) && !staleKept(concrete, key);
    };
    // Kept values are what a class reads only where no unsaved change reaches them: an unsaved change of
    // anything they follow (a tax rate) would make memory judge otherwise than the rows. The rows changes
    // reach are judged in memory (collectPending).
    const bool unchanged = m_keptReach.has_value();
    // Without a class the planner gets an empty Equivalent. While m_keptReach is set and the class
    // has a form over kept values, that form is offered with its exactness, its sure part and the
    // general predicate to fall back on; otherwise only the general predicate and its exactness
    // are offered.
    auto computedKeyEquivalent = [unchanged](const EntityDescription &concrete, const ComparisonPredicate &comparison) {
        const ManagedObject *prototype = ObjectClassRegistry::prototypeForEntity(concrete);
        if (!prototype)
            return QueryPlanner::Equivalent();
        const ManagedObject::QueryEquivalent equivalent = prototype->queryEquivalent(comparison);
        if (unchanged && equivalent.whenUnchanged)
            return QueryPlanner::Equivalent { equivalent.whenUnchanged, equivalent.exact, equivalent.sureWhenUnchanged,
                                              equivalent.predicate, equivalent.sureOnlyAmongThem };
        return QueryPlanner::Equivalent { equivalent.predicate, equivalent.exact, {}, {} };
    };
    // The same holds for an order read from kept values.
    QueryPlanner::ComputedKeyOrder computedKeyOrder;
    // computedKeyOrder stays an empty function when unsaved changes reach unbounded rows, so then
    // no order is read from kept values.
    if (unchanged) {
        // An order equivalent that names a stale kept value becomes an empty string.
        computedKeyOrder = [staleKept](const EntityDescription &concrete, const QString &key) {
            const QString kept = ObjectClassRegistry::orderEquivalentForEntity(concrete, key);
            return staleKept(concrete, kept) ? QString() : kept;
        };
    }
    // Computed numbers given in stored terms read no kept value: SQL figures them in any context.
    auto computedKeyValue = [](const EntityDescription &concrete, const QString &key) {
        // Value and text equivalents come straight from the registry, whatever m_keptReach holds.
        return ObjectClassRegistry::valueEquivalentForEntity(concrete, key);
    };
    auto computedKeyText = [](const EntityDescription &concrete, const QString &key) {
        return ObjectClassRegistry::textEquivalentForEntity(concrete, key);
    };
    // A number kept in the row equals its terms over the stored rows; rows whose terms read a changed object
    // are judged in memory, so it serves in any context too.
    auto computedKeyKept = [staleKept](const EntityDescription &concrete, const QString &key) {
        const QString kept = ObjectClassRegistry::keptValueForEntity(concrete, key);
        return staleKept(concrete, kept) ? QString() : kept;
    };
    // What SQLite refuses to run (a condition too deep for its parser) is left to memory, not failed.
    QueryPlanner::Prepares prepares;
    // Without a store, prepares stays an empty function.
    if (store) {
        prepares = [store, coordinator = m_context.m_coordinator.get()](const QString &sql) {
            // The store is shared through the coordinator, so even a trial prepare takes its lock.
            auto guard = coordinator->lock();
            return store->prepares(sql);
        };
    }
    return QueryPlanner(m_entity, m_concretes,
                        { objectKey, readsStoredValue, computedKeyEquivalent, computedKeyOrder, computedKeyValue,
                          computedKeyText, computedKeyKept, prepares });
}

// Runs only when the plan sorts in SQL with an orderKnown condition and a store exists. It looks
// for any selected row whose kept order value that condition calls not known.
bool QueryExecutor::keepOrderWhereKnown(QueryPlan *plan, Error *error)
{
    SqliteStore *store = m_context.store();
    if (plan->orderKnown.isEmpty() || !plan->sortedInSql || !store)
        return true;
    // One row whose kept value is unknown makes the order memory's, which computes it.
    bool unknown = false;
    {
        auto guard = m_context.m_coordinator->lock();
        for (const EntityDescription *concrete : m_concretes) {
            // One query per table looks for a row that matches the plan's where clause but not
            // orderKnown; LIMIT 1 because a single such row settles the question.
            const QString sql = QStringLiteral("SELECT 1 FROM %1 AS t0 %2 WHERE (%3) AND NOT (%4) LIMIT 1")
                                    .arg(quotedSqlName(concrete->name()), plan->joins, plan->where, plan->orderKnown);
            // The callback notes the row and returns false, since no further row is needed.
            const bool read = store->query(sql, plan->parameters, [&unknown](sqlite3_stmt *) {
                unknown = true;
                return false;
            }, error);
            if (!read)
                return false;
        }
    }
    if (unknown) {
        // Sorting falls to memory: with sortedInSql false, fetchInto gives SQL no limit and
        // ordered() sorts by the descriptors, computing the unknown values.
        plan->sortedInSql = false;
        plan->orderBy.clear();
    }
    return true;
}

// Fills `pending` with the objects memory must judge and `pending->keys` with the row keys SQL
// must leave out (fromClause excludes them), so a row is never counted both as stored and as
// pending.
bool QueryExecutor::collectPending(const QueryPlan &plan, Pending *pending, Error *error, bool readTainted)
{
    auto isConcrete = [this](const EntityDescription *entity) {
        return std::find(m_concretes.begin(), m_concretes.end(), entity) != m_concretes.end();
    };
    // The context's own changes: changed and deleted stored objects, and new ones.
    auto considerStored = [&](ManagedObject *object) {
        // Inserted objects are gathered below, invalid ones have nothing to judge, and objects of
        // tables this request does not read are skipped.
        if (object->has(ManagedObject::Inserted) || object->has(ManagedObject::Invalid)
            || !isConcrete(&object->entity()))
            return;
        const qint64 key = object->m_objectID.key();
        // An object that is both dirty and deleted is taken once, by its key.
        if (!pending->keys.contains(key)) {
            pending->keys.insert(key);
            pending->stored.push_back(object);
        }
    };
    for (ManagedObject *object : m_context.m_dirty)
        considerStored(object);
    for (ManagedObject *object : m_context.m_deleted)
        considerStored(object);
    // The inserted list is walked only when one of the request's tables has a non-zero inserted
    // count; otherwise the walk is skipped.
    if (std::any_of(m_concretes.begin(), m_concretes.end(),
                    [this](const EntityDescription *concrete) { return m_context.m_insertedCounts.value(concrete) > 0; })) {
        // A copy: evaluating predicates may read objects whose awakeFromFetch inserts others.
        for (ManagedObject *object : m_context.m_inserted) {
            if (!object->has(ManagedObject::Invalid) && isConcrete(&object->entity()))
                pending->inserted.push_back(object);
        }
    }
    // Stored rows whose judgement reads a changed object through a relationship.
    QSet<qint64> tainted;
    // Each read path is a relationship chain the SQL part follows; fetched rows whose judgement
    // reads a changed object through it join `tainted`.
    for (const QueryPlan::ReadPath &path : plan.readPaths) {
        if (!taintedKeys(plan, path.chain, &tainted, error))
            return false;
    }
    // Stored rows whose kept values an unsaved change may have moved.
    if (m_keptReach)
        tainted.unite(*m_keptReach);
    // Keys already pending are neither read nor listed a second time.
    tainted.subtract(pending->keys);
    // When the caller passes readTainted false, the tainted rows are only left out of SQL and not
    // read as objects; KeptSumsSave asks for this and reads their shares by key itself.
    if (!readTainted) {
        pending->keys.unite(tainted);
    } else if (!tainted.isEmpty()) {
        // Otherwise they are read as objects, registered ones as they are, and become pending
        // stored objects that matches judges like the context's own changes.
        std::vector<ManagedObject *> objects;
        if (!objectsForKeys(tainted, &objects, error))
            return false;
        for (ManagedObject *object : objects) {
            pending->keys.insert(object->m_objectID.key());
            pending->stored.push_back(object);
        }
    }
    // Sorted by key so that ordered() can merge them with SQL's rows in the key order of an
    // in-memory fetch.
    std::sort(pending->stored.begin(), pending->stored.end(), [](const ManagedObject *a, const ManagedObject *b) {
        return a->m_objectID.key() < b->m_objectID.key();
    });
    return true;
}

// Adds to `keys` the rows of the fetched tables whose SQL judgement along `chain` reads an object
// with a change SQL cannot see. The chain is walked from its far end back: at each step the keys
// at that position are mapped to the keys of the rows that point at them one step nearer.
bool QueryExecutor::taintedKeys(const QueryPlan &plan, const std::vector<const RelationshipDescription *> &chain,
                                QSet<qint64> *keys, Error *error)
{
    SqliteStore *store = m_context.store();
    // The objects at the end of a prefix of the chain whose pending change SQL would not see: new and
    // deleted ones, and changed ones whose changed keys the SQL part reads there.
    auto changedAt = [&](std::size_t length) {
        // The prefix's read path, if there is one, names the keys the SQL reads at that position;
        // with none, only new and deleted objects count as changed there.
        const std::vector<const RelationshipDescription *> prefix(chain.begin(), chain.begin() + std::ptrdiff_t(length));
        const auto read = std::find_if(plan.readPaths.begin(), plan.readPaths.end(),
                                       [&](const QueryPlan::ReadPath &path) { return path.chain == prefix; });
        // Objects of any kind of the relationship's destination are considered.
        const EntityDescription *kind = chain[length - 1]->destination;
        std::vector<ManagedObject *> changed;
        QSet<const ManagedObject *> seen;
        auto consider = [&](ManagedObject *object) {
            // `seen` stops an object in more than one of the context's lists from being taken
            // twice.
            if (object->has(ManagedObject::Invalid) || !object->entity().isKindOf(kind) || seen.contains(object))
                return;
            seen.insert(object);
            bool relevant = object->has(ManagedObject::Inserted) || object->has(ManagedObject::Deleted);
            if (!relevant && read != plan.readPaths.end()) {
                for (const QString &key : read->keys) {
                    const int index = object->entity().propertyIndex(key);
                    // Only a change to a key the SQL reads matters; a change elsewhere leaves
                    // SQL's judgement as it was.
                    if (index >= 0 && object->storedValueDiffers(index)) {
                        relevant = true;
                        break;
                    }
                }
            }
            if (relevant)
                changed.push_back(object);
        };
        for (ManagedObject *object : m_context.m_dirty)
            consider(object);
        for (ManagedObject *object : m_context.m_deleted)
            consider(object);
        for (ManagedObject *object : m_context.m_inserted)
            consider(object);
        return changed;
    };
    // Runs one key query under the coordinator lock, adding column 0 of each row to `into`.
    auto collect = [&](const QString &sql, QSet<qint64> *into) {
        auto guard = m_context.m_coordinator->lock();
        return store->query(sql, {}, [into](sqlite3_stmt *statement) {
            into->insert(sqlite3_column_int64(statement, 0));
            return true;
        }, error);
    };
    // From the far end of the chain back to the fetched entity: the keys at each position whose rows read
    // a changed object further along.
    QSet<qint64> current;
    // i counts down from the chain's length to 1, and an empty chain adds nothing. Example: for
    // document → customer, changed customers join `current`, and the step maps them to the
    // documents that name them.
    for (std::size_t i = chain.size(); i >= 1; --i) {
        const RelationshipDescription *relationship = chain[i - 1];
        const std::vector<ManagedObject *> changed = changedAt(i);
        // Changed objects with a row join the keys at this position; new ones have no row and
        // count only through where their inverse points now, below.
        for (const ManagedObject *object : changed) {
            if (!object->has(ManagedObject::Inserted))
                current.insert(object->m_objectID.key());
        }
        QSet<qint64> parents;
        // To-one: the rows one step nearer hold a foreign key column, so the owners whose column
        // lies in `current` are selected. The owners are the fetched tables at the first step,
        // otherwise the concrete entities of the previous relationship's destination.
        if (!relationship->toMany) {
            if (!current.isEmpty() && store) {
                const std::vector<const EntityDescription *> &owners
                    = i == 1 ? m_concretes : chain[i - 2]->destination->concreteEntities();
                for (const EntityDescription *owner : owners) {
                    // An owner entity without this relationship has no such column.
                    if (owner->propertyIndex(relationship->name) < 0)
                        continue;
                    const QString sql
                        = QStringLiteral("SELECT t0.\"_pk\" FROM %1 AS t0 WHERE t0.%2 IN (%3)")
                              .arg(quotedSqlName(owner->name()), quotedSqlName(relationship->name), keyList(current));
                    if (!collect(sql, &parents))
                        return false;
                }
            }
        } else {
            // To-many: the members hold the inverse, so each changed member's stored inverse
            // column gives the owner it points to as stored.
            const RelationshipDescription *inverse = relationship->inverse;
            if (!current.isEmpty() && store) {
                for (const EntityDescription *member : relationship->destination->concreteEntities()) {
                    if (member->propertyIndex(inverse->name) < 0)
                        continue;
                    const QString sql
                        = QStringLiteral("SELECT t0.%1 FROM %2 AS t0 WHERE t0.\"_pk\" IN (%3) AND t0.%1 "
                                         "IS NOT NULL")
                              .arg(quotedSqlName(inverse->name), quotedSqlName(member->name()), keyList(current));
                    if (!collect(sql, &parents))
                        return false;
                }
            }
            // Where the changed members point now.
            for (const ManagedObject *object : changed) {
                // Where a changed member points now, read from its own slot: a member moved from
                // owner 3 to owner 5 taints both, 3 through the stored column and 5 here.
                const int index = object->entity().propertyIndex(inverse->name);
                if (index < 0)
                    continue;
                const ManagedObject *owner = ManagedObject::fromVariant(object->propertySlots()[std::size_t(index)]);
                // An owner without a permanent ID has no row to taint.
                if (owner && !owner->m_objectID.isTemporaryID())
                    parents.insert(owner->m_objectID.key());
            }
        }
        // The owners become the keys at the previous position; after the first relationship they
        // are keys of the fetched tables.
        current = std::move(parents);
    }
    keys->unite(current);
    return true;
}

// Registered objects are taken as they are; the other keys are read as whole rows from each of the
// request's tables and materialized once the lock is let go. A key found in no table gives no
// object, and the result is not in key order.
bool QueryExecutor::objectsForKeys(const QSet<qint64> &keys, std::vector<ManagedObject *> *objects, Error *error)
{
    QSet<qint64> unread;
    for (const qint64 key : keys) {
        if (ManagedObject *registered = m_context.m_registered.value(key))
            objects->push_back(registered);
        else
            unread.insert(key);
    }
    SqliteStore *store = m_context.store();
    // Nothing left to read, or no store to read it from.
    if (unread.isEmpty() || !store)
        return true;
    std::vector<StoredRow> rows;
    {
        auto guard = m_context.m_coordinator->lock();
        for (const EntityDescription *concrete : m_concretes) {
            const QString sql = QStringLiteral("SELECT %1 FROM %2 AS t0 WHERE t0.\"_pk\" IN (%3)")
                                    .arg(store->rowColumns(*concrete, QStringLiteral("t0")),
                                         quotedSqlName(concrete->name()), keyList(unread));
            if (!readRows(*concrete, sql, {}, &rows, error))
                return false;
        }
    }
    materializeAll(rows, objects);
    return true;
}

// The batch lives for one query, so every row of it draws its slots from shared blocks; the rows
// keep their slots after the batch goes.
bool QueryExecutor::readRows(const EntityDescription &concrete, const QString &sql, const QVariantList &parameters,
                             std::vector<StoredRow> *rows, Error *error)
{
    SqliteStore *store = m_context.store();
    PropertySlots::Batch batch;
    return store->query(sql, parameters, [&](sqlite3_stmt *statement) {
        StoredRow &row = rows->emplace_back();
        // An object this context holds loaded keeps its values (materialize leaves them as they are), so
        // its row is not read: a filter over a list on screen reads keys, not thousands of whole rows.
        const qint64 key = sqlite3_column_int64(statement, 0);
        // Column 0 is taken as the row's key.
        const ManagedObject *held = m_context.m_registered.value(key);
        if (held && held->has(ManagedObject::Loaded)) {
            // Such a row carries only its entity and key, with no values.
            row.entity = &concrete;
            row.key = key;
            return true;
        }
        // Otherwise the whole row is read from column 0 on into `row`, its slots drawn from the
        // batch.
        store->readRow(concrete, statement, 0, &row, &batch);
        return true;
    }, error);
}

// Rows become objects in row order, appended to `objects`; every object materialize asks to awaken
// is collected, and all of them awaken together only after every row is registered.
void QueryExecutor::materializeAll(std::vector<StoredRow> &rows, std::vector<ManagedObject *> *objects)
{
    std::vector<ManagedObject *> awakened;
    // Reserving ahead keeps the push_back below from reallocating during a large fetch.
    objects->reserve(objects->size() + rows.size());
    // One allocation for the rows' registrations instead of a rehash at each doubling of a large fetch.
    m_context.m_registered.reserve(m_context.m_registered.size() + qsizetype(rows.size()));
    for (StoredRow &row : rows)
        objects->push_back(m_context.materialize(row, &awakened));
    m_context.awake(awakened);
}

// Begins with a space so that it follows a column list directly. Pending keys are left out because
// memory judges those objects: pending {3, 8} adds AND t0."_pk" NOT IN (3,8).
QString QueryExecutor::fromClause(const EntityDescription &concrete, const QueryPlan &plan,
                                  const Pending &pending) const
{
    QString sql
        = QStringLiteral(" FROM %1 AS t0 %2 WHERE %3").arg(quotedSqlName(concrete.name()), plan.joins, plan.where);
    if (!pending.keys.isEmpty())
        sql += QStringLiteral(" AND t0.\"_pk\" NOT IN (%1)").arg(keyList(pending.keys));
    return sql;
}

// Builds the compound query selectStored uses for a limited fetch ordered through a relationship's
// destination (through.key). Rows without a destination come from the first SELECT and rows with
// one from the second, which joins the destination table; both carry the pending exclusion.
QString QueryExecutor::throughDestination(const EntityDescription &concrete, const QueryPlan &plan,
                                          const Pending &pending, const QString &columns) const
{
    const QueryPlan::ThroughDestination &through = *plan.throughDestination;
    // Each SELECT gives the order's values as columns of its own, after the row's (named apart from the
    // model's properties, which never begin with "_order"): a compound query is ordered by its columns.
    QStringList selected { columns };
    QStringList order;
    // Each order value gets an alias _order0, _order1 and so on, and in ORDER BY its direction
    // text from through.orders follows the alias.
    for (qsizetype i = 0; i < through.values.size(); ++i) {
        const QString name = QStringLiteral("_order%1").arg(i);
        selected << through.values[i] + QLatin1String(" AS ") + name;
        order << name + through.orders[i];
    }
    // The key ends the order, so rows tied on every value come in key order, as in selectStored's
    // plain queries.
    selected << QStringLiteral("t0.\"_pk\" AS _orderKey");
    order << QStringLiteral("_orderKey");
    // plan.where is parenthesized because the pending exclusion is ANDed onto it.
    QString where = QLatin1Char('(') + plan.where + QLatin1Char(')');
    if (!pending.keys.isEmpty())
        where += QStringLiteral(" AND t0.\"_pk\" NOT IN (%1)").arg(keyList(pending.keys));
    const QString select = QLatin1String("SELECT ") + selected.join(QLatin1String(", "));
    // CROSS JOIN keeps the destination the outer table, read from its index in the order.
    return select
        + QStringLiteral(" FROM %1 AS t0 %2 WHERE %3 AND %4 IS NULL")
              .arg(quotedSqlName(concrete.name()), plan.joins, where, through.key)
        + QLatin1String(" UNION ALL ") + select
        + QStringLiteral(" FROM %1 CROSS JOIN %2 AS t0 ON %3.\"_pk\" = %4%5 WHERE %6")
              .arg(through.table, quotedSqlName(concrete.name()), through.alias, through.key, through.otherJoins, where)
        + QLatin1String(" ORDER BY ") + order.join(QLatin1String(", "));
}

// Selects each matching row's key and whether the plan's sure condition holds for it; IS TRUE
// turns NULL into 0, so a row SQL cannot settle counts as unsure. An ordered read follows the
// fetch order: the plan's SQL order when it has one, then the key.
bool QueryExecutor::settledRows(const EntityDescription &concrete, const QueryPlan &plan, const Pending &pending,
                                bool ordered, std::vector<SettledRow> *rows, Error *error)
{
    SqliteStore *store = m_context.store();
    if (!store)
        return true;
    QString sql = QStringLiteral("SELECT t0.\"_pk\", (%1) IS TRUE").arg(plan.sure) + fromClause(concrete, plan, pending);
    if (ordered) {
        sql += QStringLiteral(" ORDER BY ");
        if (plan.sortedInSql && !plan.orderBy.isEmpty())
            sql += plan.orderBy + QStringLiteral(", ");
        sql += QStringLiteral("t0.\"_pk\"");
    }
    auto guard = m_context.m_coordinator->lock();
    // Column 1 is 0 or 1, and anything non-zero reads as sure.
    return store->query(sql, plan.parameters, [rows](sqlite3_stmt *statement) {
        rows->push_back({ sqlite3_column_int64(statement, 0), sqlite3_column_int(statement, 1) != 0 });
        return true;
    }, error);
}

// Reads the objects for `keys` and keeps, by row key, those that are fetched and pass the
// residual; the plan's where clause was already applied by the SQL that chose these keys.
bool QueryExecutor::judgeStored(const QueryPlan &plan, const QSet<qint64> &keys,
                                QHash<qint64, ManagedObject *> *passing, Error *error)
{
    std::vector<ManagedObject *> judged;
    if (!objectsForKeys(keys, &judged, error))
        return false;
    // The prefetch comes first, so that judging many objects does not read their relationships one
    // by one.
    prefetchForResidual(*plan.residual, judged);
    for (ManagedObject *object : judged) {
        if (isFetched(object) && plan.residual->evaluate(static_cast<KeyValueCoding *>(object)))
            passing->insert(object->m_objectID.key(), object);
    }
    return true;
}

// Sure rows go to addSure while their statement is live, under the lock; unsure rows' keys are
// gathered and judged afterwards, outside it, and each passing object goes to addPassing. The
// caller's columns follow the key and the sure flag, so the first of them is column 2.
bool QueryExecutor::addUpSettled(const QueryPlan &plan, const Pending &pending, const QStringList &columns,
                                 const std::function<void(sqlite3_stmt *)> &addSure,
                                 const std::function<void(ManagedObject *)> &addPassing, Error *error)
{
    SqliteStore *store = m_context.store();
    if (!store)
        return true;
    const QString selected = (QStringList { QStringLiteral("t0.\"_pk\""), QStringLiteral("(%1) IS TRUE").arg(plan.sure) } + columns)
                                 .join(QStringLiteral(", "));
    QSet<qint64> unsure;
    {
        auto guard = m_context.m_coordinator->lock();
        for (const EntityDescription *concrete : m_concretes) {
            const QString sql = QStringLiteral("SELECT ") + selected + fromClause(*concrete, plan, pending);
            const bool read = store->query(sql, plan.parameters, [&](sqlite3_stmt *statement) {
                if (sqlite3_column_int(statement, 1))
                    addSure(statement);
                else
                    unsure.insert(sqlite3_column_int64(statement, 0));
                return true;
            }, error);
            if (!read)
                return false;
        }
    }
    QHash<qint64, ManagedObject *> passing;
    if (!judgeStored(plan, unsure, &passing, error))
        return false;
    // Passing objects come in the hash's order; both callers only add them up.
    for (ManagedObject *object : std::as_const(passing))
        addPassing(object);
    return true;
}

// Picks each table's rows in fetch order: sure rows at once, unsure ones judged in growing runs,
// stopping once `wanted` rows are chosen; a `wanted` of zero or less means every row.
bool QueryExecutor::selectSettled(const QueryPlan &plan, const Pending &pending, qsizetype wanted, bool keysOnly,
                                  std::vector<ManagedObject *> *objects, Error *error, std::vector<ListedRow> *listed)
{
    SqliteStore *store = m_context.store();
    if (!store)
        return true;
    // Unsure rows are judged in runs that grow, each reaching at least as far as the rows still wanted
    // would if all passed: a first screen of a long list judges the rows before it, not the whole list.
    constexpr qsizetype kFirstRun = 64;
    for (const EntityDescription *concrete : m_concretes) {
        std::vector<SettledRow> rows;
        if (!settledRows(*concrete, plan, pending, true, &rows, error))
            return false;
        QHash<qint64, ManagedObject *> passing;
        std::vector<qint64> selected;
        std::size_t judgedUpTo = 0;
        qsizetype run = kFirstRun;
        // The loop stops as soon as this table has yielded `wanted` rows.
        for (std::size_t i = 0; i < rows.size() && (wanted <= 0 || qsizetype(selected.size()) < wanted); ++i) {
            if (!rows[i].sure && i >= judgedUpTo) {
                // At the first unsure row not yet judged, the run reaches from i by the larger of
                // the run size and the rows still wanted. Example: wanted 100, none chosen, first
                // unsure row at 10: rows 10 to 109 are judged, and the next run is 128.
                judgedUpTo = wanted <= 0
                    ? rows.size()
                    : std::min(rows.size(), i + std::size_t(std::max(run, wanted - qsizetype(selected.size()))));
                run *= 2;
                QSet<qint64> unsure;
                // Only the run's unsure rows are judged; sure ones need no object.
                for (std::size_t j = i; j < judgedUpTo; ++j) {
                    if (!rows[j].sure)
                        unsure.insert(rows[j].key);
                }
                if (!judgeStored(plan, unsure, &passing, error))
                    return false;
            }
            // A row is chosen when it is sure or its judged object passed; an unsure row that
            // failed is dropped.
            if (rows[i].sure || passing.contains(rows[i].key))
                selected.push_back(rows[i].key);
        }
        // Listed rows carry the judged object where there is one, else whatever the context has
        // registered for the key, possibly none.
        if (listed && keysOnly) {
            listed->reserve(listed->size() + selected.size());
            for (const qint64 key : selected) {
                ManagedObject *object = passing.value(key);
                listed->push_back({ object ? object : m_context.m_registered.value(key), concrete, key });
            }
            continue;
        }
        QList<ManagedObject *> settled;
        objects->reserve(objects->size() + selected.size());
        for (const qint64 key : selected) {
            ManagedObject *object = passing.value(key);
            // A row chosen as sure has no object yet, so a fault is made from its ID.
            if (!object) {
                object = m_context.objectForStoredID(store->objectID(concrete, key));
                settled.append(object);
            }
            objects->push_back(object);
        }
        // Where the caller wants whole objects, the settled ones are read in a few queries, not judged.
        if (!keysOnly)
            m_context.loadFaults(settled);
    }
    return true;
}

// Reads the rows SQL chooses from each table, whole or as keys, under the store lock, and turns
// them into objects, faults or listed rows after it. `limit` and `offset` go to SQL as given, and
// a limit of zero or less means none.
bool QueryExecutor::selectStored(const QueryPlan &plan, const Pending &pending, int limit, int offset,
                                 bool keysOnly, std::vector<ManagedObject *> *objects, Error *error,
                                 std::vector<ListedRow> *listed)
{
    SqliteStore *store = m_context.store();
    if (!store)
        return true;
    // Only SQL runs under the store's lock; the rows become objects once it is let go, so that contexts
    // on other threads read meanwhile.
    std::vector<StoredRow> rows;
    // A list of keys only is long (every document of a kind): a key and its table, not a whole row, each.
    std::vector<std::pair<const EntityDescription *, qint64>> keys;
    {
        auto guard = m_context.m_coordinator->lock();
        for (const EntityDescription *concrete : m_concretes) {
            // A keys-only read selects the key column alone.
            const QString columns
                = keysOnly ? QStringLiteral("t0.\"_pk\"") : store->rowColumns(*concrete, QStringLiteral("t0"));
            const bool sortedBySql = plan.sortedInSql && !plan.orderBy.isEmpty();
            // Every key in key order: SQLite reads keys alone from its smallest index where not told an
            // order (a tenth of the pages of a wide table such as the documents'), and they are put in
            // order here.
            const bool keysSortedHere = keysOnly && limit <= 0 && !sortedBySql;
            QString sql;
            // A limited fetch whose order runs through a destination uses the compound query,
            // which carries its own ORDER BY; the LIMIT below is appended after it.
            if (limit > 0 && plan.throughDestination) {
                sql = throughDestination(*concrete, plan, pending, columns);
            } else {
                sql = QStringLiteral("SELECT ") + columns + fromClause(*concrete, plan, pending);
                // Otherwise rows come in the plan's SQL order, if any, with the key breaking ties,
                // so a limit cuts the same rows each time.
                if (!keysSortedHere) {
                    sql += QStringLiteral(" ORDER BY ");
                    if (sortedBySql)
                        sql += plan.orderBy + QStringLiteral(", ");
                    sql += QStringLiteral("t0.\"_pk\"");
                }
            }
            if (limit > 0)
                sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit).arg(offset);
            if (keysOnly) {
                // Keys of earlier tables stay ahead of this table's; the sort below covers only
                // this table's keys.
                const std::size_t first = keys.size();
                const bool read = store->query(sql, plan.parameters, [&keys, concrete](sqlite3_stmt *statement) {
                    keys.emplace_back(concrete, sqlite3_column_int64(statement, 0));
                    return true;
                }, error);
                if (!read)
                    return false;
                if (keysSortedHere) {
                    std::sort(keys.begin() + std::ptrdiff_t(first), keys.end(),
                              [](const auto &a, const auto &b) { return a.second < b.second; });
                }
            } else if (!readRows(*concrete, sql, plan.parameters, &rows, error)) {
                return false;
            }
        }
    }
    if (!keysOnly) {
        materializeAll(rows, objects);
        return true;
    }
    // Listed rows carry the registered object for the key, or none, with the table the key came
    // from.
    if (listed) {
        listed->reserve(listed->size() + keys.size());
        for (const auto &[concrete, key] : keys)
            listed->push_back({ m_context.m_registered.value(key), concrete, key });
        return true;
    }
    // Otherwise each key becomes a fault for its table's object ID.
    objects->reserve(objects->size() + keys.size());
    for (const auto &[concrete, key] : keys)
        objects->push_back(m_context.objectForStoredID(store->objectID(concrete, key)));
    return true;
}

// With SQL's order final the stored objects are returned as they are. Otherwise pending stored
// matches are merged in and all sorted by key, inserted matches follow in the order the context
// lists them, and the sort descriptors, if any, order the whole list.
QList<ManagedObject *> QueryExecutor::ordered(std::vector<ManagedObject *> stored, const Pending &pending,
                                              bool sqlOrderIsFinal) const
{
    QList<ManagedObject *> results;
    if (sqlOrderIsFinal) {
        results.reserve(qsizetype(stored.size()));
        std::copy(stored.begin(), stored.end(), std::back_inserter(results));
        return results;
    }
    // The order of the in-memory fetch: stored objects by key, new ones in insertion order, then a stable
    // sort by the descriptors.
    for (ManagedObject *object : pending.stored) {
        if (matches(object))
            stored.push_back(object);
    }
    // Example: SQL gave keys 4 and 9 and pending key 6 matches, so the list is 4, 6, 9, followed
    // by the new objects.
    std::stable_sort(stored.begin(), stored.end(), [](const ManagedObject *a, const ManagedObject *b) {
        return a->m_objectID.key() < b->m_objectID.key();
    });
    results.reserve(qsizetype(stored.size() + pending.inserted.size()));
    std::copy(stored.begin(), stored.end(), std::back_inserter(results));
    for (ManagedObject *object : pending.inserted) {
        if (matches(object))
            results.append(object);
    }
    if (!m_request.sortDescriptors.isEmpty()) {
        // SortDescriptor sorts variants, so objects go through toVariant and come back through
        // fromVariant.
        QVariantList sortable;
        sortable.reserve(results.size());
        for (ManagedObject *object : std::as_const(results))
            sortable.append(object->toVariant());
        SortDescriptor::sort(sortable, m_request.sortDescriptors);
        results.clear();
        for (const QVariant &element : std::as_const(sortable))
            results.append(ManagedObject::fromVariant(element));
    }
    return results;
}

// Plans the request without running it. The answer is true when SQL sorts, the order needs no
// known-check, nothing is left to memory and no relationship is read, so the results follow from
// the fetched rows' own columns.
bool QueryExecutor::judgedByOwnColumns()
{
    QueryPlanner planner = makePlanner();
    const QueryPlan plan = planner.plan(m_request);
    // An order read from kept values follows other objects (a document's lines) too.
    return plan.sortedInSql && plan.orderKnown.isEmpty() && !plan.residual && plan.readPaths.empty();
}

// Plans without running: true when a residual is left to memory but SQL can settle some rows as
// surely passing it.
bool QueryExecutor::settlesInPart()
{
    QueryPlanner planner = makePlanner();
    const QueryPlan plan = planner.plan(m_request);
    return plan.residual && !plan.sure.isEmpty();
}

// Plans without running: the test of judgedByOwnColumns, with relationship reads allowed.
bool QueryExecutor::decidedInSql()
{
    QueryPlanner planner = makePlanner();
    const QueryPlan plan = planner.plan(m_request);
    return plan.sortedInSql && plan.orderKnown.isEmpty() && !plan.residual;
}

// Without a listed vector intoListed is never set, so objects are always returned.
QList<ManagedObject *> QueryExecutor::fetch(Error *error)
{
    bool intoListed = false;
    return fetchInto(nullptr, &intoListed, error);
}

QList<ListedRow> QueryExecutor::fetchRows(Error *error)
{
    std::vector<ListedRow> listed;
    bool intoListed = false;
    const QList<ManagedObject *> objects = fetchInto(&listed, &intoListed, error);
    QList<ListedRow> rows;
    // fetchInto filled `listed` itself and returned no objects.
    if (intoListed)
        return QList<ListedRow>(listed.begin(), listed.end());
    rows.reserve(objects.size());
    for (ManagedObject *object : objects) {
        // An unsaved object has no table row, so its entity is null and its key 0.
        const bool stored = !object->objectID().isTemporaryID();
        rows.append({ object, stored ? &object->entity() : nullptr, stored ? object->objectID().key() : 0 });
    }
    return rows;
}

// The order of work is: plan, settle whether SQL may sort, collect pending objects, select stored
// rows, judge the residual, merge with pending objects, and cut by offset and limit. With `listed`
// and a keys-only read the rows go into `listed` and *intoListed is set; otherwise objects are
// returned. Any failing step returns an empty list.
QList<ManagedObject *> QueryExecutor::fetchInto(std::vector<ListedRow> *listed, bool *intoListed, Error *error)
{
    QueryPlanner planner = makePlanner();
    QueryPlan plan = planner.plan(m_request);
    if (!keepOrderWhereKnown(&plan, error))
        return {};
    Pending pending;
    if (!collectPending(plan, &pending, error))
        return {};
    // Whether memory has objects to add; then SQL's order is not the last word.
    const bool anyPendingMatch = std::any_of(pending.stored.begin(), pending.stored.end(),
                                             [this](ManagedObject *object) { return matches(object); })
        || std::any_of(pending.inserted.begin(), pending.inserted.end(),
                       [this](ManagedObject *object) { return matches(object); });
    // Each table is queried apart and their rows only concatenated, so SQL's order is final only
    // for a single table with no pending object to merge.
    const bool single = m_concretes.size() == 1;
    const bool sqlOrderIsFinal = plan.sortedInSql && single && !anyPendingMatch;
    const int offset = std::max(0, m_request.fetchOffset);
    int limit = 0;
    int sqlOffset = 0;
    // SQL gets a limit only when it sorts and leaves nothing to memory, which could drop rows
    // after the limit. With its order final it takes the offset too; otherwise it returns offset
    // plus limit rows and memory cuts. Example: offset 20, limit 10, with pending matches: SQL
    // reads 30 rows and the merged list keeps items 20 to 29.
    if (m_request.fetchLimit > 0 && plan.sortedInSql && !plan.residual) {
        if (sqlOrderIsFinal) {
            limit = m_request.fetchLimit;
            sqlOffset = offset;
        } else {
            limit = offset + m_request.fetchLimit;
        }
    }
    // Where SQL settles the residual for some rows, memory reads and judges only the others.
    const bool settles = plan.residual && !plan.sure.isEmpty();
    // Faults will do where SQL decides which objects come in which order, alone or for the rows it settles.
    const bool keysOnly = m_request.fetchBatchSize > 0 && sqlOrderIsFinal && (!plan.residual || settles);
    std::vector<ManagedObject *> stored;
    // Rows that may stay keys: SQL's order is the last word and memory removes none of them.
    std::vector<ListedRow> *keyed = keysOnly ? listed : nullptr;
    if (settles) {
        // Settled selection may stop early only when SQL sorts, and then it needs offset plus
        // limit rows; otherwise 0 asks for every row.
        const qsizetype wanted = m_request.fetchLimit > 0 && plan.sortedInSql ? offset + m_request.fetchLimit : 0;
        if (!selectSettled(plan, pending, wanted, keysOnly, &stored, error, keyed))
            return {};
    } else if (!selectStored(plan, pending, limit, sqlOffset, keysOnly, &stored, error, keyed)) {
        return {};
    }
    // offset - sqlOffset is the part SQL did not skip: 0 when SQL applied the offset, the whole
    // offset after selectSettled, which applies none.
    if (keyed) {
        cut(*keyed, offset - sqlOffset, m_request.fetchLimit);
        *intoListed = true;
        return {};
    }
    // With settling, selectSettled already judged the residual; here every selected object is
    // judged.
    if (plan.residual && !settles) {
        prefetchForResidual(*plan.residual, stored);
        // What SQL could not say is asked of each narrowed object.
        stored.erase(std::remove_if(stored.begin(), stored.end(),
                                    [&](ManagedObject *object) {
                                        return !isFetched(object)
                                            || !plan.residual->evaluate(static_cast<KeyValueCoding *>(object));
                                    }),
                     stored.end());
    }
    // Merged and ordered, then cut the same way as keyed rows.
    QList<ManagedObject *> results = ordered(std::move(stored), pending, sqlOrderIsFinal);
    cut(results, offset - sqlOffset, m_request.fetchLimit);
    return results;
}

void QueryExecutor::prefetchForResidual(const Predicate &residual, const std::vector<ManagedObject *> &objects)
{
    // A few objects read what they need one by one; many read it together.
    constexpr std::size_t kFewObjects = 32;
    constexpr std::size_t kObjectsPerPrefetch = 2000;
    // Fewer than 32 objects read nothing ahead.
    if (objects.size() < kFewObjects)
        return;
    for (const EntityDescription *concrete : m_concretes) {
        const ManagedObject *prototype = ObjectClassRegistry::prototypeForEntity(*concrete);
        QStringList paths;
        if (prototype)
            collectPrefetchPaths(residual, *prototype, &paths);
        if (paths.isEmpty())
            continue;
        QList<ManagedObject *> batch;
        for (ManagedObject *object : objects) {
            // Only objects of this exact entity, as the paths come from its class.
            if (&object->entity() == concrete)
                batch.append(object);
            // A batch holds at most 2,000 objects: 4,500 objects of one table prefetch as 2,000,
            // 2,000 and 500.
            if (batch.size() == qsizetype(kObjectsPerPrefetch)) {
                m_context.prefetch(batch, paths);
                batch.clear();
            }
        }
        if (!batch.isEmpty())
            m_context.prefetch(batch, paths);
    }
}

// Counts what fetch would return, letting SQL count wherever it can. It falls back to a whole
// fetch when the residual has no sure part, or when a limit or offset applies.
qsizetype QueryExecutor::count(Error *error)
{
    // The order changes no count: planned without it, the query joins only what the filter reads (SQLite
    // keeps a LEFT JOIN that nothing reads, and would look up every row's destination).
    FetchRequest unsorted = m_request;
    unsorted.sortDescriptors.clear();
    QueryPlanner planner = makePlanner();
    const QueryPlan plan = planner.plan(unsorted);
    const bool cut = m_request.fetchLimit > 0 || m_request.fetchOffset > 0;
    if (plan.residual && (plan.sure.isEmpty() || cut))
        return QueryExecutor(m_context, unsorted, m_entity).fetch(error).size();
    Pending pending;
    // On failure 0 is returned.
    if (!collectPending(plan, &pending, error))
        return 0;
    qint64 total = 0;
    // Sure rows count directly and unsure ones are judged in memory; pending keys are already left
    // out of both.
    if (plan.residual) {
        // The rows that surely pass the residual count as they are; memory judges the others.
        QSet<qint64> unsure;
        for (const EntityDescription *concrete : m_concretes) {
            std::vector<SettledRow> rows;
            if (!settledRows(*concrete, plan, pending, false, &rows, error))
                return 0;
            for (const SettledRow &row : rows) {
                if (row.sure)
                    ++total;
                else
                    unsure.insert(row.key);
            }
        }
        QHash<qint64, ManagedObject *> passing;
        if (!judgeStored(plan, unsure, &passing, error))
            return 0;
        total += passing.size();
    } else if (!countStored(plan, pending, &total, error)) {
        return 0;
    }
    // Pending objects' rows were left out of SQL, so their matches are added here.
    total += std::count_if(pending.stored.begin(), pending.stored.end(),
                           [this](ManagedObject *object) { return matches(object); });
    total += std::count_if(pending.inserted.begin(), pending.inserted.end(),
                           [this](ManagedObject *object) { return matches(object); });
    // The offset is taken off, never below zero, and the limit caps the rest: 45 matches with
    // offset 40 and limit 10 count 5.
    total = std::max<qint64>(0, total - std::max(0, m_request.fetchOffset));
    if (m_request.fetchLimit > 0)
        total = std::min<qint64>(total, m_request.fetchLimit);
    return qsizetype(total);
}

// One count(*) per table, summed into *total; fromClause leaves pending keys out. With no store
// nothing is added.
bool QueryExecutor::countStored(const QueryPlan &plan, const Pending &pending, qint64 *total, Error *error)
{
    SqliteStore *store = m_context.store();
    if (!store)
        return true;
    auto guard = m_context.m_coordinator->lock();
    for (const EntityDescription *concrete : m_concretes) {
        const QString sql = QStringLiteral("SELECT count(*)") + fromClause(*concrete, plan, pending);
        const bool read = store->query(sql, plan.parameters, [&](sqlite3_stmt *statement) {
            *total += sqlite3_column_int64(statement, 0);
            return true;
        }, error);
        if (!read)
            return false;
    }
    return true;
}

// The operator is the path up to the first dot: "@sum.amount" gives function "@sum" and key path
// "amount", and with no dot the key path is empty. @count is answered by count(), whatever follows
// it.
QVariant QueryExecutor::aggregate(const QString &operatorKeyPath, Error *error)
{
    const qsizetype dot = operatorKeyPath.indexOf(QLatin1Char('.'));
    const QString function = dot < 0 ? operatorKeyPath : operatorKeyPath.left(dot);
    const QString keyPath = dot < 0 ? QString() : operatorKeyPath.mid(dot + 1);
    if (function == QLatin1String("@count"))
        return qint64(count(error));

    // The memory answer: every fetched object as a variant, with the whole operator key path
    // applied to the list.
    auto inMemory = [&]() -> QVariant {
        QVariantList objects;
        for (ManagedObject *object : fetch(error))
            objects.append(object->toVariant());
        return KeyValue::valueForKeyPath(objects, operatorKeyPath);
    };
    // A limit, an offset or an operator without a key path is left to memory.
    if (m_request.fetchLimit > 0 || m_request.fetchOffset > 0 || keyPath.isEmpty())
        return inMemory();
    QueryPlanner planner = makePlanner();
    QueryPlan plan = planner.plan(m_request);
    // When planAggregate gives no aggregate, memory answers.
    const std::optional<QueryPlan::Aggregate> aggregate = planner.planAggregate(plan, function, keyPath);
    const bool extreme = function == QLatin1String("@min") || function == QLatin1String("@max");
    // A residual with sure rows: the sure rows are added up as they are, memory judges the others (a sum,
    // not an extreme, whose values keep the order of a fetch).
    if (!aggregate || (plan.residual && (plan.sure.isEmpty() || extreme)))
        return inMemory();
    Pending pending;
    if (!collectPending(plan, &pending, error))
        return {};

    qint64 counted = 0;
    Decimal sum;
    QVariantList values; // @min and @max: each table's and each pending object's value, in fetch order
    // Extremes collect every value, nil included, and leave the choice to valueForKeyPath; sums
    // and averages take only non-nil numbers.
    auto addValue = [&](const QVariant &value) {
        if (extreme) {
            values.append(value);
        } else if (!ValueComparison::isNil(value) && KeyValue::isNumber(value)) {
            ++counted;
            sum += ValueComparison::toDecimal(value);
        }
    };
    auto addObject = [&](ManagedObject *object) { addValue(KeyValue::valueForKeyPath(object->toVariant(), keyPath)); };
    SqliteStore *store = m_context.store();
    if (plan.residual && store) {
        // The sure rows' values added up here as memory adds up values; the others are judged.
        const auto addSure = [&](sqlite3_stmt *statement) {
            // Column 2 is the aggregate's term, after the key and the sure flag.
            addValue(SqliteStore::columnValue(statement, 2, aggregate->attribute->type));
        };
        if (!addUpSettled(plan, pending, { aggregate->term }, addSure, addObject, error))
            return {};
    } else if (store) {
        auto guard = m_context.m_coordinator->lock();
        for (const EntityDescription *concrete : m_concretes) {
            // An extreme alone lets SQLite read it from an index (one step, not every matching row); it
            // needs no count.
            const QString sql = QStringLiteral("SELECT %1, %2")
                                    .arg(extreme ? QStringLiteral("0") : aggregate->count, aggregate->value)
                + fromClause(*concrete, plan, pending);
            // For an extreme the count column is the literal 0, so `counted` stays 0; only sums
            // and averages use it. Each table's row adds its value column, to be compared again
            // with the pending values at the end.
            const bool read = store->query(sql, plan.parameters, [&](sqlite3_stmt *statement) {
                counted += sqlite3_column_int64(statement, 0);
                if (extreme)
                    values.append(SqliteStore::columnValue(statement, 1, aggregate->attribute->type));
                else
                    sum += decimalColumn(statement, 1);
                return true;
            }, error);
            if (!read)
                return {};
        }
    }
    // Pending rows were left out of SQL, so their matching objects add their current values.
    forEachPendingMatch(pending, addObject);

    // Example for @max: table values 7 and 12 and a pending value 15 give 15.
    if (extreme)
        return KeyValue::valueForKeyPath(QVariant(values), function);
    // @avg with nothing counted is an invalid QVariant; a sum of 10 over 4 values gives 2.5.
    if (function == QLatin1String("@avg"))
        return counted == 0 ? QVariant() : QVariant::fromValue(sum / Decimal(counted));
    return sumResult(*aggregate->attribute, counted, sum);
}

// Groups the fetched objects by the values at groupKeyPaths and, for each group, counts them and
// sums the numbers at sumKeyPaths. SQL groups and sums when every key path plans; otherwise every
// object is fetched and grouped in memory.
QList<FetchedGroup> QueryExecutor::groupedAggregate(const QStringList &groupKeyPaths, const QStringList &sumKeyPaths,
                                                    Error *error)
{
    Grouping grouping(sumKeyPaths.size());
    // Memory's way to add an object: its group keys pick the group, then each sum path's non-nil
    // number is added with its own summed count.
    auto addObject = [&](ManagedObject *object) {
        const QVariant variant = object->toVariant();
        QVariantList keys;
        for (const QString &keyPath : groupKeyPaths)
            keys.append(KeyValue::valueForKeyPath(variant, keyPath));
        FetchedGroup &group = grouping.group(keys);
        ++group.count;
        for (qsizetype index = 0; index < sumKeyPaths.size(); ++index) {
            const QVariant value = KeyValue::valueForKeyPath(variant, sumKeyPaths.at(index));
            if (!ValueComparison::isNil(value) && KeyValue::isNumber(value)) {
                group.sums[index] += ValueComparison::toDecimal(value);
                ++group.summed[index];
            }
        }
    };
    QueryPlanner planner = makePlanner();
    QueryPlan plan = planner.plan(m_request);
    std::vector<QueryPlan::Aggregate> groupTerms;
    std::vector<QueryPlan::Aggregate> sumTerms;
    // With a residual, the rows SQL surely passes are grouped and added up from their columns, and memory
    // judges only the others (a status filter of 50,000 documents would otherwise read every one whole).
    bool inSql = (!plan.residual || !plan.sure.isEmpty()) && m_request.fetchLimit <= 0 && m_request.fetchOffset <= 0;
    // Once any key path cannot be planned, inSql stays false and no later one is planned.
    for (const QString &keyPath : groupKeyPaths) {
        // Group keys are planned with no function and sums with @sum.
        const std::optional<QueryPlan::Aggregate> term = inSql ? planner.planAggregate(plan, {}, keyPath) : std::nullopt;
        inSql = term.has_value();
        if (term)
            groupTerms.push_back(*term);
    }
    for (const QString &keyPath : sumKeyPaths) {
        const std::optional<QueryPlan::Aggregate> term
            = inSql ? planner.planAggregate(plan, QStringLiteral("@sum"), keyPath) : std::nullopt;
        inSql = term.has_value();
        if (term)
            sumTerms.push_back(*term);
    }
    if (!inSql) {
        // fetch returns an empty list both on failure and when nothing matches, so its error is
        // read apart and copied to the caller.
        Error fetchError;
        const QList<ManagedObject *> objects = fetch(&fetchError);
        if (!fetchError.isNull()) {
            Error::set(error, fetchError);
            return {};
        }
        std::for_each(objects.begin(), objects.end(), addObject);
        return grouping.groups();
    }
    Pending pending;
    if (!collectPending(plan, &pending, error))
        return {};
    if (plan.residual) {
        // The sure rows grouped and added up here from their columns as memory groups objects; the others
        // are judged.
        QStringList columns;
        // Group terms come first, then sum terms, because addSure reads them back in that order
        // from column 2.
        for (const std::vector<QueryPlan::Aggregate> *terms : { &groupTerms, &sumTerms }) {
            for (const QueryPlan::Aggregate &term : *terms)
                columns << term.term;
        }
        const auto addSure = [&](sqlite3_stmt *statement) {
            int column = 2;
            QVariantList keys;
            for (const QueryPlan::Aggregate &term : groupTerms)
                keys.append(SqliteStore::columnValue(statement, column++, term.attribute->type));
            FetchedGroup &group = grouping.group(keys);
            // Each sure row is one object, counted once.
            ++group.count;
            for (qsizetype index = 0; index < qsizetype(sumTerms.size()); ++index) {
                const QVariant value = SqliteStore::columnValue(statement, column++, sumTerms[std::size_t(index)].attribute->type);
                if (!ValueComparison::isNil(value) && KeyValue::isNumber(value)) {
                    group.sums[index] += ValueComparison::toDecimal(value);
                    ++group.summed[index];
                }
            }
        };
        if (!addUpSettled(plan, pending, columns, addSure, addObject, error))
            return {};
    } else if (SqliteStore *store = m_context.store()) {
        // Group values come first and are grouped by column position: two group keys and one sum
        // give SELECT g1, g2, count(*), count1, sum1 ... GROUP BY 1, 2.
        QStringList columns;
        QStringList groupedBy;
        for (const QueryPlan::Aggregate &term : groupTerms) {
            columns << term.value;
            // GROUP BY names columns by 1-based position, which is columns.size() right after the
            // append.
            groupedBy << QString::number(columns.size());
        }
        columns << QStringLiteral("count(*)");
        for (const QueryPlan::Aggregate &term : sumTerms)
            columns << term.count << term.value;
        auto guard = m_context.m_coordinator->lock();
        for (const EntityDescription *concrete : m_concretes) {
            QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + fromClause(*concrete, plan, pending);
            if (!groupedBy.isEmpty())
                sql += QStringLiteral(" GROUP BY ") + groupedBy.join(QStringLiteral(", "));
            const bool read = store->query(sql, plan.parameters, [&](sqlite3_stmt *statement) {
                QVariantList keys;
                int column = 0;
                for (const QueryPlan::Aggregate &term : groupTerms)
                    keys.append(SqliteStore::columnValue(statement, column++, term.attribute->type));
                // The count(*) column follows the group values.
                const qint64 count = sqlite3_column_int64(statement, column++);
                if (count == 0)
                    return true; // the one row of an ungrouped count of nothing
                FetchedGroup &group = grouping.group(keys);
                // A group may get rows from several tables; their counts and sums add up.
                group.count += count;
                // Each sum has a count column then a sum column; decimalColumn reads a NULL sum as
                // 0.
                for (qsizetype index = 0; index < group.sums.size(); ++index) {
                    group.summed[index] += sqlite3_column_int64(statement, column++);
                    group.sums[index] += decimalColumn(statement, column++);
                }
                return true;
            }, error);
            if (!read)
                return {};
        }
    }
    // Pending objects join the groups of stored rows with the same keys, through Grouping's
    // identity.
    forEachPendingMatch(pending, addObject);
    return grouping.groups();
}

// Gives the plan for keeping this request's per-group sums, cached in the context's KeptPlans; a
// limit or an offset gives none.
std::shared_ptr<const KeptPlan> QueryExecutor::keptPlan(const QString &groupKey, const QString &operatorKeyPath) const
{
    // A predicate that holds objects is planned for them alone: not worth keeping, nor served by figures.
    if (m_request.fetchLimit > 0 || m_request.fetchOffset > 0
        || (m_request.predicate && holdsObjects(*m_request.predicate)))
        return nullptr;
    KeptPlans &plans = m_context.keptPlans();
    // The cache key holds everything that changes the plan: the request, the group key and
    // operator, the store, and whether kept values are usable.
    KeptPlans::Key key { m_request, groupKey, operatorKeyPath, m_context.store(), m_keptReach.has_value() };
    // A plan found to be null is returned too, so a request that cannot be kept is not planned
    // again.
    if (std::optional<std::shared_ptr<const KeptPlan>> known = plans.find(key))
        return *known;
    std::shared_ptr<const KeptPlan> plan = planKept(groupKey, operatorKeyPath);
    // A null plan is kept as well.
    plans.keep(std::move(key), plan);
    return plan;
}

// Only "@sum.path" over one table, grouped by a to-one relationship to a single table, with an
// aggregate that plans and no residual, can be kept. The select has no GROUP BY and ends in its
// WHERE, so callers add conditions and the grouping.
std::shared_ptr<const KeptPlan> QueryExecutor::planKept(const QString &groupKey, const QString &operatorKeyPath) const
{
    const qsizetype dot = operatorKeyPath.indexOf(QLatin1Char('.'));
    if (dot < 0 || operatorKeyPath.left(dot) != QLatin1String("@sum") || m_concretes.size() != 1)
        return nullptr;
    const EntityDescription &concrete = *m_concretes.front();
    const RelationshipDescription *relationship = concrete.relationship(groupKey);
    if (!relationship || relationship->toMany || relationship->destination->concreteEntities().size() != 1)
        return nullptr;
    QueryPlanner planner = makePlanner();
    auto kept = std::make_shared<KeptPlan>();
    kept->plan = planner.plan(m_request);
    const std::optional<QueryPlan::Aggregate> aggregate
        = planner.planAggregate(kept->plan, QStringLiteral("@sum"), operatorKeyPath.mid(dot + 1));
    // Figures come from SQL alone, so a plan that leaves a residual is not kept.
    if (!aggregate || kept->plan.residual)
        return nullptr;
    kept->attribute = aggregate->attribute;
    // The group column is t0's column of the to-one relationship.
    const QString group = QStringLiteral("t0.") + quotedSqlName(groupKey);
    kept->select = QStringLiteral("SELECT %1, %2, %3 FROM %4 AS t0 %5 WHERE (%6)")
                       .arg(group, aggregate->count, aggregate->value, quotedSqlName(concrete.name()), kept->plan.joins,
                            kept->plan.where);
    // The identity joins the SQL and its parameters with 0x1e, so one filter with other parameter
    // values is another definition; readKeptSumsFile compares it with the file's to know that a
    // definition still plans the same.
    kept->definition.identity = kept->select + QLatin1Char('\x1e') + identityOf(kept->plan.parameters);
    kept->definition.entity = &m_entity;
    // The whole request is kept as the filter; KeptSumsSave replans from it.
    kept->definition.filter = m_request;
    kept->definition.groupKey = groupKey;
    kept->definition.operatorKeyPath = operatorKeyPath;
    return kept;
}

// The @sum of the request's rows whose groupKey is `group`, taken from kept figures where a kept
// plan exists and corrected for this context's unsaved changes.
QVariant QueryExecutor::keptSum(const QString &groupKey, ManagedObject *group, const QString &operatorKeyPath,
                                Error *error)
{
    SqliteStore *store = m_context.store();
    // Only a group with a row in this context's store can have a figure.
    const bool storedGroup = group && group->m_context == &m_context && !group->has(ManagedObject::Invalid)
        && !group->m_objectID.isTemporaryID();
    const std::shared_ptr<const KeptPlan> kept = store && storedGroup ? keptPlan(groupKey, operatorKeyPath) : nullptr;
    // With no kept plan the sum is an ordinary aggregate, with groupKey == group ANDed onto the
    // predicate.
    if (!kept) {
        FetchRequest whole = m_request;
        const PredicatePtr inGroup
            = Predicate::parse(QStringLiteral("%K == %@"), { groupKey, group ? group->toVariant() : QVariant() });
        whole.predicate
            = m_request.predicate ? CompoundPredicate::andPredicate({ inGroup, m_request.predicate }) : inGroup;
        return QueryExecutor(m_context, whole, m_entity).aggregate(operatorKeyPath, error);
    }
    Pending pending;
    if (!collectPending(kept->plan, &pending, error))
        return {};
    const qint64 groupKeyValue = group->m_objectID.key();
    const QString groupColumn = QStringLiteral("t0.") + quotedSqlName(groupKey);
    QVariantList parameters = kept->plan.parameters;
    parameters.append(groupKeyValue);
    // The group key parameter is numbered by its position: a plan with two parameters gives AND
    // groupColumn = ?3.
    const QString isGroup = QStringLiteral(" AND %1 = ?%2").arg(groupColumn).arg(parameters.size());
    KeptSums::Figure figure;
    {
        // KeptSums belong to the store and are shared by its contexts, so they are read and
        // changed under the coordinator lock.
        auto guard = m_context.m_coordinator->lock();
        KeptSums &sums = store->keptSums();
        // dropUnlessAt is given the store's current change mark before any figure is looked up,
        // and the file is read after it.
        sums.dropUnlessAt(store->changeMark());
        if (!readKeptSumsFile(m_context, *store, error))
            return {};
        KeptSums::Definition &definition = sums.definition(kept->definition);
        const auto found = definition.figures.constFind(groupKeyValue);
        // A figure found is the group's stored state. One not found is read from SQL for this
        // group alone, cached, and marked unwritten so that the next file write stores it; a group
        // with no rows caches a zero figure.
        if (found != definition.figures.constEnd()) {
            figure = *found;
        } else {
            QHash<qint64, KeptSums::Figure> read;
            if (!readShares(*store, kept->select + isGroup + QStringLiteral(" GROUP BY ") + groupColumn, parameters, 1,
                            &read, error))
                return {};
            figure = read.value(groupKeyValue);
            definition.figures.insert(groupKeyValue, figure);
            definition.unwritten.insert(groupKeyValue);
        }
        // The rows this context changed count as it has them, not as stored.
        if (!pending.keys.isEmpty()) {
            // The stored shares of this context's pending rows in this group are taken away (sign
            // -1), and addPending adds them back as they are now. Example: figure of 10 rows
            // summing 500, and a changed row stored as 40, now 60: this gives 9 rows and 460, then
            // 10 rows and 520.
            QHash<qint64, KeptSums::Figure> stored;
            // The unary plus keeps SQLite from reading the group's rows through its index: the keys are few.
            if (!readSharesOfKeys(
                    *store, kept->select + QStringLiteral(" AND +%1 = ?%2").arg(groupColumn).arg(parameters.size()),
                    groupColumn, parameters, pending.keys, -1, &stored, error))
                return {};
            const KeptSums::Figure share = stored.value(groupKeyValue);
            figure.count += share.count;
            figure.sum += share.sum;
        }
    }
    const QString keyPath = operatorKeyPath.mid(operatorKeyPath.indexOf(QLatin1Char('.')) + 1);
    auto addPending = [&](ManagedObject *object) {
        // Only pending objects now in this group that match the request are added; ones moved out
        // were already taken away above.
        if (ManagedObject::fromVariant(object->valueForKey(groupKey)) != group || !matches(object))
            return;
        const QVariant value = KeyValue::valueForKeyPath(object->toVariant(), keyPath);
        // Nil and non-numeric values add to neither count nor sum.
        if (!ValueComparison::isNil(value) && KeyValue::isNumber(value)) {
            ++figure.count;
            figure.sum += ValueComparison::toDecimal(value);
        }
    };
    std::for_each(pending.stored.begin(), pending.stored.end(), addPending);
    std::for_each(pending.inserted.begin(), pending.inserted.end(), addPending);
    return sumResult(*kept->attribute, figure.count, figure.sum);
}

// Loads the store's kept-sums file once per KeptSums, and later calls return at once. Each stored
// definition is replanned, and its figures are taken only when it gives the same identity.
bool QueryExecutor::readKeptSumsFile(ManagedObjectContext &context, SqliteStore &store, Error *error)
{
    KeptSums &sums = store.keptSums();
    if (sums.fileRead())
        return true;
    KeptSumsFile::Contents contents;
    if (!KeptSumsFile::read(store, &contents, error))
        return false;
    // Figures the file holds but this build cannot read are removed by the next save.
    bool stale = contents.holdsFigures && !contents.trusted;
    const ManagedObjectModel &model = context.m_coordinator->model();
    for (const KeptSumsFile::StoredDefinition &stored : contents.definitions) {
        const EntityDescription *entity = model.entity(stored.entity);
        // An empty filter stands for no predicate; a filter that fails to parse makes the
        // definition stale.
        const PredicatePtr filter = stored.filter.isEmpty() ? PredicatePtr() : Predicate::parse(stored.filter);
        if (!entity || (!stored.filter.isEmpty() && !filter)) {
            stale = true;
            continue;
        }
        // The kind is read only where this build plans it to the very SQL that kept it: a filter or a
        // schema that changed since makes another kind.
        const FetchRequest request(stored.entity, filter);
        // Planned anew: the file's filters are parsed here, once a session.
        const std::shared_ptr<const KeptPlan> kept
            = QueryExecutor(context, request, *entity).planKept(stored.groupKey, stored.operatorKeyPath);
        // planKept is called directly, bypassing the context's KeptPlans cache.
        if (!kept || kept->definition.identity != stored.identity) {
            stale = true;
            continue;
        }
        KeptSums::Definition &definition = sums.definition(kept->definition);
        // Figures come from the file under the stored id, none are unwritten, and storedID ties
        // the definition to its entry in the file.
        definition.figures = contents.figures.value(stored.id);
        definition.unwritten.clear();
        definition.storedID = stored.id;
    }
    // A staleness already noted stays.
    sums.setFileRead(contents.hasTables, stale || sums.fileStale());
    return true;
}

// Prepares a save's change to kept figures. For each held definition, the stored shares of the
// rows the save will write are read now, before they are written, with sign -1; written() adds
// their shares after the write, leaving the save's change per group.
QueryExecutor::KeptSumsSave::KeptSumsSave(ManagedObjectContext &context, SqliteStore &store, bool carry)
    : m_context(context)
    , m_store(store)
{
    KeptSums &sums = store.keptSums();
    // As the transaction began: the stamp its begin moved is this save's, carried along with the figures.
    sums.dropUnlessAt(store.markAtBegin());
    // Not carrying, or a file that cannot be read, marks the whole save failed; committed() then
    // clears the figures.
    if (!carry || !readKeptSumsFile(context, store, nullptr)) {
        m_failed = true;
        return;
    }
    for (const KeptSums::Definition *definition : sums.held()) {
        QueryExecutor executor(context, definition->filter, *definition->entity);
        const std::shared_ptr<const KeptPlan> kept
            = executor.keptPlan(definition->groupKey, definition->operatorKeyPath);
        Pending pending;
        // readTainted false: only the keys matter, since their shares are read by key from SQL.
        if (!kept || kept->definition.identity != definition->identity
            || !executor.collectPending(kept->plan, &pending, nullptr, false)) {
            m_failed = true;
            return;
        }
        // A definition that no pending row reaches has no change to carry.
        if (pending.keys.isEmpty() && pending.inserted.empty())
            continue;
        Carried carried;
        carried.identity = definition->identity;
        carried.select = kept->select;
        carried.parameters = kept->plan.parameters;
        carried.keys = pending.keys;
        carried.inserted = std::move(pending.inserted);
        // Example: group 7 holds a row of 10 that the save changes to 25. Here group 7 gets count
        // -1 and sum -10; written() adds count 1 and sum 25, a change of 0 rows and +15.
        if (!readSharesOfKeys(store, carried.select, QStringLiteral("t0.") + quotedSqlName(definition->groupKey),
                              carried.parameters, carried.keys, -1, &carried.change, nullptr)) {
            m_failed = true;
            return;
        }
        m_carried.push_back(std::move(carried));
    }
}

QueryExecutor::KeptSumsSave::~KeptSumsSave()
{
    // Rolled back: what the save wrote into the file went with it, and the figures are read again.
    if (!m_committed)
        m_store.keptSums().clear();
}

// Runs after the save wrote its rows: new objects that now have permanent IDs have rows and join
// the keys, and the rows' shares are added back with sign 1.
bool QueryExecutor::KeptSumsSave::written(Error *error)
{
    for (Carried &carried : m_carried) {
        // After the first failure no further definition is read.
        if (m_failed)
            break;
        for (const ManagedObject *object : carried.inserted) {
            if (!object->has(ManagedObject::Invalid) && !object->m_objectID.isTemporaryID())
                carried.keys.insert(object->m_objectID.key());
        }
        const KeptSums::Definition *definition = m_store.keptSums().find(carried.identity);
        // A definition no longer held fails the carry.
        if (!definition
            || !readSharesOfKeys(m_store, carried.select, QStringLiteral("t0.") + quotedSqlName(definition->groupKey),
                                 carried.parameters, carried.keys, 1, &carried.change, nullptr))
            m_failed = true;
    }
    // Not carried: the stamp stays that of an earlier state, which this commit leaves behind.
    return m_failed || writeFile(error);
}

// Writes the held definitions and their figures to the file: the unwritten groups and those this
// save changed, after emptying a stale file. Each figure written includes the carried change,
// while the in-memory figures take it only in committed().
bool QueryExecutor::KeptSumsSave::writeFile(Error *error)
{
    KeptSums &sums = m_store.keptSums();
    const std::vector<KeptSums::Definition *> held = sums.held();
    // With nothing held and nothing stale the file is left as it is.
    if (held.empty() && !sums.fileStale())
        return true;
    if (!sums.fileReady() && !KeptSumsFile::prepare(m_store, error))
        return false;
    if (sums.fileStale()) {
        if (!KeptSumsFile::removeAll(m_store, error))
            return false;
        sums.forgetStored();
    }
    for (KeptSums::Definition *definition : held) {
        // A definition without an entry in the file gets one, and then every figure it holds is
        // written.
        if (definition->storedID == 0) {
            if (!KeptSumsFile::insertDefinition(m_store, *definition, &definition->storedID, error))
                return false;
            definition->unwritten = QSet<qint64>(definition->figures.keyBegin(), definition->figures.keyEnd());
        }
        const auto carried = std::find_if(m_carried.cbegin(), m_carried.cend(),
                                          [&](const Carried &each) { return each.identity == definition->identity; });
        QSet<qint64> groups = definition->unwritten;
        if (carried != m_carried.cend()) {
            for (auto change = carried->change.cbegin(); change != carried->change.cend(); ++change)
                groups.insert(change.key());
        }
        for (const qint64 group : std::as_const(groups)) {
            const auto figure = definition->figures.constFind(group);
            // A changed group whose figure was never read has nothing to write.
            if (figure == definition->figures.cend())
                continue;
            KeptSums::Figure after = *figure;
            if (carried != m_carried.cend()) {
                const KeptSums::Figure change = carried->change.value(group);
                after.count += change.count;
                after.sum += change.sum;
            }
            if (!KeptSumsFile::writeFigure(m_store, definition->storedID, group, after, error))
                return false;
        }
    }
    // Last: only a save that wrote every figure says the file's figures can be read.
    m_wroteFile = KeptSumsFile::stamp(m_store, error);
    return m_wroteFile;
}

// After the commit, a failed save clears every figure. Otherwise the carried changes are applied
// to the figures the cache holds, and a written file is marked so.
void QueryExecutor::KeptSumsSave::committed()
{
    m_committed = true;
    KeptSums &sums = m_store.keptSums();
    if (m_failed) {
        sums.clear();
    } else {
        for (const Carried &carried : m_carried) {
            KeptSums::Definition *definition = sums.find(carried.identity);
            if (!definition)
                continue;
            for (auto change = carried.change.cbegin(); change != carried.change.cend(); ++change) {
                const auto figure = definition->figures.find(change.key());
                if (figure == definition->figures.end())
                    continue;
                figure->count += change->count;
                figure->sum += change->sum;
            }
        }
        if (m_wroteFile)
            sums.setFileWritten();
    }
    // The store's change mark is recorded whether the save failed or not.
    sums.setMark(m_store.changeMark());
}
