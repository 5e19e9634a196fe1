// Net, gross and the single taxes of one amount under one tax rule, for layouts and scripts (one per tax
// group of a document). A plain value made per use; it reads its rule when made and when asked for the
// rule's names and modes, so it is used on the rule's context's thread.
#pragma once

#include "Model/Taxes/INTaxCalculator.h"
#include "Platform/KeyValue/KeyValueCoding.h"

#include <QStringList>

class MOTaxRule;

class INTaxableInfo : public KeyValueCoding
{
public:
    enum class Amount { ExcludesTax, IncludesTax };

    // No rounding takes place here: documents round where they sum their groups.
    INTaxableInfo(const MOTaxRule *rule, const Decimal &amount, Amount kind);

    const MOTaxRule *taxRule() const { return m_rule; }
    const Decimal &net() const { return m_net; }
    const Decimal &gross() const { return m_gross; }
    const Decimal &totalTax() const { return m_totalTax; }
    // Tax 1 to 3; empty for an unused tax.
    std::optional<Decimal> tax(int number) const;

    // The rule's tax group's name and short name, and the rule's modes and names.
    QString name() const;
    QString shortName() const;
    int taxMode(int number) const;
    QString taxName(int number) const;

    // The keys offered to scripts, in their order: name, shortName, tax1 … tax3, tax1Mode … tax3Mode,
    // tax1Name … tax3Name, net, gross, totalTax.
    static const QStringList &attributeKeys();

    // Those keys and "taxRule".
    QVariant valueForKey(const QString &key) const override;

private:
    const MOTaxRule *m_rule;
    Decimal m_net;
    Decimal m_gross;
    Decimal m_totalTax;
    INTaxCalculator::Taxes m_taxes;
};
