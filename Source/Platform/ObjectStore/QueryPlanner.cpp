#include "Platform/ObjectStore/QueryPlanner.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/SqlFunctions.h"
#include "Platform/ObjectStore/SqlNames.h"
#include "Platform/Predicates/BooleanPredicate.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "Platform/Predicates/Expression.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <algorithm>

// How a comparison becomes SQL. Every compiled condition is true exactly when the in-memory evaluation
// of the unchanged object is true, and false or NULL otherwise; NOT is therefore written "(x) IS NOT
// TRUE", so that SQL's NULL never turns a negation around. Values keep their in-memory kinds in SQL:
//
// | attribute     | column  | equality, order                    | with [c]/[d], LIKE, BEGINSWITH ...  |
// |---------------|---------|------------------------------------|-------------------------------------|
// | string        | TEXT    | =, COLLATE ambrel_utf16            | ambrel_textmatch, ambrel_textcmp    |
// | int, bool     | INTEGER | native with integers, else         |                                     |
// |               |         | ambrel_numcmp                      |                                     |
// | double        | REAL    | native with integers and doubles   |                                     |
// | decimal       | TEXT    | ambrel_numcmp (exact)              |                                     |
// | date          | INTEGER | native, in ms since 1970 UTC       |                                     |
// | binary        | BLOB    | native (bytes)                     |                                     |
// | to-one        | INTEGER | the destination's key              |                                     |
//
// Values of different kinds never equal each other and cannot be ordered, as in memory. Property lists,
// transient attributes, computed keys, keys a class answers itself, MATCHES, comparisons of two key
// paths and paths through many-to-many relationships or abstract destinations stay in memory.

namespace {

// The terms of a predicate read as one AND: nested ANDs are taken apart, AND(AND(a, b), c) being
// AND(a, b, c), so that each term SQL settles in part is one term of its own.
void collectAndTerms(const PredicatePtr &predicate, QList<PredicatePtr> *terms)
{
    const auto compound = std::dynamic_pointer_cast<const CompoundPredicate>(predicate);
    if (compound && compound->type() == CompoundPredicate::Type::And && !compound->subpredicates().isEmpty()) {
        for (const PredicatePtr &part : compound->subpredicates())
            collectAndTerms(part, terms);
    } else {
        terms->append(predicate);
    }
}

// An IN of more constants than this is judged in memory: each one is a parameter, and a statement takes
// at most 32,766.
constexpr qsizetype kMaxConstantsOfIn = 10000;

// Conditions joined by one operator, as a balanced tree: SQLite nests a flat chain one level per term
// and refuses an expression deeper than 1,000 levels, so a long IN list or compound could not run.
QString balancedJoin(const QStringList &parts, qsizetype from, qsizetype to, QLatin1String op)
{
    if (to - from == 1)
        return parts.at(from);
    const qsizetype middle = from + (to - from) / 2;
    return QLatin1Char('(') + balancedJoin(parts, from, middle, op) + op + balancedJoin(parts, middle, to, op)
        + QLatin1Char(')');
}

enum class Fit {
    None, // SQL says nothing
    Narrowing, // SQL holds for every match, and maybe for others
    Exact, // SQL holds exactly for the matches
};

// An ANY over a to-many relationship: its members' table (with their alias), the to-one joins its test
// reads, the column by which a member names its owner, the owner's key and the test.
struct AnyMembers
{
    QString from;
    QStringList joins;
    QString link;
    QString owner;
    QString test;

    // What tells members of the same owners apart from others: ANYs alike in it can share one query.
    QString identity() const { return from + QLatin1Char(' ') + link + QLatin1Char('=') + owner; }

    // Some member passes the test: EXISTS for each owner row or, where `drives`, the owners the passing
    // members name (IN), which SQLite reads once and then visits only those owners' rows instead of
    // testing every owner (100,000 clients for the few that owe).
    QString sql(bool drives) const
    {
        const QString joined = joins.join(QLatin1Char(' '));
        if (drives) {
            // The unary + keeps SQLite from reading the members through the link's index for the guard,
            // which nearly every member passes: out of the table's order that is slower than the scan (a
            // search over 100,000 contacts: 108 -> 68 ms).
            return QStringLiteral("%1 IN (SELECT %2 FROM %3 %4 WHERE +%2 IS NOT NULL AND (%5))")
                .arg(owner, link, from, joined, test);
        }
        return QStringLiteral("EXISTS (SELECT 1 FROM %1 %2 WHERE %3 = %4 AND (%5))")
            .arg(from, joined, link, owner, test);
    }
};

struct Condition
{
    Fit fit = Fit::None;
    QString sql;
    // A narrowing comparison of a computed key: the rows it gives that surely match (empty when unknown).
    QString sure;
    // An ANY over a to-many relationship within an OR, so that an OR of several over the same members asks
    // them once.
    std::optional<AnyMembers> any;

    static Condition exact(QString sql) { return { Fit::Exact, std::move(sql), {}, {} }; }
    static Condition constant(bool value) { return exact(value ? QStringLiteral("1") : QStringLiteral("0")); }
};

// Sets a flag back to its value when a scope ends.
struct Restore
{
    bool &flag;
    bool value;
    ~Restore() { flag = value; }
};

enum class ValueKind { Text, Integer, Real, Decimal, Date, Binary, Object, Other };

ValueKind kindOf(AttributeType type)
{
    switch (type) {
    case AttributeType::String:
        return ValueKind::Text;
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
        return ValueKind::Integer;
    case AttributeType::Double:
        return ValueKind::Real;
    case AttributeType::Decimal:
        return ValueKind::Decimal;
    case AttributeType::Date:
        return ValueKind::Date;
    case AttributeType::Binary:
        return ValueKind::Binary;
    case AttributeType::PropertyList:
        return ValueKind::Other;
    }
    return ValueKind::Other;
}

// The kind of a constant as the in-memory comparison sees it.
enum class ConstantKind { Nil, Integer, Real, Exact, Text, Date, Binary, Object, List, Other };

ConstantKind constantKind(const QVariant &value)
{
    if (ValueComparison::isNil(value))
        return ConstantKind::Nil;
    if (ValueComparison::isDecimal(value) || value.metaType().id() == QMetaType::ULongLong)
        return ConstantKind::Exact;
    if (ValueComparison::isReal(value))
        return ConstantKind::Real;
    if (KeyValue::isNumber(value))
        return ConstantKind::Integer;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return ConstantKind::Text;
    case QMetaType::QDateTime:
        return ConstantKind::Date;
    case QMetaType::QByteArray:
        return ConstantKind::Binary;
    default:
        break;
    }
    if (KeyValue::object(value))
        return ConstantKind::Object;
    if (value.metaType() == QMetaType::fromType<QVariantList>())
        return ConstantKind::List;
    return ConstantKind::Other;
}

bool isNumber(ConstantKind kind)
{
    return kind == ConstantKind::Integer || kind == ConstantKind::Real || kind == ConstantKind::Exact;
}

QString column(const QString &alias, const QString &name)
{
    return alias + QLatin1Char('.') + quotedSqlName(name);
}

