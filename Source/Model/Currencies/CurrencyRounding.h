// Rounding units of currencies: the thirteen units a currency may round its amounts to, and the unit an
// ISO 4217 code calls for (from ICU's currency data). Pure; any thread.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QList>
#include <QString>

namespace CurrencyRounding {

// 1, 0.1, 0.01, … 0.000001, then 0.5, 0.05, … 0.000005, in that order.
const QList<Decimal> &supportedRoundingValues();

// The unit of the code's usual fraction digits (JPY 1, EUR 0.01, KWD 0.001); 0.01 for a code ICU does not
// know or whose digits no supported unit has.
Decimal roundingUnitForCode(const QString &isoCode);

} // namespace CurrencyRounding
