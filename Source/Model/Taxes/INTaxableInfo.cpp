/*
 * Holds the tax breakdown of one amount under one rule and answers it through string keys. The
 * constructor does all the arithmetic once, without rounding, and fills net, gross, total and the
 * per-tax amounts. The name and per-tax accessors read the rule and its tax group at each call,
 * falling back to empty values when there is no rule. valueForKey maps the key names of
 * attributeKeys, plus "taxRule", onto these accessors.
 */
#include "Model/Taxes/INTaxableInfo.h"

#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"

INTaxableInfo::INTaxableInfo(const MOTaxRule *rule, const Decimal &amount, Amount kind)
    : m_rule(rule)
{
    const INTaxCalculator::Terms terms = INTaxCalculator::extractModes(rule);
    if (kind == Amount::IncludesTax) {
        const std::optional<Decimal> net = INTaxCalculator::netForGross(amount, terms);
        // Gross is split by recovering the net and recomputing the taxes on it. Example: 115.5
        // under the terms 10% and 5% on net plus tax 1 gives taxes 10 and 5.5.
        m_totalTax = INTaxCalculator::taxForNet(net, terms, std::nullopt, &m_taxes).value_or(Decimal());
        // The net is taken as gross minus the total tax rather than the divided value, so net plus
        // total tax equals the given amount exactly.
        m_net = amount - m_totalTax;
        m_gross = amount;
    } else {
        m_totalTax = INTaxCalculator::taxForNet(amount, terms, std::nullopt, &m_taxes).value_or(Decimal());
        m_gross = amount + m_totalTax;
        m_net = amount;
    }
}

std::optional<Decimal> INTaxableInfo::tax(int number) const
{
    // Tax numbers are one-based; anything outside 1 to 3 gives no amount.
    if (number < 1 || number > INTaxCalculator::kTaxCount)
        return std::nullopt;
    return m_taxes[std::size_t(number - 1)];
}

QString INTaxableInfo::name() const
{
    // No rule, or a rule without a tax group, gives an empty name.
    const MOTaxGroup *group = m_rule ? m_rule->taxGroup() : nullptr;
    return group ? group->name() : QString();
}

QString INTaxableInfo::shortName() const
{
    const MOTaxGroup *group = m_rule ? m_rule->taxGroup() : nullptr;
    return group ? group->shortName() : QString();
}

int INTaxableInfo::taxMode(int number) const
{
    // Without a rule each tax reports the not-used mode.
    return m_rule ? m_rule->taxMode(number) : INTaxCalculator::kNotUsed;
}

QString INTaxableInfo::taxName(int number) const
{
    return m_rule ? m_rule->taxName(number) : QString();
}

const QStringList &INTaxableInfo::attributeKeys()
{
    // The list holds fourteen keys; "taxRule" is answered by valueForKey but is not among them.
    static const QStringList keys {
        QStringLiteral("name"),     QStringLiteral("shortName"), QStringLiteral("tax1"),     QStringLiteral("tax2"),
        QStringLiteral("tax3"),     QStringLiteral("tax1Mode"),  QStringLiteral("tax2Mode"), QStringLiteral("tax3Mode"),
        QStringLiteral("tax1Name"), QStringLiteral("tax2Name"),  QStringLiteral("tax3Name"), QStringLiteral("net"),
        QStringLiteral("gross"),    QStringLiteral("totalTax"),
    };
    return keys;
}

QVariant INTaxableInfo::valueForKey(const QString &key) const
{
    using INComputedValue::toVariant;
    if (key == QLatin1String("net"))
        return toVariant(m_net);
    if (key == QLatin1String("gross"))
        return toVariant(m_gross);
    if (key == QLatin1String("totalTax"))
        return toVariant(m_totalTax);
    if (key == QLatin1String("name"))
        return toVariant(name());
    if (key == QLatin1String("shortName"))
        return toVariant(shortName());
    if (key == QLatin1String("taxRule"))
        return toVariant(const_cast<MOTaxRule *>(m_rule));
    // "tax1" … "tax3", "tax1Mode" …, "tax1Name" …
    if (key.size() >= 4 && key.startsWith(QLatin1String("tax")) && key[3] >= QLatin1Char('1')
        && key[3] <= QLatin1Char('3')) {
        // The range check on the fourth character keeps this digit between 1 and 3. Example:
        // "tax2Mode" gives number 2 and rest "Mode".
        const int number = key[3].digitValue();
        const QStringView rest = QStringView(key).mid(4);
        if (rest.isEmpty())
            return toVariant(tax(number));
        if (rest == QLatin1String("Mode"))
            return toVariant(taxMode(number));
        if (rest == QLatin1String("Name"))
            return toVariant(taxName(number));
    }
    // Keys not matched above, such as "tax4" or "tax1Rate", end here.
    return valueForUndefinedKey(key);
}
