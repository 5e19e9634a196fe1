#include "Platform/Predicates/Predicate.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/Predicates/BooleanPredicate.h"
#include "Platform/Predicates/PredicateParser.h"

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
