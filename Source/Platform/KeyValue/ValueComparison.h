// How two key-value values compare: numerically across integer, real, boolean and Decimal, strings by code
// point with optional case and diacritic folding, dates by instant, objects by identity. Shared by
// predicates, sort descriptors and the collection operators. Pure functions, safe on any thread.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace ValueComparison {

enum Option : int {
    NoOptions = 0,
    CaseInsensitive = 1,      // [c]
    DiacriticInsensitive = 2, // [d]
};

// Null: an invalid QVariant or a null pointer inside one.
bool isNil(const QVariant &value);
bool isString(const QVariant &value);
bool isDecimal(const QVariant &value);
bool isReal(const QVariant &value);

// The string with the options applied: diacritics stripped, then case folded. Never null: a null string
// folds to the empty one.
QString folded(const QString &text, int options);

// Equality as predicates use it: nil equals only nil, numbers numerically, strings with the options,
// objects by identity, lists and records element by element.
bool isEqual(const QVariant &a, const QVariant &b, int options = NoOptions);
// <0, 0, >0 for values of one kind (numbers, strings, dates, binary); nothing when they cannot be ordered
// (different kinds, nil, a real NaN).
std::optional<int> compare(const QVariant &a, const QVariant &b, int options = NoOptions);
// A total order for sorting: nil first, then numbers (NaN first among them), strings, dates, binary;
// values of any other kind sort last and equal.
int order(const QVariant &a, const QVariant &b, int options = NoOptions);

// Numeric views; callers check KeyValue::isNumber first.
Decimal toDecimal(const QVariant &number);

// LIKE: `*` any run, `?` one character, `\` escapes the next character. Linear in time per pattern
// position, so hostile patterns cannot make it explode.
bool matchesWildcard(QStringView text, QStringView pattern);

} // namespace ValueComparison
