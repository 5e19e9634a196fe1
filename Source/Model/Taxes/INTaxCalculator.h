// The tax arithmetic of the system: the up to three stacked taxes of a net amount, and the net amount
// inside a gross one, for the modes and rates of a tax rule. Stateless; the functions on plain terms
// are safe on any thread, those taking a rule read it on its context's thread.
//
// A tax's mode says what it is computed on: -1 not used, 0 the net amount, k (1 or 2) the net amount
// plus the first k taxes. The used taxes are a prefix: the first tax that is not used, or that has no
// rate, ends the list. A mode outside the range tax n allows (0 … n-1) counts as not used, so a
// damaged rule can never make a tax include itself or a tax after it.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <array>
#include <optional>

class MOTaxRule;

class INTaxCalculator
{
public:
    static constexpr int kTaxCount = 3;
    static constexpr int kNotUsed = -1;

    // One amount per tax; empty for a tax that is not used.
    using Taxes = std::array<std::optional<Decimal>, kTaxCount>;

    // The modes and rates of a rule, as the calculator reads them.
    struct Terms
    {
        std::array<int, kTaxCount> modes { kNotUsed, kNotUsed, kNotUsed };
        std::array<std::optional<Decimal>, kTaxCount> rates;
    };

    // Whether `mode` is a mode tax `index` (0-based) may have: 0 … index.
    static bool isModeInRange(int index, int mode) { return mode >= 0 && mode <= index; }
    // How many taxes the terms use: those before the first one not used or without a rate.
    static int usedTaxCount(const Terms &terms);

    // The terms of a rule: its modes, and the rate of each tax whose mode is not -1. A missing mode, and
    // a mode outside the allowed range (logged), read as not used. A null rule uses no tax.
    static Terms extractModes(const MOTaxRule *rule);

    // The taxes of `net`, each rounded to `rounding` (none: not rounded) before it joins the base of
    // later taxes and the total; writes each into *taxes when given and returns their sum. No net gives
    // none and leaves *taxes as it was.
    static std::optional<Decimal> taxForNet(const std::optional<Decimal> &net, const Terms &terms,
                                            const std::optional<Decimal> &rounding, Taxes *taxes = nullptr);
    static std::optional<Decimal> taxForNet(const std::optional<Decimal> &net, const MOTaxRule *rule,
                                            const std::optional<Decimal> &rounding, Taxes *taxes = nullptr);

    // The net amount whose unrounded taxes add up to `gross`, at full precision. No gross gives none.
    static std::optional<Decimal> netForGross(const std::optional<Decimal> &gross, const Terms &terms);
    static std::optional<Decimal> netForGross(const std::optional<Decimal> &gross, const MOTaxRule *rule);
};
