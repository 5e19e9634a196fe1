#include "Model/Entities/MOPaymentType.h"

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentCondition.h"

QString MOPaymentType::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOPaymentType::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

std::optional<Decimal> MOPaymentType::discountRate() const
{
    return optionalDecimalValue(QStringLiteral("discountRate"));
}

void MOPaymentType::setDiscountRate(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("discountRate"));
}

QList<MOPaymentCondition *> MOPaymentType::paymentConditions() const
{
    return relatedObjects<MOPaymentCondition>(QStringLiteral("paymentConditions"));
}

void MOPaymentType::addToPaymentConditions(MOPaymentCondition *object)
{
    addObject(QStringLiteral("paymentConditions"), object);
}

void MOPaymentType::removeFromPaymentConditions(MOPaymentCondition *object)
{
    removeObject(QStringLiteral("paymentConditions"), object);
}

QList<MOPayment *> MOPaymentType::payments() const
{
    return relatedObjects<MOPayment>(QStringLiteral("payments"));
}

void MOPaymentType::addToPayments(MOPayment *object)
{
    addObject(QStringLiteral("payments"), object);
}

void MOPaymentType::removeFromPayments(MOPayment *object)
{
    removeObject(QStringLiteral("payments"), object);
}

QList<MOEntry *> MOPaymentType::entries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("entries"));
}

void MOPaymentType::addToEntries(MOEntry *object)
{
    addObject(QStringLiteral("entries"), object);
}

void MOPaymentType::removeFromEntries(MOEntry *object)
{
    removeObject(QStringLiteral("entries"), object);
}

QList<MOEntryType *> MOPaymentType::entryTypes() const
{
    return relatedObjects<MOEntryType>(QStringLiteral("entryTypes"));
}

void MOPaymentType::addToEntryTypes(MOEntryType *object)
{
    addObject(QStringLiteral("entryTypes"), object);
}

void MOPaymentType::removeFromEntryTypes(MOEntryType *object)
{
    removeObject(QStringLiteral("entryTypes"), object);
}
