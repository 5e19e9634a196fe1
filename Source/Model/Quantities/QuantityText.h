// Quantities as people type them and as units write them: decimal numbers in the user's notation, and
// times in decimal hours typed as "2:30", "2h30", "2h30m", "2h" or "30m". Free functions; the number
// notation is the current locale's at the time of the call. Main thread (units share one formatter).
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"

#include <QString>

#include <optional>

class DecimalFormatter;

namespace QuantityText {

// Reads a typed quantity:
//   "2,5" / "2.5"        a number in the current locale's notation
//   "2:30", "2h30", "2h30m", "2:30h"   hours and minutes: 2.5
//   "2h"                 hours: 2
//   "30m"                minutes: 0.5
// A leading sign applies to the whole time ("-1:30" is -1.5). Empty text reads as no quantity. Text that
// is none of these fills *error, leaves *quantity alone and answers false.
bool parse(const QString &text, std::optional<Decimal> *quantity, Error *error = nullptr);

struct HoursAndMinutes
{
    QString hours; // "-0" for a negative quantity under an hour, so that the sign is not lost
    QString minutes; // always two digits, without sign
};
// Decimal hours as whole hours and minutes, rounded to the nearest minute (1:20 is kept as 1.333… and
// must not come back as 1:19); the sign is written once, on the hours.
HoursAndMinutes hoursAndMinutes(const Decimal &quantity);

// The shared decimal formatter for quantities (up to 7 fraction digits) in the current locale, made
// again when the locale changed since the last call.
const DecimalFormatter &sharedNumberFormatter();

} // namespace QuantityText
