/*
 * Turns a tax rule into stacked tax amounts. usedTaxes reads the rule's three mode and rate slots
 * into a prefix of taxes, where a tax's mode is how many earlier taxes join the net in its base.
 * taxForNet adds rounded amounts in that order; netForGross builds the unrounded gross-per-net
 * factor from the same list and divides by it.
 */
#include "Model/Catalogue/ItemPricing.h"

#include "Additions/DecimalAdditions.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"

#include <array>

namespace ItemPricing {
namespace {

constexpr int kTaxCount = 3;

struct Tax
{
    // How many of the preceding taxes are added to the net to form this tax's base; -1 marks the
    // slot unused.
    int mode = -1;
    Decimal factor; // rate ÷ 100
};

// The used taxes of the rule, in order.
QList<Tax> usedTaxes(const MOTaxRule &rule)
{
    const std::array<int, kTaxCount> modes { rule.tax1Mode(), rule.tax2Mode(), rule.tax3Mode() };
    const std::array<std::optional<Decimal>, kTaxCount> rates { rule.tax1Rate(), rule.tax2Rate(), rule.tax3Rate() };
    QList<Tax> taxes;
    for (int i = 0; i < kTaxCount; ++i) {
        // A tax can only build on the taxes before it; anything else would read a slot not yet computed.
        if (modes[i] < 0 || modes[i] > i || !rates[i])
            break;
        taxes.append(Tax { modes[i], *rates[i] / Decimal(100) });
    }
    return taxes;
}

} // namespace

MOTaxRule *taxRule(const MOTaxGroup *taxGroup, const MOClientGroup *clientGroup)
{
    if (!taxGroup || !clientGroup)
        return nullptr;
    // The group's rules are searched in their order and the first one for the client group wins.
    for (MOTaxRule *rule : taxGroup->taxRules()) {
        if (rule->clientGroup() == clientGroup)
            return rule;
    }
    return nullptr;
}

Decimal taxForNet(const Decimal &net, const MOTaxRule *rule, const std::optional<Decimal> &unit)
{
    if (!rule)
        return Decimal();
    QList<Decimal> taxes;
    Decimal total;
    for (const Tax &tax : usedTaxes(*rule)) {
        Decimal base = net;
        // Example: net 100, tax 1 mode 0 at 10% gives 10; tax 2 mode 1 at 5% taxes 110 and gives
        // 5.5, so the total is 15.5 unrounded.
        for (int j = 0; j < tax.mode; ++j)
            base += taxes[j];
        const Decimal amount = DecimalAdditions::decimalNumberByRounding(base * tax.factor, unit);
        taxes.append(amount);
        total += amount;
    }
    return total;
}

Decimal netForGross(const Decimal &gross, const MOTaxRule *rule)
{
    if (!rule)
        return gross;
    QList<Decimal> factors { Decimal::one() };
    for (const Tax &tax : usedTaxes(*rule))
        factors.append(factors.last() + factors[tax.mode] * tax.factor);
    return gross / factors.last();
}

} // namespace ItemPricing
