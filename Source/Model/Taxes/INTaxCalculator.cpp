/*
 * Computes stacked taxes on a net amount and recovers the net amount from a gross one.
 * extractModes turns a rule into Terms, and usedTaxCount cuts those terms to the usable prefix.
 * taxForNet then walks that prefix forward, and netForGross divides by the compounded factor of
 * the same prefix. The overloads taking a rule only call extractModes first.
 */
#include "Model/Taxes/INTaxCalculator.h"

#include "Additions/DecimalAdditions.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/ModelLog.h"

namespace {

const Decimal kPercentBase(100);

} // namespace

int INTaxCalculator::usedTaxCount(const Terms &terms)
{
    int used = 0;
    // Example: modes {0, 1, -1} with rates for the first two gives 2; modes {0, 2, …} stops at 1,
    // because 2 is out of range for the second tax.
    while (used < kTaxCount && isModeInRange(used, terms.modes[std::size_t(used)]) && terms.rates[std::size_t(used)])
        ++used;
    return used;
}

INTaxCalculator::Terms INTaxCalculator::extractModes(const MOTaxRule *rule)
{
    Terms terms;
    if (!rule)
        return terms;
    for (int index = 0; index < kTaxCount; ++index) {
        int mode = rule->taxMode(index + 1);
        if (mode != kNotUsed && !isModeInRange(index, mode)) {
            // The flag lives on the rule object, so each rule warns once however often it is read.
            if (!rule->m_reportedModeOutOfRange) {
                rule->m_reportedModeOutOfRange = true;
                ModelLog::warning(QStringLiteral("Tax rule %1: tax %2 has the mode %3, which it may not have; the tax "
                                                 "is not used")
                                      .arg(rule->storedUniqueID())
                                      .arg(index + 1)
                                      .arg(mode));
            }
            mode = kNotUsed;
        }
        terms.modes[std::size_t(index)] = mode;
        // Rates of unused taxes stay empty, which is what ends the prefix in usedTaxCount.
        if (mode != kNotUsed)
            terms.rates[std::size_t(index)] = rule->taxRate(index + 1);
    }
    return terms;
}

std::optional<Decimal> INTaxCalculator::taxForNet(const std::optional<Decimal> &net, const Terms &terms,
                                                  const std::optional<Decimal> &rounding, Taxes *taxes)
{
    if (!net)
        return std::nullopt;
    Taxes computed;
    Decimal total;
    const int used = usedTaxCount(terms);
    for (int index = 0; index < used; ++index) {
        // The base is the net amount plus the taxes the mode names, all of them computed already.
        Decimal base = *net;
        // Every included tax exists already, since the mode is at most the index. Example: net
        // 100, tax 1 mode 0 at 10 gives 10, tax 2 mode 1 at 5 works on 110 and gives 5.5, total
        // 15.5.
        for (int included = 0; included < terms.modes[std::size_t(index)]; ++included)
            base += *computed[std::size_t(included)];
        // Each tax is rounded before it enters later bases, so later taxes build on rounded
        // amounts.
        const Decimal tax = DecimalAdditions::decimalNumberByRounding(
            base * (*terms.rates[std::size_t(index)] / kPercentBase), rounding);
        computed[std::size_t(index)] = tax;
        total += tax;
    }
    if (taxes)
        *taxes = computed;
    return total;
}

std::optional<Decimal> INTaxCalculator::taxForNet(const std::optional<Decimal> &net, const MOTaxRule *rule,
                                                  const std::optional<Decimal> &rounding, Taxes *taxes)
{
    return taxForNet(net, extractModes(rule), rounding, taxes);
}

std::optional<Decimal> INTaxCalculator::netForGross(const std::optional<Decimal> &gross, const Terms &terms)
{
    if (!gross)
        return std::nullopt;
    // factors[i] is what the net amount is multiplied by to give the net plus the first i taxes.
    std::array<Decimal, kTaxCount + 1> factors { Decimal::one(), {}, {}, {} };
    const int used = usedTaxCount(terms);
    for (int index = 0; index < used; ++index) {
        // Example for the terms above: factors 1, then 1 + 1 × 0.10 = 1.1, then 1.1 + 1.1 × 0.05 =
        // 1.155; a gross of 115.5 gives 100.
        factors[std::size_t(index) + 1] = factors[std::size_t(index)]
            + factors[std::size_t(terms.modes[std::size_t(index)])] * (*terms.rates[std::size_t(index)] / kPercentBase);
    }
    // With no used tax the factor is one and the net equals the gross.
    return *gross / factors[std::size_t(used)];
}

std::optional<Decimal> INTaxCalculator::netForGross(const std::optional<Decimal> &gross, const MOTaxRule *rule)
{
    return netForGross(gross, extractModes(rule));
}
