/*
 * Stores up to three taxes per rule as numbered attributes (name, mode and rate), plus the tax
 * group and client group that form the rule's cell. The numbered accessors taxMode, taxRate and
 * taxName build their key from the number and reject numbers outside 1 to
 * INTaxCalculator::kTaxCount. The tax1Mode to tax3Mode getters go through taxMode, so a missing
 * mode reads as kNotUsed. enumerateTaxes and buttonTitle read the terms as
 * INTaxCalculator::extractModes gives them, not the raw attributes. computedKeys and
 * keyPathsOfTermsThrough list the stored keys each derived value depends on.
 */
#include "Model/Entities/MOTaxRule.h"

#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Taxes/INTaxCalculator.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

QString MOTaxRule::tax1Name() const
{
    return stringValue(QStringLiteral("tax1Name"));
}

void MOTaxRule::setTax1Name(const QString &value)
{
    setStringValue(value, QStringLiteral("tax1Name"));
}

QString MOTaxRule::tax2Name() const
{
    return stringValue(QStringLiteral("tax2Name"));
}

void MOTaxRule::setTax2Name(const QString &value)
{
    setStringValue(value, QStringLiteral("tax2Name"));
}

QString MOTaxRule::tax3Name() const
{
    return stringValue(QStringLiteral("tax3Name"));
}

void MOTaxRule::setTax3Name(const QString &value)
{
    setStringValue(value, QStringLiteral("tax3Name"));
}

int MOTaxRule::tax1Mode() const
{
    // Goes through taxMode, unlike the name and rate getters, so a rule stored without this mode
    // reads as INTaxCalculator::kNotUsed.
    return taxMode(1);
}

void MOTaxRule::setTax1Mode(int value)
{
    // Stores the value as given; no range check happens on writing.
    setIntValue(value, QStringLiteral("tax1Mode"));
}

int MOTaxRule::tax2Mode() const
{
    return taxMode(2);
}

void MOTaxRule::setTax2Mode(int value)
{
    setIntValue(value, QStringLiteral("tax2Mode"));
}

int MOTaxRule::tax3Mode() const
{
    return taxMode(3);
}

void MOTaxRule::setTax3Mode(int value)
{
    setIntValue(value, QStringLiteral("tax3Mode"));
}

std::optional<Decimal> MOTaxRule::tax1Rate() const
{
    return optionalDecimalValue(QStringLiteral("tax1Rate"));
}

void MOTaxRule::setTax1Rate(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("tax1Rate"));
}

std::optional<Decimal> MOTaxRule::tax2Rate() const
{
    return optionalDecimalValue(QStringLiteral("tax2Rate"));
}

void MOTaxRule::setTax2Rate(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("tax2Rate"));
}

std::optional<Decimal> MOTaxRule::tax3Rate() const
{
    return optionalDecimalValue(QStringLiteral("tax3Rate"));
}

void MOTaxRule::setTax3Rate(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("tax3Rate"));
}

MOTaxGroup *MOTaxRule::taxGroup() const
{
    return relatedObject<MOTaxGroup>(QStringLiteral("taxGroup"));
}

void MOTaxRule::setTaxGroup(MOTaxGroup *object)
{
    setRelatedObject(object, QStringLiteral("taxGroup"));
}

MOClientGroup *MOTaxRule::clientGroup() const
{
    return relatedObject<MOClientGroup>(QStringLiteral("clientGroup"));
}

void MOTaxRule::setClientGroup(MOClientGroup *object)
{
    setRelatedObject(object, QStringLiteral("clientGroup"));
}

MOTaxRule *MOTaxRule::insertTaxRule(ManagedObjectContext &context, MOTaxGroup *taxGroup, MOClientGroup *clientGroup)
{
    auto *rule = context.insertNewObject<MOTaxRule>(QString::fromLatin1(kEntityName));
    // If the insertion yields null, no relationships are set and null is returned.
    if (rule) {
        rule->setTaxGroup(taxGroup);
        rule->setClientGroup(clientGroup);
    }
    return rule;
}

