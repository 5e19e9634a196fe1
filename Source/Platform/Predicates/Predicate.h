// A parsed filter in the predicate format language ("client.name BEGINSWITH[c] %@ AND gross > 100"),
// evaluated in memory against anything that answers key-value coding. Immutable once built, so it is
// shared freely and safe to evaluate from any thread whose objects it reads.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>
#include <QVariant>

#include <memory>

class KeyValueCoding;
class Predicate;
using PredicatePtr = std::shared_ptr<const Predicate>;

class Predicate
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
};