// A value a key path reads in SQL: a column, a count, or the object itself.
struct Column
{
    QString sql;
    ValueKind kind = ValueKind::Other;
    const AttributeDescription *attribute = nullptr;
    // False for a sum over a to-many: an empty one is the integer 0 beside decimal texts, which SQL cannot
    // order as memory does; it is compared, never sorted.
    bool orderable = true;
};

// Where key paths are resolved: the fetched entity's table "t0" with its joins, or the table of a
// to-many subquery with its own.
struct Scope
{
    const EntityDescription *entity = nullptr;
    std::vector<const EntityDescription *> concretes; // the tables the scope's alias stands for
    QString alias;
    QStringList joins;
    QHash<QString, QString> joinAliases; // key path prefix -> alias
    std::vector<const RelationshipDescription *> chain; // from the fetched entity to this scope
};

// A key path resolved in a scope.
struct Path
{
    enum Kind { Scalar, ToMany } kind = Scalar;
    Column value; // Scalar
    // ToMany: the relationship from `owner`, the chain that reaches it, and the key path beyond it.
    const RelationshipDescription *toMany = nullptr;
    QString owner;
    std::vector<const RelationshipDescription *> chain;
    QString rest;
};

QString sqlOperator(ComparisonPredicate::Operator op)
{
    using Op = ComparisonPredicate::Operator;
    switch (op) {
    case Op::LessThan:
        return QStringLiteral("<");
    case Op::LessThanOrEqualTo:
        return QStringLiteral("<=");
    case Op::GreaterThan:
        return QStringLiteral(">");
    case Op::GreaterThanOrEqualTo:
        return QStringLiteral(">=");
    default:
        return QStringLiteral("=");
    }
}

// The operator that says the same with its sides swapped ("5 < a" is "a > 5"); nothing when none does.
std::optional<ComparisonPredicate::Operator> mirrored(ComparisonPredicate::Operator op)
{
    using Op = ComparisonPredicate::Operator;
    switch (op) {
    case Op::LessThan:
        return Op::GreaterThan;
    case Op::LessThanOrEqualTo:
        return Op::GreaterThanOrEqualTo;
    case Op::GreaterThan:
        return Op::LessThan;
    case Op::GreaterThanOrEqualTo:
        return Op::LessThanOrEqualTo;
    case Op::EqualTo:
    case Op::NotEqualTo:
        return op;
    case Op::In:
        return Op::Contains;
    default:
        return std::nullopt;
    }
}

// Whether an expression reads nothing of the evaluated object, so it has one value for every object.
bool isObjectIndependent(const ExpressionPtr &expression)
{
    switch (expression->type()) {
    case Expression::Type::ConstantValue:
    case Expression::Type::Variable:
        return true;
    case Expression::Type::EvaluatedObject:
        return false;
    case Expression::Type::KeyPath:
        return expression->operand() && isObjectIndependent(expression->operand());
    case Expression::Type::Function:
    case Expression::Type::Aggregate:
        if (expression->operand() && !isObjectIndependent(expression->operand()))
            return false;
        for (const ExpressionPtr &argument : expression->arguments()) {
            if (!isObjectIndependent(argument))
                return false;
        }
        return true;
    }
    return false;
}

} // namespace

struct QueryPlanner::Private
{
    const EntityDescription &entity;
    std::vector<const EntityDescription *> concretes;
    Classes classes;

    Scope root;
    QVariantList parameters;
    int aliases = 1;
    // Equivalents of computed keys may be given in other computed keys; this bounds the chain.
    static constexpr int kMaxEquivalentDepth = 8;
    int equivalentDepth = 0;
    std::vector<QueryPlan::ReadPath> readPaths;
    // While the parts of an OR compile: the alias each to-many relationship's ANY uses there, by the
    // relationship and its owner, so that tests of the same members read the same alias.
    QHash<QString, QString> *sharedAnyAliases = nullptr;
    // While the request's only condition compiles, down its ANDs (and the equivalents of computed keys of
    // the fetched rows there): an ANY here drives which rows are read at all, so it names them (IN).
    bool driving = false;

    Private(const EntityDescription &entity, std::vector<const EntityDescription *> concretes, Classes classes)
        : entity(entity)
        , concretes(std::move(concretes))
        , classes(std::move(classes))
    {
        root.entity = &entity;
        root.concretes = this->concretes;
        root.alias = QStringLiteral("t0");
    }

    // What compiling a part of the request adds, taken back where SQLite would refuse that part.
    struct Mark
    {
        qsizetype parameters = 0;
        QStringList joins;
        QHash<QString, QString> joinAliases;
        std::vector<QueryPlan::ReadPath> readPaths;
    };
    Mark mark() const { return { parameters.size(), root.joins, root.joinAliases, readPaths }; }
    void backTo(const Mark &mark)
    {
        parameters.resize(mark.parameters);
        root.joins = mark.joins;
        root.joinAliases = mark.joinAliases;
        readPaths = mark.readPaths;
    }

    // Whether SQLite takes `where`, `sure` and `orderBy` with the joins so far, as the executor writes them
    // into each table's query. The condition sits one pair of parentheses deeper than the executor ever
    // puts it, so that what passes here passes there.
    bool prepares(const QString &where, const QString &sure, const QString &orderBy = {}) const
    {
        if (!classes.prepares)
            return true;
        return std::all_of(root.concretes.begin(), root.concretes.end(), [&](const EntityDescription *concrete) {
            QString sql = QStringLiteral("SELECT t0.\"_pk\", (%1) IS TRUE FROM %2 AS t0 %3 WHERE ((%4)) AND NOT (1)")
                              .arg(sure.isEmpty() ? QStringLiteral("1") : sure, quotedSqlName(concrete->name()),
                                   root.joins.join(QLatin1Char(' ')), where);
            if (!orderBy.isEmpty())
                sql += QStringLiteral(" ORDER BY ") + orderBy;
            return classes.prepares(sql);
        });
    }

    // A part of the request compiled for the fetched rows: left to memory where SQLite would refuse it
    // (what it added taken back), and without its sure rows where only those would be refused.
    Condition compiledPart(const PredicatePtr &predicate)
    {
        const Mark before = mark();
        Condition condition = compile(predicate, root);
        if (condition.fit == Fit::None)
            return condition;
        if (!prepares(condition.sql, {})) {
            backTo(before);
            return {};
        }
        if (!condition.sure.isEmpty() && !prepares(condition.sql, condition.sure))
            condition.sure.clear();
        return condition;
    }

    QString bind(const QVariant &value)
    {
        parameters.append(value);
        return QLatin1Char('?') + QString::number(parameters.size());
    }

    QString newAlias(QLatin1Char prefix) { return prefix + QString::number(aliases++); }

    // Notes that the SQL part reads `key` of the objects at the end of `chain` (nothing for an empty key).
    void noteRead(const std::vector<const RelationshipDescription *> &chain, const QString &key)
    {
        if (chain.empty())
            return;
        auto found = std::find_if(readPaths.begin(), readPaths.end(),
                                  [&](const QueryPlan::ReadPath &path) { return path.chain == chain; });
        if (found == readPaths.end())
            found = readPaths.insert(readPaths.end(), QueryPlan::ReadPath { chain, {} });
        if (!key.isEmpty())
            found->keys.insert(key);
    }

