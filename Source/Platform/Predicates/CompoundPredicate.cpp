/*
 * Builds, evaluates, prints, compares, rewrites and archives AND, OR and NOT combinations of other
 * predicates, keeping the subpredicates in the order given. Evaluation walks the children left to
 * right and stops as soon as the result is known. predicateFormat and reduced work together:
 * reduced collapses an empty AND or OR to a constant and a one-child AND or OR to that child, and
 * the printer uses it to decide which children need parentheses. Archiving stores a type name and
 * the child list; decode reads both back and rejects an unknown type or a NOT without exactly one
 * child.
 */
#include "Platform/Predicates/CompoundPredicate.h"

#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/Core/Assert.h"

CompoundPredicate::CompoundPredicate(Type type, QList<PredicatePtr> subpredicates)
    : m_type(type)
    , m_subpredicates(std::move(subpredicates))
{
    // evaluate and predicateFormat call constFirst on a NOT without checking, so this is the only
    // guard that one child is there.
    AMBREL_ASSERT(type != Type::Not || m_subpredicates.size() == 1, "NOT takes exactly one subpredicate");
    for (const PredicatePtr &subpredicate : std::as_const(m_subpredicates))
        AMBREL_ASSERT(subpredicate, "a compound predicate of a null predicate");
}

PredicatePtr CompoundPredicate::andPredicate(QList<PredicatePtr> subpredicates)
{
    return std::make_shared<CompoundPredicate>(Type::And, std::move(subpredicates));
}

PredicatePtr CompoundPredicate::orPredicate(QList<PredicatePtr> subpredicates)
{
    return std::make_shared<CompoundPredicate>(Type::Or, std::move(subpredicates));
}

PredicatePtr CompoundPredicate::notPredicate(PredicatePtr subpredicate)
{
    return std::make_shared<CompoundPredicate>(Type::Not, QList<PredicatePtr> { std::move(subpredicate) });
}

bool CompoundPredicate::evaluate(const QVariant &object, const QVariantMap &variables) const
{
    switch (m_type) {
    case Type::Not:
        return !m_subpredicates.constFirst()->evaluate(object, variables);
    case Type::And:
        // Stops at the first false child, so later children are never evaluated; an AND of none
        // falls through to true.
        for (const PredicatePtr &subpredicate : m_subpredicates) {
            if (!subpredicate->evaluate(object, variables))
                return false;
        }
        return true;
    case Type::Or:
        // Stops at the first true child; an OR of none falls through to false.
        for (const PredicatePtr &subpredicate : m_subpredicates) {
            if (subpredicate->evaluate(object, variables))
                return true;
        }
        return false;
    }
    // Reached only if m_type holds a value outside the enum.
    return false;
}

