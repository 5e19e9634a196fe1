/*
 * Converts, rounds and splits `Decimal` values for the business rules. Variant input of any
 * supported type is turned into a `Decimal`, and NaN stands for "no number", which the optional
 * helpers map to and from nullopt. Scale is measured after limiting the fraction to twelve digits.
 * A decimal number of hours splits into whole hours and minutes.
 */
#include "Additions/DecimalAdditions.h"

#include <algorithm>
#include <limits>

namespace DecimalAdditions {

namespace {
constexpr int kMaxShownFractionDigits = 12;
}

Decimal decimalNumberByRounding(const Decimal &value, const std::optional<Decimal> &unit)
{
    // Without a unit the value comes back unrounded.
    if (!unit)
        return value;
    return value.roundedToUnit(*unit, Decimal::RoundingMode::Plain);
}

int decimalScale(const Decimal &value)
{
    // The value is first rounded half-to-even to at most twelve fraction digits, so the scale
    // reported never exceeds twelve.
    return value.rounded(kMaxShownFractionDigits, Decimal::RoundingMode::Bankers).scale();
}

Decimal negatedValue(const Decimal &value)
{
    return -value;
}

Decimal decimalFromValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        // Bool converts through `toLongLong`, giving 0 or 1.
        return Decimal(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromDouble(value.toDouble());
    case QMetaType::QString:
        return Decimal::fromString(value.toString());
    default:
        // Types not listed give NaN, which `optionalDecimalFromValue` turns into nullopt.
        return Decimal::notANumber();
    }
}

std::optional<Decimal> optionalDecimalFromValue(const QVariant &value)
{
    const Decimal decimal = decimalFromValue(value);
    return decimal.isNaN() ? std::nullopt : std::optional<Decimal>(decimal);
}

QVariant valueFromOptionalDecimal(const std::optional<Decimal> &value)
{
    return value && !value->isNaN() ? QVariant::fromValue(*value) : QVariant();
}

TimeComponents timeComponents(const Decimal &value)
{
    // Hours become minutes, limited to the 32-bit range. For example, 1.5 gives 90 minutes and
    // then {1, 30}.
    const qint64 minutes = std::clamp<qint64>((value * Decimal(60)).toInt64(), std::numeric_limits<qint32>::min(),
                                              std::numeric_limits<qint32>::max());
    // C++ division truncates towards zero, so -1.5 hours (-90 minutes) gives {-1, -30}: both parts
    // carry the sign.
    return {static_cast<int>(minutes / 60), static_cast<int>(minutes % 60)};
}

} // namespace DecimalAdditions