int MOTaxRule::taxMode(int number) const
{
    // Example: taxMode(0), or taxMode(4) with three taxes, returns kNotUsed without reading any
    // attribute.
    if (number < 1 || number > INTaxCalculator::kTaxCount)
        return INTaxCalculator::kNotUsed;
    // The key is built from the number, so 2 reads "tax2Mode"; an absent value falls back to
    // kNotUsed.
    return optionalIntValue(QStringLiteral("tax%1Mode").arg(number)).value_or(INTaxCalculator::kNotUsed);
}

std::optional<Decimal> MOTaxRule::taxRate(int number) const
{
    if (number < 1 || number > INTaxCalculator::kTaxCount)
        return std::nullopt;
    return optionalDecimalValue(QStringLiteral("tax%1Rate").arg(number));
}

QString MOTaxRule::taxName(int number) const
{
    if (number < 1 || number > INTaxCalculator::kTaxCount)
        return {};
    return stringValue(QStringLiteral("tax%1Name").arg(number));
}

void MOTaxRule::enumerateTaxes(const std::function<void(int number, int mode, const std::optional<Decimal> &rate,
                                                        const QString &name)> &block) const
{
    // Reads the terms as the calculator extracts them, so the taxes passed to the block are those
    // the calculator applies, while the names come straight from the attributes.
    const INTaxCalculator::Terms terms = INTaxCalculator::extractModes(this);
    for (int index = 0; index < INTaxCalculator::kTaxCount; ++index) {
        // Stops at the first unused tax even if a later one has a mode. Example: modes 0, -1 and 1
        // call the block once, for tax 1.
        if (terms.modes[std::size_t(index)] == INTaxCalculator::kNotUsed)
            break;
        block(index + 1, terms.modes[std::size_t(index)], terms.rates[std::size_t(index)], taxName(index + 1));
    }
}

QString MOTaxRule::buttonTitle() const
{
    QString title;
    const INTaxCalculator::Terms terms = INTaxCalculator::extractModes(this);
    // usedTaxCount decides how many leading rates are joined. Example: two used taxes with rates
    // 10 and 5 give "10% + 5%".
    const int used = INTaxCalculator::usedTaxCount(terms);
    for (int index = 0; index < used; ++index) {
        if (index > 0)
            title += QStringLiteral(" + ");
        title += terms.rates[std::size_t(index)]->toString() + QLatin1Char('%');
    }
    // With no used tax, the loop adds nothing and the localized "Not Taxable" is returned instead.
    return used > 0 ? title : localizedAppString(QStringLiteral("Not Taxable"));
}

QStringList MOTaxRule::keyPathsOfTermsThrough(const QString &prefix)
{
    // The tax group comes first, then each number's mode and rate. Example: the prefix "rule"
    // gives rule.taxGroup, rule.tax1Mode, rule.tax1Rate, and so on up to kTaxCount.
    QStringList paths { prefix + QStringLiteral(".taxGroup") };
    for (int number = 1; number <= INTaxCalculator::kTaxCount; ++number) {
        paths << QStringLiteral("%1.tax%2Mode").arg(prefix).arg(number)
              << QStringLiteral("%1.tax%2Rate").arg(prefix).arg(number);
    }
    return paths;
}

const INComputedKeyTable *MOTaxRule::computedKeys() const
{
    // Built once on first use and shared by every rule; each entry names the stored keys whose
    // change invalidates that computed key.
    static const INComputedKeyTable table = [] {
        INComputedKeyTable keys;
        QStringList terms;
        for (int number = 1; number <= INTaxCalculator::kTaxCount; ++number)
            terms << QStringLiteral("tax%1Mode").arg(number) << QStringLiteral("tax%1Rate").arg(number);
        // Each isTaxable key depends only on its own mode. isInUse lists no dependencies because
        // it always returns false. buttonTitle depends on every mode and rate, since any of them
        // can change which rates it shows.
        keys.add(QStringLiteral("isTaxable1"), &MOTaxRule::isTaxable1, { QStringLiteral("tax1Mode") })
            .add(QStringLiteral("isTaxable2"), &MOTaxRule::isTaxable2, { QStringLiteral("tax2Mode") })
            .add(QStringLiteral("isTaxable3"), &MOTaxRule::isTaxable3, { QStringLiteral("tax3Mode") })
            .add(QStringLiteral("isInUse"), &MOTaxRule::isInUse)
            .add(QStringLiteral("buttonTitle"), &MOTaxRule::buttonTitle, terms);
        return keys;
    }();
    return &table;
}
