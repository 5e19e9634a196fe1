// How a catalogue item's net price turns into a gross price and back: the tax rule of the item's tax
// group for a client group, and the stacked taxes of that rule. Free functions; used on the context
// thread of the objects they read.
//
// TODO: let INTaxCalculator (the document rules' tax arithmetic) compute taxForNet and netForGross once
// both live in one tree; the two must answer alike, and these functions follow the same algorithm.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <optional>

class MOClientGroup;
class MOTaxGroup;
class MOTaxRule;

namespace ItemPricing {

// The first of the tax group's rules for the client group; null when either is missing or has none.
MOTaxRule *taxRule(const MOTaxGroup *taxGroup, const MOClientGroup *clientGroup);

// The rule's taxes of the net amount, each rounded to `unit` (none: unrounded) before it joins the base
// of later taxes, summed. The taxes used are a prefix of the three: the first that is unused (mode -1, no
// rate, or a mode outside 0 … its own position - 1) ends the list. No rule: 0.
Decimal taxForNet(const Decimal &net, const MOTaxRule *rule, const std::optional<Decimal> &unit);

// The net amount whose unrounded taxes under the rule add up to the gross amount. No rule: the gross.
Decimal netForGross(const Decimal &gross, const MOTaxRule *rule);

} // namespace ItemPricing
