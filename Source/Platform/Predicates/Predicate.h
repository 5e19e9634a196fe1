// A parsed filter in the predicate format language ("client.name BEGINSWITH[c] %@ AND gross > 100"),
// evaluated in memory against anything that answers key-value coding. Immutable once built, so it is
// shared freely and safe to evaluate from any thread whose objects it reads.
//
// The concrete kinds are ComparisonPredicate, CompoundPredicate and BooleanPredicate; the format language
// itself is described in README.md next to this file.
#pragma once

#include "Platform/Archive/Archivable.h"
#include "Platform/Core/Error.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class ArchiveClassRegistry;
class ComparisonPredicate;
class KeyValueCoding;
class Predicate;
using PredicatePtr = std::shared_ptr<const Predicate>;

class Predicate : public Archivable
{
public:
    virtual ~Predicate() = default;

    // Parses `format`, substituting %@ %K %d %i %f %s from `arguments` in order. A malformed format
    // gives null and fills *error with where and why.
    static PredicatePtr parse(const QString &format, const QVariantList &arguments = {}, Error *error = nullptr);
    static PredicatePtr truePredicate();
    static PredicatePtr falsePredicate();

    // Evaluates against `object` (a KeyValueCoding object, a QVariantMap record, or any value);
    // $NAME variables are looked up in `variables`. Unknown keys evaluate as null; never throws.
    virtual bool evaluate(const QVariant &object, const QVariantMap &variables = {}) const = 0;
    bool evaluate(const KeyValueCoding *object, const QVariantMap &variables = {}) const;

    // The predicate printed back in the format language; parsing it gives an equal predicate.
    virtual QString predicateFormat() const = 0;

    // Structural equality: same kinds, operators, options and expressions. A one-element AND or OR equals
    // its only subpredicate, an empty AND equals TRUEPREDICATE and an empty OR FALSEPREDICATE, as their
    // printed forms are the same.
    bool operator==(const Predicate &other) const;

    // A copy in which every comparison is replaced by what `change` answers for it; compounds keep their
    // type and order and leave out subpredicates for which the change gives null. Used to rewrite stored
    // filters when the model changes.
    using ComparisonChange = std::function<PredicatePtr(const std::shared_ptr<const ComparisonPredicate> &)>;
    virtual PredicatePtr predicateByChangingComparisons(const ComparisonChange &change) const = 0;

    // Keyed archives (the class names and keys are listed in Predicate.cpp). Archiving fails for a
    // predicate holding an object constant, which has no stored form.
    QByteArray archivedData(Error *error = nullptr) const;
    static PredicatePtr fromArchivedData(const QByteArray &data, Error *error = nullptr);
    // Registers the predicate and expression classes; fromArchivedData does it itself, other readers of
    // archives that contain predicates call it before decoding.
    static void registerArchiveClasses(ArchiveClassRegistry &registry);

    // What a predicate reduces to for equality: the predicate itself, or the only subpredicate of a
    // one-element compound; *constant is set for predicates that answer the same for every object.
    virtual const Predicate &reduced(std::optional<bool> *constant) const;

protected:
    Predicate() = default;
    // Equality of two predicates already reduced as operator== describes.
    virtual bool isEqualTo(const Predicate &other) const = 0;
};

// Equality through pointers, null equal to null.
bool isEqual(const PredicatePtr &a, const PredicatePtr &b);