QString CompoundPredicate::predicateFormat() const
{
    // Nested ANDs and ORs are parenthesised, so the text parses back to the same tree whatever the
    // precedence; NOT binds tightest and needs none.
    const auto written = [](const PredicatePtr &subpredicate) {
        const QString text = subpredicate->predicateFormat();
        std::optional<bool> constant;
        // reduced looks through one-child wrappers. Example: a child that is an AND holding only
        // "x OR y" prints as "x OR y", and reduced returns that OR, which has two children, so it
        // is written "(x OR y)". The constant is not read here.
        const auto *compound = dynamic_cast<const CompoundPredicate *>(&subpredicate->reduced(&constant));
        if (compound && compound->type() != Type::Not && compound->subpredicates().size() > 1)
            return QLatin1Char('(') + text + QLatin1Char(')');
        return text;
    };
    if (m_type == Type::Not)
        return QStringLiteral("NOT ") + written(m_subpredicates.constFirst());
    if (m_subpredicates.isEmpty())
        return m_type == Type::And ? QStringLiteral("TRUEPREDICATE") : QStringLiteral("FALSEPREDICATE");
    if (m_subpredicates.size() == 1)
        return m_subpredicates.constFirst()->predicateFormat(); // no infix form; it says the same
    QStringList parts;
    for (const PredicatePtr &subpredicate : m_subpredicates)
        parts.append(written(subpredicate));
    return parts.join(m_type == Type::And ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
}

bool CompoundPredicate::isEqualTo(const Predicate &other) const
{
    const auto *compound = dynamic_cast<const CompoundPredicate *>(&other);
    // Type, count and order must all match, so "a AND b" is not equal to "b AND a".
    if (!compound || m_type != compound->m_type || m_subpredicates.size() != compound->m_subpredicates.size())
        return false;
    for (qsizetype i = 0; i < m_subpredicates.size(); ++i) {
        if (!(*m_subpredicates.at(i) == *compound->m_subpredicates.at(i)))
            return false;
    }
    return true;
}

// An AND or OR of none sets *constant (true for AND, false for OR) and returns itself, so constant
// must not be null then. One with a single child returns that child's reduction, recursively. A
// NOT, or two or more children, returns itself and leaves *constant untouched.
const Predicate &CompoundPredicate::reduced(std::optional<bool> *constant) const
{
    if (m_type != Type::Not && m_subpredicates.isEmpty())
        *constant = m_type == Type::And;
    else if (m_type != Type::Not && m_subpredicates.size() == 1)
        return m_subpredicates.constFirst()->reduced(constant);
    return *this;
}

// Children whose rewrite is null are dropped: AND(a, b) with b dropped becomes AND(a). A NOT that
// loses its child returns null so its own parent drops it in turn; an AND or OR that loses every
// child becomes an empty one, which is true or false.
PredicatePtr CompoundPredicate::predicateByChangingComparisons(const ComparisonChange &change) const
{
    QList<PredicatePtr> changed;
    for (const PredicatePtr &subpredicate : m_subpredicates) {
        if (PredicatePtr rewritten = subpredicate->predicateByChangingComparisons(change))
            changed.append(std::move(rewritten));
    }
    if (m_type == Type::Not && changed.isEmpty())
        return nullptr;
    return std::make_shared<CompoundPredicate>(m_type, std::move(changed));
}

namespace {

// These names are what archives store and what decode matches against, so changing one makes older
// archives unreadable.
const char *typeName(CompoundPredicate::Type type)
{
    switch (type) {
    case CompoundPredicate::Type::Not:
        return "NOT";
    case CompoundPredicate::Type::And:
        return "AND";
    case CompoundPredicate::Type::Or:
        return "OR";
    }
    return "";
}

} // namespace

QString CompoundPredicate::archiveClassName() const
{
    return QStringLiteral("CompoundPredicate");
}

void CompoundPredicate::encodeWithCoder(KeyedArchiver &archiver) const
{
    archiver.encodeString(QLatin1String(typeName(m_type)), QStringLiteral("type"));
    QVariantList subpredicates;
    subpredicates.reserve(m_subpredicates.size());
    // The archiver only reads the objects it is given.
    for (const PredicatePtr &subpredicate : m_subpredicates)
        subpredicates.append(QVariant::fromValue(ArchivablePtr(std::const_pointer_cast<Predicate>(subpredicate))));
    // The children go in as one list under "subpredicates", in evaluation order.
    archiver.encodeObject(QVariant(subpredicates), QStringLiteral("subpredicates"));
}

std::shared_ptr<CompoundPredicate> CompoundPredicate::decode(KeyedUnarchiver &unarchiver)
{
    const QString name = unarchiver.decodeString(QStringLiteral("type"));
    const QList<std::shared_ptr<Predicate>> decoded
        = unarchiver.decodeArrayOfObjects<Predicate>(QStringLiteral("subpredicates"));
    // Any read error stops here, before the type name or the count is checked.
    if (unarchiver.hasError())
        return nullptr;
    std::optional<Type> type;
    for (const Type candidate : { Type::Not, Type::And, Type::Or }) {
        if (name == QLatin1String(typeName(candidate)))
            type = candidate;
    }
    QList<PredicatePtr> subpredicates(decoded.cbegin(), decoded.cend());
    // AND and OR accept any number of children, including none.
    if (!type || (*type == Type::Not && subpredicates.size() != 1)) {
        unarchiver.failWithError(QStringLiteral("a stored compound filter is incomplete or unknown."));
        return nullptr;
    }
    return std::make_shared<CompoundPredicate>(*type, std::move(subpredicates));
}
