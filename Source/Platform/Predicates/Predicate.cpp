#include "Platform/Predicates/Predicate.h"

#include "Platform/Archive/ArchiveClassRegistry.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/Predicates/BooleanPredicate.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "Platform/Predicates/PredicateParser.h"

#include <mutex>

// Keyed archives of predicates (smart collections keep their filter this way). Class names and keys:
//
//   | class                 | key             | value                                                      |
//   |-----------------------|-----------------|------------------------------------------------------------|
//   | "ComparisonPredicate" | "left", "right" | Expression objects                                         |
//   |                       | "operator"      | string as written: "==" "!=" "<" "<=" ">" ">=" "MATCHES"  |
//   |                       |                 | "LIKE" "BEGINSWITH" "ENDSWITH" "IN" "CONTAINS" "BETWEEN"   |
//   |                       | "modifier"      | string "ANY" or "ALL"; absent for a direct comparison      |
//   |                       | "options"       | int32, 1 = [c], 2 = [d]; absent for none                   |
//   | "CompoundPredicate"   | "type"          | string "AND", "OR" or "NOT"                                |
//   |                       | "subpredicates" | array of predicate objects, in order (one for NOT)         |
//   | "BooleanPredicate"    | "value"         | bool: TRUEPREDICATE or FALSEPREDICATE                      |
//   | "Expression"          | "type"          | string "constant", "self", "variable", "keyPath",          |
//   |                       |                 | "function" or "aggregate"                                  |
//   |                       | "constant"      | the value of a constant: string, number, bool, data, date, |
//   |                       |                 | array; a Decimal as {"Decimal": "12.50"}, a record as      |
//   |                       |                 | {"Record": {...}}; absent for nil                          |
//   |                       | "name"          | the key path, variable name or function name               |
//   |                       | "operand"       | Expression: a function's operand, a key path's base        |
//   |                       | "arguments"     | array of Expressions: a function's arguments, an           |
//   |                       |                 | aggregate's elements                                       |
//
// Reading checks every kind and combination; anything else is an Error, never a half-built predicate.

PredicatePtr Predicate::parse(const QString &format, const QVariantList &arguments, Error *error)
{
    return PredicateParser(format, arguments).parse(error);
}

PredicatePtr Predicate::truePredicate()
{
    static const PredicatePtr predicate = std::make_shared<BooleanPredicate>(true);
    return predicate;
}

PredicatePtr Predicate::falsePredicate()
{
    static const PredicatePtr predicate = std::make_shared<BooleanPredicate>(false);
    return predicate;
}

bool Predicate::evaluate(const KeyValueCoding *object, const QVariantMap &variables) const
{
    // The object is only read; the variant convention carries a non-const pointer.
    return evaluate(KeyValue::fromObject(const_cast<KeyValueCoding *>(object)), variables);
}

QByteArray Predicate::archivedData(Error *error) const
{
    return KeyedArchiver::archivedData(*this, error);
}

PredicatePtr Predicate::fromArchivedData(const QByteArray &data, Error *error)
{
    static std::once_flag registered;
    std::call_once(registered, [] { registerArchiveClasses(ArchiveClassRegistry::shared()); });
    return KeyedUnarchiver::unarchivedObject<Predicate>(data, error);
}

void Predicate::registerArchiveClasses(ArchiveClassRegistry &registry)
{
    registry.registerClass(QStringLiteral("ComparisonPredicate"), [](KeyedUnarchiver &unarchiver) -> ArchivablePtr {
        return ComparisonPredicate::decode(unarchiver);
    });
    registry.registerClass(QStringLiteral("CompoundPredicate"), [](KeyedUnarchiver &unarchiver) -> ArchivablePtr {
        return CompoundPredicate::decode(unarchiver);
    });
    registry.registerClass(QStringLiteral("BooleanPredicate"), [](KeyedUnarchiver &unarchiver) -> ArchivablePtr {
        return BooleanPredicate::decode(unarchiver);
    });
    registry.registerClass(QStringLiteral("Expression"),
                           [](KeyedUnarchiver &unarchiver) -> ArchivablePtr { return Expression::decode(unarchiver); });
}

bool Predicate::operator==(const Predicate &other) const
{
    std::optional<bool> mine;
    std::optional<bool> theirs;
    const Predicate &a = reduced(&mine);
    const Predicate &b = other.reduced(&theirs);
    if (mine || theirs)
        return mine == theirs;
    return a.isEqualTo(b);
}

const Predicate &Predicate::reduced(std::optional<bool> *) const
{
    return *this;
}

bool isEqual(const PredicatePtr &a, const PredicatePtr &b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}
