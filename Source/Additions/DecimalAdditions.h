// Decimal operations the business rules share: rounding amounts to a currency's rounding unit, the
// number of fraction digits a value shows, and decimal hours as hours and minutes. Pure; any thread.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QVariant>

#include <optional>

namespace DecimalAdditions {

// The value rounded to the nearest multiple of `unit`, halves away from zero. No unit, or a unit of
// zero, below zero or NaN, leaves the value as it is.
Decimal decimalNumberByRounding(const Decimal &value, const std::optional<Decimal> &unit);

// Digits after the point as the value is written in decimal style (at most 12, trailing zeros dropped):
// 12.50 → 1, 3 → 0.
int decimalScale(const Decimal &value);

Decimal negatedValue(const Decimal &value);

// The number a key-value value holds: a Decimal, an integer, a boolean, a real (through its shortest
// decimal form) or decimal text with "."; NaN for null and anything else.
Decimal decimalFromValue(const QVariant &value);
// The same with none where that gives NaN.
std::optional<Decimal> optionalDecimalFromValue(const QVariant &value);
// A decimal as a key-value value: null for none or NaN.
QVariant valueFromOptionalDecimal(const std::optional<Decimal> &value);

struct TimeComponents
{
    int hours = 0;
    int minutes = 0; // same sign as hours (both negative for a negative value)
    bool operator==(const TimeComponents &) const = default;
};
// Decimal hours as whole hours and minutes: value × 60 cut toward zero to whole minutes (limited to
// the 32-bit range), then split by 60. 1.5 → 1 h 30 min; 1.999 → 1 h 59 min.
TimeComponents timeComponents(const Decimal &value);

} // namespace DecimalAdditions