    // Whether every table of the scope stores `key` as key-value coding reads it.
    bool readsStored(const std::vector<const EntityDescription *> &tables, const QString &key) const
    {
        return std::all_of(tables.begin(), tables.end(),
                           [&](const EntityDescription *concrete) { return classes.readsStoredValue(*concrete, key); });
    }

    // ---- Key paths -----------------------------------------------------------------------------------

    std::optional<Path> resolve(Scope &scope, const QString &keyPath)
    {
        const QStringList names = keyPath.split(QLatin1Char('.'));
        const EntityDescription *current = scope.entity;
        std::vector<const EntityDescription *> tables = scope.concretes;
        QString alias = scope.alias;
        QString guard; // the alias of the last to-one join: NULL there means the path broke off
        std::vector<const RelationshipDescription *> chain = scope.chain;
        QString prefix;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString &name = names.at(i);
            const bool last = i == names.size() - 1;
            if (i == 0 && names.size() == 1 && current->propertyIndex(name) < 0)
                return computedValue(scope, name);
            if (current->propertyIndex(name) < 0 || !readsStored(tables, name))
                return std::nullopt;
            if (const AttributeDescription *attribute = current->attribute(name)) {
                if (!last || attribute->transient)
                    return std::nullopt;
                noteRead(chain, name);
                return Path { Path::Scalar, Column { column(alias, name), kindOf(attribute->type), attribute }, {}, {}, {}, {} };
            }
            const RelationshipDescription *relationship = current->relationship(name);
            const std::vector<const EntityDescription *> &destinations = relationship->destination->concreteEntities();
            if (!relationship->toMany) {
                noteRead(chain, name);
                if (last)
                    return Path { Path::Scalar, Column { column(alias, name), ValueKind::Object, nullptr }, {}, {}, {}, {} };
                if (destinations.size() != 1)
                    return std::nullopt;
                prefix += name + QLatin1Char('.');
                QString joined = scope.joinAliases.value(prefix);
                if (joined.isEmpty()) {
                    joined = newAlias(QLatin1Char('t'));
                    scope.joins << QStringLiteral("LEFT JOIN %1 AS %2 ON %2.\"_pk\" = %3")
                                       .arg(quotedSqlName(destinations.front()->name()), joined, column(alias, name));
                    scope.joinAliases.insert(prefix, joined);
                }
                chain.push_back(relationship);
                noteRead(chain, {});
                alias = joined;
                guard = joined;
                current = destinations.front();
                tables = destinations;
                continue;
            }
            // To-many: one-to-many into a single table, read through the destination's key column.
            if (relationship->isManyToMany() || destinations.size() != 1
                || destinations.front()->propertyIndex(relationship->inverse->name) < 0)
                return std::nullopt;
            chain.push_back(relationship);
            const QString rest = names.mid(i + 1).join(QLatin1Char('.'));
            noteRead(chain, relationship->inverse->name);
            if (rest == QLatin1String("@count")) {
                const QString counted = newAlias(QLatin1Char('s'));
                QString count
                    = QStringLiteral("(SELECT count(*) FROM %1 AS %2 WHERE %3 = %4)")
                          .arg(quotedSqlName(destinations.front()->name()), counted,
                               column(counted, relationship->inverse->name), column(alias, QStringLiteral("_pk")));
                // A path that broke off before the to-many counts nothing: it is nil.
                if (!guard.isEmpty())
                    count = QStringLiteral("(CASE WHEN %1 IS NULL THEN NULL ELSE %2 END)")
                                .arg(column(guard, QStringLiteral("_pk")), count);
                return Path { Path::Scalar, Column { count, ValueKind::Integer, nullptr }, {}, {}, {}, {} };
            }
            if (rest.startsWith(QLatin1String("@sum.")))
                return sumOfToMany(*relationship, *destinations.front(), rest.mid(5), alias, guard, chain);
            return Path { Path::ToMany, {}, relationship, alias, chain, rest };
        }
        return std::nullopt;
    }

    // "<to-many>.@sum.<key>" as a subquery giving what the collection operator gives in memory: the exact
    // sum of the values that are not nil, the integer 0 for none, nil when the path broke off before the
    // to-many. The key is a decimal attribute of the members or a computed number of their class given in
    // stored terms; integer attributes stay in memory (their sum is an integer until it overflows).
    std::optional<Path> sumOfToMany(const RelationshipDescription &toMany, const EntityDescription &destination,
                                    const QString &key, const QString &owner, const QString &guard,
                                    const std::vector<const RelationshipDescription *> &chain)
    {
        if (key.contains(QLatin1Char('.')))
            return std::nullopt;
        Scope members;
        members.entity = &destination;
        members.concretes = { &destination };
        members.alias = newAlias(QLatin1Char('s'));
        members.chain = chain;
        const std::optional<Path> value = resolve(members, key);
        if (!value || value->kind != Path::Scalar || value->value.kind != ValueKind::Decimal)
            return std::nullopt;
        QString sum = QStringLiteral("COALESCE((SELECT ambrel_sum(%1) FROM %2 AS %3 %4 WHERE %5 = %6), 0)")
                          .arg(value->value.sql, quotedSqlName(destination.name()), members.alias,
                               members.joins.join(QLatin1Char(' ')), column(members.alias, toMany.inverse->name),
                               column(owner, QStringLiteral("_pk")));
        if (!guard.isEmpty())
            sum = QStringLiteral("(CASE WHEN %1 IS NULL THEN NULL ELSE %2 END)").arg(column(guard, QStringLiteral("_pk")), sum);
        return Path { Path::Scalar, Column { sum, ValueKind::Decimal, nullptr, false }, {}, {}, {}, {} };
    }

    // A computed number of the scope's class given in stored terms (ObjectClassRegistry::ValueTerm): the sum
    // of the terms figured exactly in SQL, always decimal text (or NULL where memory gives nil), so that it
    // is compared and ordered as memory does. Nothing when a term cannot be said in SQL exactly.
    std::optional<Path> computedValue(Scope &scope, const QString &key)
    {
        if (!classes.computedKeyValue || scope.concretes.size() != 1 || equivalentDepth >= kMaxEquivalentDepth)
            return computedText(scope, key);
        const QList<ObjectClassRegistry::ValueTerm> terms = classes.computedKeyValue(*scope.concretes.front(), key);
        if (terms.isEmpty())
            return computedText(scope, key);
        ++equivalentDepth;
        // One call over every term (a subtracted one taken from 0), not a call per term: a chain of nested
        // calls over the terms of terms outgrows SQLite's parser stack.
        QStringList summed { QStringLiteral("0") };
        bool said = true;
        for (const ObjectClassRegistry::ValueTerm &term : terms) {
            QString product;
            for (const QString &factor : term.factors) {
                const std::optional<Path> path = resolve(scope, factor);
                said = path && path->kind == Path::Scalar
                    && (path->value.kind == ValueKind::Integer || path->value.kind == ValueKind::Decimal);
                if (!said)
                    break;
                product = product.isEmpty() ? path->value.sql
                                            : QStringLiteral("ambrel_mul(%1, %2)").arg(product, path->value.sql);
            }
            if (said && product.isEmpty())
                said = false;
            if (said && term.when) {
                const Condition condition = compile(term.when, scope);
                said = condition.fit == Fit::Exact;
                product = QStringLiteral("(CASE WHEN %1 THEN %2 ELSE 0 END)").arg(condition.sql, product);
            }
            if (!said)
                break;
            summed << (term.subtracted ? QStringLiteral("ambrel_sub(0, %1)").arg(product) : product);
        }
        QString value = QStringLiteral("ambrel_add(%1)").arg(summed.join(QStringLiteral(", ")));
        // Where the row keeps the number, SQL reads it and figures none of the terms (COALESCE evaluates
        // its second argument only for a null first).
        if (said && classes.computedKeyKept) {
            const QString keptKey = classes.computedKeyKept(*scope.concretes.front(), key);
            const std::optional<Path> kept = keptKey.isEmpty() ? std::nullopt : resolve(scope, keptKey);
            if (kept && kept->kind == Path::Scalar && kept->value.kind == ValueKind::Decimal)
                value = QStringLiteral("COALESCE(%1, %2)").arg(kept->value.sql, value);
        }
        --equivalentDepth;
        if (!said)
            return std::nullopt;
        return Path { Path::Scalar, Column { value, ValueKind::Decimal, nullptr }, {}, {}, {}, {} };
    }

    // A computed text of the scope's class given in stored terms (ObjectClassRegistry::TextChoice): the
    // first choice whose condition holds, as a CASE, NULL where none holds (as memory gives nil). Nothing
    // when a condition or a key path cannot be said in SQL exactly.
    std::optional<Path> computedText(Scope &scope, const QString &key)
    {
        if (!classes.computedKeyText || scope.concretes.size() != 1 || equivalentDepth >= kMaxEquivalentDepth)
            return std::nullopt;
        const QList<ObjectClassRegistry::TextChoice> choices = classes.computedKeyText(*scope.concretes.front(), key);
        if (choices.isEmpty())
            return std::nullopt;
        ++equivalentDepth;
        QString cases;
        bool said = true;
        for (const ObjectClassRegistry::TextChoice &choice : choices) {
            QStringList texts;
            for (const QString &keyPath : choice.keyPaths) {
                const std::optional<Path> path = resolve(scope, keyPath);
                said = path && path->kind == Path::Scalar && path->value.kind == ValueKind::Text;
                if (!said)
                    break;
                texts << path->value.sql;
            }
            said = said && !texts.isEmpty();
            QString when = QStringLiteral("1");
            if (said && choice.when) {
                const Condition condition = compile(choice.when, scope);
                said = condition.fit == Fit::Exact;
                when = condition.sql;
            }
            if (!said)
                break;
            QString text = texts.front();
            if (texts.size() > 1) {
                // Joined, nil parts read as empty; the separator is a literal, so that a plan that gives up
                // leaves no parameter behind.
                for (QString &part : texts)
                    part = QStringLiteral("COALESCE(%1, '')").arg(part);
                QString separator = choice.separator;
                separator.replace(QLatin1Char('\''), QStringLiteral("''"));
                text = QLatin1Char('(') + texts.join(QStringLiteral(" || '") + separator + QStringLiteral("' || "))
                    + QLatin1Char(')');
            }
            cases += QStringLiteral(" WHEN %1 THEN %2").arg(when, text);
        }
        --equivalentDepth;
        if (!said)
            return std::nullopt;
        return Path { Path::Scalar, Column { QStringLiteral("(CASE%1 ELSE NULL END)").arg(cases), ValueKind::Text, nullptr },
                      {}, {}, {}, {} };
    }

    // ---- Comparisons of one value --------------------------------------------------------------------

    // True exactly when the value equals the constant (ValueComparison::isEqual with the options).
    std::optional<QString> equality(const Column &value, const QVariant &constant, int options)
    {
        const ConstantKind kind = constantKind(constant);
        if (value.kind == ValueKind::Other)
            return std::nullopt;
        if (kind == ConstantKind::Nil)
            return value.sql + QStringLiteral(" IS NULL");
        switch (value.kind) {
        case ValueKind::Text:
            if (kind != ConstantKind::Text)
                return QStringLiteral("0");
            if (!options)
                return value.sql + QStringLiteral(" = ") + bind(constant.toString());
            return QStringLiteral("ambrel_textmatch(%1, %2, %3, %4)")
                .arg(int(SqlFunctions::TextMatch::Equal))
                .arg(options)
                .arg(value.sql, bind(ValueComparison::folded(constant.toString(), options)));
        case ValueKind::Integer:
        case ValueKind::Real:
        case ValueKind::Decimal:
            if (!isNumber(kind))
                return QStringLiteral("0");
            return numberOrder(value, constant, kind, QStringLiteral("="));
        case ValueKind::Date:
            if (kind != ConstantKind::Date)
                return QStringLiteral("0");
            if (!constant.toDateTime().isValid())
                return std::nullopt;
            return value.sql + QStringLiteral(" = ") + bind(constant.toDateTime().toMSecsSinceEpoch());
        case ValueKind::Binary:
            if (kind != ConstantKind::Binary)
                return QStringLiteral("0");
            return value.sql + QStringLiteral(" = ") + bind(constant.toByteArray());
        case ValueKind::Object: {
            if (kind != ConstantKind::Object)
                return QStringLiteral("0");
            const std::optional<qint64> key = classes.objectKey(constant);
            if (!key)
                return QStringLiteral("0");
            return value.sql + QStringLiteral(" = ") + bind(*key);
        }
        case ValueKind::Other:
            break;
        }
        return std::nullopt;
    }

    // "value <op> constant" for numbers of any kinds, as ValueComparison orders them.
    QString numberOrder(const Column &value, const QVariant &constant, ConstantKind kind, const QString &op)
    {
        if (value.kind == ValueKind::Integer && kind == ConstantKind::Integer)
            return value.sql + QLatin1Char(' ') + op + QLatin1Char(' ') + bind(constant.toLongLong());
        if (value.kind == ValueKind::Real && (kind == ConstantKind::Integer || kind == ConstantKind::Real))
            return value.sql + QLatin1Char(' ') + op + QLatin1Char(' ') + bind(constant.toDouble());
        QVariant bound;
        if (kind == ConstantKind::Exact)
            bound = ValueComparison::toDecimal(constant).toString();
        else if (kind == ConstantKind::Real)
            bound = constant.toDouble();
        else
            bound = constant.toLongLong();
        return QStringLiteral("ambrel_numcmp(%1, %2) %3 0").arg(value.sql, bind(bound), op);
    }

    // "value <op> constant" for <, <=, >, >= (ValueComparison::compare with the options).
    std::optional<QString> order(const Column &value, ComparisonPredicate::Operator op, const QVariant &constant,
                                 int options)
    {
        const ConstantKind kind = constantKind(constant);
        const QString sqlOp = sqlOperator(op);
        switch (value.kind) {
        case ValueKind::Text:
            if (kind != ConstantKind::Text)
                return QStringLiteral("0");
            if (!options)
                return QStringLiteral("%1 %2 %3 COLLATE %4")
                    .arg(value.sql, sqlOp, bind(constant.toString()), QLatin1String(SqlFunctions::kUtf16Collation));
            return QStringLiteral("ambrel_textcmp(%1, %2, %3) %4 0")
                .arg(options)
                .arg(value.sql, bind(ValueComparison::folded(constant.toString(), options)), sqlOp);
        case ValueKind::Integer:
        case ValueKind::Real:
        case ValueKind::Decimal:
            if (!isNumber(kind))
                return QStringLiteral("0");
            return numberOrder(value, constant, kind, sqlOp);
        case ValueKind::Date:
            if (kind != ConstantKind::Date)
                return QStringLiteral("0");
            if (!constant.toDateTime().isValid())
                return std::nullopt;
            return value.sql + QLatin1Char(' ') + sqlOp + QLatin1Char(' ')
                + bind(constant.toDateTime().toMSecsSinceEpoch());
        case ValueKind::Binary:
            if (kind != ConstantKind::Binary)
                return QStringLiteral("0");
            return value.sql + QLatin1Char(' ') + sqlOp + QLatin1Char(' ') + bind(constant.toByteArray());
        case ValueKind::Object:
            return QStringLiteral("0");
        case ValueKind::Other:
            break;
        }
        return std::nullopt;
    }

    std::optional<QString> textMatch(const Column &value, SqlFunctions::TextMatch match, const QVariant &constant,
                                     int options)
    {
        if (value.kind == ValueKind::Other)
            return std::nullopt;
        if (value.kind != ValueKind::Text || constantKind(constant) != ConstantKind::Text)
            return QStringLiteral("0");
        return QStringLiteral("ambrel_textmatch(%1, %2, %3, %4)")
            .arg(int(match))
            .arg(options)
            .arg(value.sql, bind(ValueComparison::folded(constant.toString(), options)));
    }

    // One value compared with a constant (ComparisonPredicate::compareValues).
    std::optional<QString> compareValue(const Column &value, ComparisonPredicate::Operator op, const QVariant &constant,
                                        int options)
    {
        using Op = ComparisonPredicate::Operator;
        switch (op) {
        case Op::EqualTo:
            return equality(value, constant, options);
        case Op::NotEqualTo: {
            const std::optional<QString> equal = equality(value, constant, options);
            if (!equal)
                return std::nullopt;
            return QStringLiteral("(%1) IS NOT TRUE").arg(*equal);
        }
        case Op::LessThan:
        case Op::LessThanOrEqualTo:
        case Op::GreaterThan:
        case Op::GreaterThanOrEqualTo:
            return order(value, op, constant, options);
        case Op::Between: {
            if (constantKind(constant) != ConstantKind::List || constant.toList().size() != 2)
                return QStringLiteral("0");
            const QVariantList range = constant.toList();
            const std::optional<QString> low = order(value, Op::GreaterThanOrEqualTo, range.at(0), options);
            const std::optional<QString> high = order(value, Op::LessThanOrEqualTo, range.at(1), options);
            if (!low || !high)
                return std::nullopt;
            return QStringLiteral("(%1 AND %2)").arg(*low, *high);
        }
        case Op::In: {
            if (constantKind(constant) == ConstantKind::Text)
                return textMatch(value, SqlFunctions::TextMatch::In, constant, options);
            if (constantKind(constant) != ConstantKind::List)
                return value.kind == ValueKind::Other ? std::nullopt : std::optional<QString>(QStringLiteral("0"));
            if (constant.toList().size() > kMaxConstantsOfIn)
                return std::nullopt;
            const QVariantList elements = constant.toList();
            const bool plainTexts = value.kind == ValueKind::Text && !options && !elements.isEmpty()
                && std::all_of(elements.cbegin(), elements.cend(),
                               [](const QVariant &element) { return constantKind(element) == ConstantKind::Text; });
            if (plainTexts) {
                // The same as the equalities joined by OR, which SQLite plans far more slowly (ids looked
                // up by the thousand).
                QStringList placeholders;
                for (const QVariant &element : elements)
                    placeholders << bind(element.toString());
                return value.sql + QStringLiteral(" IN (") + placeholders.join(QLatin1String(", ")) + QLatin1Char(')');
            }
            QStringList alternatives;
            for (const QVariant &element : constant.toList()) {
                const std::optional<QString> equal = equality(value, element, options);
                if (!equal)
                    return std::nullopt;
                alternatives << *equal;
            }
            if (alternatives.isEmpty())
                return QStringLiteral("0");
            return QLatin1Char('(') + balancedJoin(alternatives, 0, alternatives.size(), QLatin1String(" OR "))
                + QLatin1Char(')');
        }
        case Op::Contains:
            return textMatch(value, SqlFunctions::TextMatch::Contains, constant, options);
        case Op::BeginsWith:
            return textMatch(value, SqlFunctions::TextMatch::BeginsWith, constant, options);
        case Op::EndsWith:
            return textMatch(value, SqlFunctions::TextMatch::EndsWith, constant, options);
        case Op::Like:
            return textMatch(value, SqlFunctions::TextMatch::Like, constant, options);
        case Op::Matches:
            break;
        }
        return std::nullopt;
    }

    // ---- Predicates ----------------------------------------------------------------------------------

    Condition compile(const PredicatePtr &predicate, Scope &scope)
    {
        if (auto boolean = std::dynamic_pointer_cast<const BooleanPredicate>(predicate))
            return Condition::constant(boolean->value());
        if (auto compound = std::dynamic_pointer_cast<const CompoundPredicate>(predicate))
            return compileCompound(*compound, scope);
        if (auto comparison = std::dynamic_pointer_cast<const ComparisonPredicate>(predicate))
            return compileComparison(*comparison, scope);
        return {};
    }

    Condition compileCompound(const CompoundPredicate &compound, Scope &scope)
    {
        const bool drives = driving;
        const Restore restore { driving, drives };
        if (compound.type() != CompoundPredicate::Type::And)
            driving = false;
        if (compound.type() == CompoundPredicate::Type::Not) {
            const Condition inner = compound.subpredicates().isEmpty() ? Condition::constant(true)
                                                                      : compile(compound.subpredicates().front(), scope);
            if (inner.fit != Fit::Exact)
                return {};
            return Condition::exact(QStringLiteral("(%1) IS NOT TRUE").arg(inner.sql));
        }
        const bool isAnd = compound.type() == CompoundPredicate::Type::And;
        if (compound.subpredicates().isEmpty())
            return Condition::constant(isAnd);
        QHash<QString, QString> anyAliases;
        QHash<QString, QString> *outerAnyAliases = sharedAnyAliases;
        if (!isAnd)
            sharedAnyAliases = &anyAliases;
        else
            sharedAnyAliases = nullptr;
        QStringList parts;
        // ANY parts of an OR over the same members, by their members' identity: one query tests them all
        // ("ANY contacts.lastName ... OR ANY contacts.firstName ..." reads each client's contacts once),
        // joining what each test reads.
        QStringList partMembers; // per part; empty for other parts
        QHash<QString, AnyMembers> anys;
        QHash<QString, QStringList> anyTests;
        bool exact = true;
        for (const PredicatePtr &part : compound.subpredicates()) {
            const Condition condition = compile(part, scope);
            exact = exact && condition.fit == Fit::Exact;
            if (condition.fit == Fit::None) {
                // An AND narrows by the parts SQL can say; an OR by nothing once one part is memory's.
                if (!isAnd) {
                    sharedAnyAliases = outerAnyAliases;
                    return {};
                }
                continue;
            }
            const QString members = isAnd || !condition.any ? QString() : condition.any->identity();
            if (!members.isEmpty()) {
                AnyMembers &merged = anys[members];
                if (merged.from.isEmpty())
                    merged = *condition.any;
                for (const QString &join : condition.any->joins) {
                    if (!merged.joins.contains(join))
                        merged.joins << join;
                }
                anyTests[members] << QLatin1Char('(') + condition.any->test + QLatin1Char(')');
            }
            parts << condition.sql;
            partMembers << members;
        }
        sharedAnyAliases = outerAnyAliases;
        if (!anyTests.isEmpty()) {
            // Where the OR drives, its ANYs name the owners their passing members name, each group of members
            // read once: the rows are all read for the OR's other parts anyway, and a row then looks its key
            // up in a list where EXISTS would search its members (a search of 100,000 clients by their own
            // names and their contacts' and addresses': 240 -> 55 ms).
            QStringList merged;
            for (qsizetype index = 0; index < parts.size(); ++index) {
                const QString &members = partMembers[index];
                if (members.isEmpty()) {
                    merged << parts[index];
                } else if (anyTests.contains(members)) {
                    // At the first part over these members; the others are in it.
                    AnyMembers any = anys.take(members);
                    any.test = anyTests.take(members).join(QLatin1String(" OR "));
                    merged << any.sql(drives);
                }
            }
            parts = merged;
        }
        if (parts.isEmpty())
            return {};
        const QString joined = QLatin1Char('(')
            + balancedJoin(parts, 0, parts.size(), isAnd ? QLatin1String(" AND ") : QLatin1String(" OR "))
            + QLatin1Char(')');
        return { exact ? Fit::Exact : Fit::Narrowing, joined, {}, {} };
    }

    Condition compileComparison(const ComparisonPredicate &comparison, Scope &scope)
    {
        // Only the comparison itself drives; nothing it compiles within does.
        const bool drives = driving;
        const Restore restore { driving, drives };
        driving = false;
        ExpressionPtr left = comparison.leftExpression();
        ExpressionPtr right = comparison.rightExpression();
        ComparisonPredicate::Operator op = comparison.operatorType();
        const bool leftConstant = isObjectIndependent(left);
        const bool rightConstant = isObjectIndependent(right);
        if (leftConstant && rightConstant)
            return Condition::constant(comparison.evaluate(QVariant()));
        if (leftConstant) {
            // "5 < price" is "price > 5"; a modifier walks the left side, which is then the constant.
            const std::optional<ComparisonPredicate::Operator> swapped = mirrored(op);
            if (!swapped || comparison.modifier() != ComparisonPredicate::Modifier::Direct)
                return {};
            std::swap(left, right);
            op = *swapped;
        } else if (!rightConstant) {
            return compareKeyPaths(comparison, scope);
        }
        if (op == ComparisonPredicate::Operator::Matches)
            return {};
        const QVariant constant = right->evaluate(QVariant());
        const int options = comparison.options();

        Column value;
        if (left->type() == Expression::Type::EvaluatedObject) {
            value = Column { column(scope.alias, QStringLiteral("_pk")), ValueKind::Object, nullptr };
        } else if (left->type() == Expression::Type::KeyPath && !left->operand()) {
            const std::optional<Path> path = resolve(scope, left->keyPath());
            if (!path)
                return computedKey(comparison, left->keyPath(), op, constant, scope, drives);
            if (path->kind == Path::ToMany)
                return compileToMany(*path, comparison.modifier(), op, constant, options, drives);
            value = path->value;
        } else {
            return {};
        }
        std::optional<QString> sql = compareValue(value, op, constant, options);
        if (!sql)
            return {};
        switch (comparison.modifier()) {
        case ComparisonPredicate::Modifier::Direct:
            return Condition::exact(*sql);
        case ComparisonPredicate::Modifier::Any:
            // A single value is a list of one; nil is an empty list.
            return Condition::exact(QStringLiteral("(%1 IS NOT NULL AND %2)").arg(value.sql, *sql));
        case ComparisonPredicate::Modifier::All:
            return Condition::exact(QStringLiteral("(%1 IS NULL OR %2)").arg(value.sql, *sql));
        }
        return {};
    }

    // The order of two numbers read by key paths ("price > chapters.@sum.fee"): true where both are numbers
    // in that order, as ValueComparison orders them; nil on either side is in no order.
    Condition compareKeyPaths(const ComparisonPredicate &comparison, Scope &scope)
    {
        using Op = ComparisonPredicate::Operator;
        const Op op = comparison.operatorType();
        const bool ordering = op == Op::LessThan || op == Op::LessThanOrEqualTo || op == Op::GreaterThan
            || op == Op::GreaterThanOrEqualTo;
        const ExpressionPtr &left = comparison.leftExpression();
        const ExpressionPtr &right = comparison.rightExpression();
        if (!ordering || comparison.modifier() != ComparisonPredicate::Modifier::Direct
            || left->type() != Expression::Type::KeyPath || left->operand() || right->type() != Expression::Type::KeyPath
            || right->operand())
            return {};
        const auto number = [&](const QString &keyPath) -> std::optional<Column> {
            const std::optional<Path> path = resolve(scope, keyPath);
            if (!path || path->kind != Path::Scalar
                || (path->value.kind != ValueKind::Integer && path->value.kind != ValueKind::Decimal))
                return std::nullopt;
            return path->value;
        };
        const std::optional<Column> a = number(left->keyPath());
        const std::optional<Column> b = number(right->keyPath());
        if (!a || !b)
            return {};
        return Condition::exact(QStringLiteral("COALESCE(ambrel_numcmp(%1, %2) %3 0, 0)").arg(a->sql, b->sql, sqlOperator(op)));
    }

    // A comparison of a key the scope's class computes, as far as the class says what it comes down to.
    Condition computedKey(const ComparisonPredicate &comparison, const QString &key, ComparisonPredicate::Operator op,
                          const QVariant &constant, Scope &scope, bool drives)
    {
        if (!classes.computedKeyEquivalent || scope.concretes.size() != 1 || key.contains(QLatin1Char('.'))
            || scope.entity->propertyIndex(key) >= 0 || comparison.modifier() != ComparisonPredicate::Modifier::Direct
            || equivalentDepth >= kMaxEquivalentDepth) {
            return {};
        }
        ++equivalentDepth;
        const auto asked = ComparisonPredicate::create(Expression::keyPath(key), Expression::constant(constant), op,
                                                       ComparisonPredicate::Modifier::Direct, comparison.options());
        const QueryPlanner::Equivalent equivalent = classes.computedKeyEquivalent(*scope.concretes.front(), *asked);
        const Mark before = mark();
        // What the key comes down to drives where the comparison does; its sure rows never do.
        driving = drives;
        Condition condition = equivalent.predicate ? compile(equivalent.predicate, scope) : Condition();
        // Sure rows named only among the rows the class's predicate gives hold only where SQL gives exactly
        // those.
        bool sureHolds = !equivalent.sureOnlyAmongThem || condition.fit == Fit::Exact;
        // A refused equivalent gives way to the plainer one (only the fetched rows' own conditions can be
        // tried alone).
        if (equivalent.otherwise && &scope == &root && condition.fit != Fit::None && !prepares(condition.sql, {})) {
            backTo(before);
            condition = compile(equivalent.otherwise, scope);
            sureHolds = !equivalent.sureOnlyAmongThem;
        }
        driving = false;
        if (!equivalent.exact && condition.fit != Fit::None) {
            // However the predicate compiles, its own sure rows are not the key's: only the class's are.
            condition.fit = Fit::Narrowing;
            condition.sure.clear();
            if (equivalent.sure && sureHolds) {
                const Condition sure = compile(equivalent.sure, scope);
                if (sure.fit == Fit::Exact)
                    condition.sure = sure.sql;
            }
        }
        --equivalentDepth;
        return condition;
    }

    // A comparison whose left side is a list read through a to-many relationship: ANY and ALL test its
    // elements; a direct CONTAINS asks whether one element equals the constant.
    Condition compileToMany(const Path &path, ComparisonPredicate::Modifier modifier, ComparisonPredicate::Operator op,
                            const QVariant &constant, int options, bool drives)
    {
        const bool direct = modifier == ComparisonPredicate::Modifier::Direct;
        if (direct && op != ComparisonPredicate::Operator::Contains)
            return {};
        const EntityDescription *element = path.toMany->destination->concreteEntities().front();
        Scope inner;
        inner.entity = element;
        inner.concretes = { element };
        // Within an OR, the ANYs over the same members share their alias, so that their tests can join.
        const bool sharesAlias = modifier == ComparisonPredicate::Modifier::Any && sharedAnyAliases;
        const QString shareKey = QString::number(quintptr(path.toMany)) + QLatin1Char('/') + path.owner;
        inner.alias = sharesAlias && sharedAnyAliases->contains(shareKey) ? sharedAnyAliases->value(shareKey)
                                                                           : newAlias(QLatin1Char('s'));
        if (sharesAlias)
            sharedAnyAliases->insert(shareKey, inner.alias);
        inner.chain = path.chain;
        Column value;
        std::optional<QString> test;
        Fit fit = Fit::Exact;
        if (path.rest.isEmpty()) {
            value = Column { column(inner.alias, QStringLiteral("_pk")), ValueKind::Object, nullptr };
        } else if (const std::optional<Path> elementPath = resolve(inner, path.rest)) {
            if (elementPath->kind != Path::Scalar)
                return {};
            value = elementPath->value;
        } else if (modifier == ComparisonPredicate::Modifier::Any) {
            // A key the elements' class computes ("ANY entries.paymentStatus == 'overdue'"): some element
            // matching what the class says it comes down to. Where that only narrows, so does the ANY.
            const auto asked = ComparisonPredicate::create(Expression::keyPath(path.rest), Expression::constant(constant),
                                                           op, ComparisonPredicate::Modifier::Direct, options);
            const Condition element = computedKey(*asked, path.rest, op, constant, inner, false);
            if (element.fit == Fit::None)
                return {};
            test = element.sql;
            fit = element.fit;
        } else {
            return {};
        }
        if (!test)
            test = direct ? equality(value, constant, options) : compareValue(value, op, constant, options);
        if (!test)
            return {};
        AnyMembers members { quotedSqlName(element->name()) + QStringLiteral(" AS ") + inner.alias, inner.joins,
                             column(inner.alias, path.toMany->inverse->name), column(path.owner, QStringLiteral("_pk")),
                             *test };
        if (modifier == ComparisonPredicate::Modifier::All) {
            return Condition::exact(
                QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 %2 WHERE %3 = %4 AND (%5) IS NOT TRUE)")
                    .arg(members.from, members.joins.join(QLatin1Char(' ')), members.link, members.owner,
                         members.test));
        }
        Condition any { fit, members.sql(drives && modifier == ComparisonPredicate::Modifier::Any), {}, {} };
        if (sharesAlias)
            any.any = std::move(members);
        return any;
    }

    // ---- Sort descriptors ----------------------------------------------------------------------------

    // The stored attribute a computed key of the fetched entity is ordered by, where the class names one;
    // the rows where it is nil are noted in `known`.
    std::optional<Path> computedKeyOrder(const QString &key, QStringList *known)
    {
        if (!classes.computedKeyOrder || root.concretes.size() != 1 || key.contains(QLatin1Char('.'))
            || root.entity->propertyIndex(key) >= 0)
            return std::nullopt;
        const QString stored = classes.computedKeyOrder(*root.concretes.front(), key);
        if (stored.isEmpty() || stored.contains(QLatin1Char('.')))
            return std::nullopt;
        std::optional<Path> path = resolve(root, stored);
        if (path && path->kind == Path::Scalar)
            known->append(path->value.sql + QStringLiteral(" IS NOT NULL"));
        return path;
    }

    // The value as an ORDER BY, min() or max() term that orders it as `comparison` orders it in memory.
    static std::optional<QString> orderedTerm(const Column &value, SortDescriptor::Comparison comparison)
    {
        const char *collation = nullptr;
        switch (value.kind) {
        case ValueKind::Text:
            collation = comparison == SortDescriptor::Comparison::Compare ? SqlFunctions::kUtf16Collation
                : comparison == SortDescriptor::Comparison::CaseInsensitive ? SqlFunctions::kCaselessCollation
                                                                            : SqlFunctions::kNaturalCollation;
            break;
        case ValueKind::Decimal:
            collation = SqlFunctions::kDecimalCollation;
            break;
        case ValueKind::Integer:
        case ValueKind::Real:
        case ValueKind::Date:
        case ValueKind::Binary:
            break;
        case ValueKind::Object:
        case ValueKind::Other:
            return std::nullopt;
        }
        return collation ? value.sql + QLatin1String(" COLLATE ") + QLatin1String(collation) : value.sql;
    }

    // A sort descriptor's value in SQL and how it orders (" COLLATE ... ASC").
    struct SortTerm
    {
        QString value;
        QString order;
    };
    std::optional<SortTerm> sortTerm(const SortDescriptor &descriptor, QStringList *known)
    {
        std::optional<Path> path = resolve(root, descriptor.keyPath());
        if (!path)
            path = computedKeyOrder(descriptor.keyPath(), known);
        if (!path || path->kind != Path::Scalar || !path->value.orderable)
            return std::nullopt;
        const std::optional<QString> term = orderedTerm(path->value, descriptor.comparison());
        if (!term)
            return std::nullopt;
        return SortTerm { path->value.sql, term->mid(path->value.sql.size())
                              + (descriptor.ascending() ? QLatin1String(" ASC") : QLatin1String(" DESC")) };
    }

    // Where a limited request's first sort descriptor reads a text attribute of a to-one destination that
    // keeps an index in that order (ordered by the collation the order term names), and every fetched
    // table keeps an index of its rows without a destination: how to read the rows from the destination
    // first. Nothing otherwise.
    std::optional<QueryPlan::ThroughDestination> throughDestination(const SortDescriptor &first) const
    {
        const QStringList names = first.keyPath().split(QLatin1Char('.'));
        if (names.size() != 2)
            return std::nullopt;
        const RelationshipDescription *relationship = entity.relationship(names.front());
        const QString alias = root.joinAliases.value(names.front() + QLatin1Char('.'));
        if (!relationship || relationship->toMany || alias.isEmpty()
            || relationship->destination->concreteEntities().size() != 1)
            return std::nullopt;
        const EntityDescription &destination = *relationship->destination->concreteEntities().front();
        const AttributeDescription *attribute = destination.attribute(names.back());
        if (!attribute || kindOf(attribute->type) != ValueKind::Text)
            return std::nullopt;
        const auto ordered = [&](const CompoundIndex &index) {
            return !index.isPartial() && index.columns.first() == names.back()
                && index.comparisons.first() == first.comparison()
                && (first.comparison() != SortDescriptor::Comparison::Compare
                    || index.orderedAsCompared.contains(names.back()));
        };
        const auto ofRowsWithout = [&](const CompoundIndex &index) {
            return index.whereNil == QStringList { relationship->name } && index.whereNotNil.isEmpty();
        };
        if (std::none_of(destination.compoundIndexes().begin(), destination.compoundIndexes().end(), ordered))
            return std::nullopt;
        for (const EntityDescription *concrete : root.concretes) {
            if (std::none_of(concrete->compoundIndexes().begin(), concrete->compoundIndexes().end(), ofRowsWithout))
                return std::nullopt;
        }
        QueryPlan::ThroughDestination through;
        through.table = quotedSqlName(destination.name()) + QLatin1String(" AS ") + alias;
        through.alias = alias;
        through.key = column(root.alias, relationship->name);
        const QString joined = QStringLiteral(" AS %1 ON ").arg(alias);
        for (const QString &join : root.joins) {
            if (!join.contains(joined))
                through.otherJoins += QLatin1Char(' ') + join;
        }
        return through;
    }
};

