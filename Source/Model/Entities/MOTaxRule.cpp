#include "Model/Entities/MOTaxRule.h"

#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOTaxGroup.h"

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
    return intValue(QStringLiteral("tax1Mode"));
}

void MOTaxRule::setTax1Mode(int value)
{
    setIntValue(value, QStringLiteral("tax1Mode"));
}

int MOTaxRule::tax2Mode() const
{
    return intValue(QStringLiteral("tax2Mode"));
}

void MOTaxRule::setTax2Mode(int value)
{
    setIntValue(value, QStringLiteral("tax2Mode"));
}

int MOTaxRule::tax3Mode() const
{
    return intValue(QStringLiteral("tax3Mode"));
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