QueryPlanner::QueryPlanner(const EntityDescription &entity, std::vector<const EntityDescription *> concretes,
                           Classes classes)
    : d(std::make_unique<Private>(entity, std::move(concretes), std::move(classes)))
{ }

QueryPlanner::~QueryPlanner() = default;

QueryPlan QueryPlanner::plan(const FetchRequest &request)
{
    QueryPlan plan;
    plan.where = QStringLiteral("1");
    if (request.predicate) {
        // The parts of a top-level AND that SQL settles are not evaluated again in memory.
        QList<PredicatePtr> terms;
        collectAndTerms(request.predicate, &terms);
        // A request's only condition decides which rows are read at all. With others beside it, one of
        // them may name few rows (a client's documents), and a limited list reads its first rows in order
        // and stops: there each row is tested instead.
        d->driving = terms.size() == 1 && request.fetchLimit <= 0;
        if (terms.size() > 1 || terms.front() != request.predicate) {
            QStringList parts;
            QList<PredicatePtr> open;
            QString sure;
            for (const PredicatePtr &part : std::as_const(terms)) {
                const Condition condition = d->compiledPart(part);
                if (condition.fit != Fit::None)
                    parts << condition.sql;
                if (condition.fit != Fit::Exact) {
                    open.append(part);
                    sure = condition.sure;
                }
            }
            if (!parts.isEmpty())
                plan.where = QLatin1Char('(') + balancedJoin(parts, 0, parts.size(), QLatin1String(" AND ")) + QLatin1Char(')');
            if (!open.isEmpty())
                plan.residual = open.size() == 1 ? open.front() : CompoundPredicate::andPredicate(open);
            if (open.size() == 1)
                plan.sure = sure;
        } else {
            const Condition condition = d->compiledPart(request.predicate);
            if (condition.fit != Fit::None)
                plan.where = condition.sql;
            if (condition.fit != Fit::Exact) {
                plan.residual = request.predicate;
                plan.sure = condition.sure;
            }
        }
        d->driving = false;
    }
    if (plan.where != QLatin1String("1") && !d->prepares(plan.where, plan.sure)) {
        // Parts SQLite takes one by one may together be too deep for it (an AND of many adds a level
        // for each doubling): then memory judges the whole predicate.
        plan.where = QStringLiteral("1");
        plan.residual = request.predicate;
        plan.sure.clear();
    }
    QStringList order;
    QStringList known;
    QStringList values;
    QStringList orders;
    for (const SortDescriptor &descriptor : request.sortDescriptors) {
        const std::optional<Private::SortTerm> term = d->sortTerm(descriptor, &known);
        if (!term) {
            plan.sortedInSql = false;
            order.clear();
            known.clear();
            break;
        }
        order << term->value + term->order;
        values << term->value;
        orders << term->order;
    }
    if (!order.isEmpty())
        plan.orderBy = order.join(QLatin1String(", "));
    plan.orderKnown = known.join(QLatin1String(" AND "));
    if (!plan.orderBy.isEmpty()
        && !d->prepares(plan.orderKnown.isEmpty() ? plan.where : plan.where + QStringLiteral(" AND ") + plan.orderKnown,
                        plan.sure, plan.orderBy)) {
        plan.sortedInSql = false;
        plan.orderBy.clear();
        plan.orderKnown.clear();
    }
    plan.joins = d->root.joins.join(QLatin1Char(' '));
    if (request.fetchLimit > 0 && !plan.orderBy.isEmpty() && plan.orderKnown.isEmpty()) {
        plan.throughDestination = d->throughDestination(request.sortDescriptors.front());
        if (plan.throughDestination) {
            plan.throughDestination->values = values;
            plan.throughDestination->orders = orders;
        }
    }
    plan.parameters = d->parameters;
    plan.readPaths = d->readPaths;
    return plan;
}

std::optional<QueryPlan::Aggregate> QueryPlanner::planAggregate(QueryPlan &plan, const QString &function,
                                                               const QString &keyPath)
{
    const std::optional<Path> path = d->resolve(d->root, keyPath);
    if (!path || path->kind != Path::Scalar || !path->value.attribute)
        return std::nullopt;
    const Column &value = path->value;
    QueryPlan::Aggregate aggregate;
    aggregate.attribute = value.attribute;
    aggregate.term = value.sql;
    aggregate.count = QStringLiteral("count(%1)").arg(value.sql);
    const bool summable = value.kind == ValueKind::Integer || value.kind == ValueKind::Decimal;
    if (function.isEmpty()) {
        // A grouping term: the stored value as it is, which SQL finds equal exactly where memory does
        // (not so decimal texts such as "1.0" and "1.00", nor doubles).
        if (value.kind == ValueKind::Other || value.kind == ValueKind::Real || value.kind == ValueKind::Decimal)
            return std::nullopt;
        aggregate.value = value.sql;
    } else if (function == QLatin1String("@sum") || function == QLatin1String("@avg")) {
        if (!summable)
            return std::nullopt;
        aggregate.value = QStringLiteral("ambrel_sum(%1)").arg(value.sql);
    } else if (function == QLatin1String("@min") || function == QLatin1String("@max")) {
        const std::optional<QString> term = Private::orderedTerm(value, SortDescriptor::Comparison::Compare);
        if (!term)
            return std::nullopt;
        aggregate.value = (function == QLatin1String("@min") ? QStringLiteral("min(%1)") : QStringLiteral("max(%1)")).arg(*term);
    } else {
        return std::nullopt;
    }
    plan.joins = d->root.joins.join(QLatin1Char(' '));
    plan.parameters = d->parameters;
    plan.readPaths = d->readPaths;
    return aggregate;
}
