#include "Model/Entities/MOPayment.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOPaymentType.h"

std::optional<Decimal> MOPayment::amount() const
{
    return optionalDecimalValue(QStringLiteral("amount"));
}

void MOPayment::setAmount(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("amount"));
}

QDateTime MOPayment::paymentDate() const
{
    return dateValue(QStringLiteral("paymentDate"));
}

void MOPayment::setPaymentDate(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("paymentDate"));
}

bool MOPayment::isOutgoing() const
{
    return boolValue(QStringLiteral("isOutgoing"));
}

void MOPayment::setIsOutgoing(bool value)
{
    setBoolValue(value, QStringLiteral("isOutgoing"));
}

QString MOPayment::slip() const
{
    return stringValue(QStringLiteral("slip"));
}

void MOPayment::setSlip(const QString &value)
{
    setStringValue(value, QStringLiteral("slip"));
}

MOClient *MOPayment::client() const
{
    return relatedObject<MOClient>(QStringLiteral("client"));
}

void MOPayment::setClient(MOClient *object)
{
    setRelatedObject(object, QStringLiteral("client"));
}

MOEntry *MOPayment::entry() const
{
    return relatedObject<MOEntry>(QStringLiteral("entry"));
}

void MOPayment::setEntry(MOEntry *object)
{
    setRelatedObject(object, QStringLiteral("entry"));
}

MOPaymentType *MOPayment::paymentType() const
{
    return relatedObject<MOPaymentType>(QStringLiteral("paymentType"));
}

void MOPayment::setPaymentType(MOPaymentType *object)
{
    setRelatedObject(object, QStringLiteral("paymentType"));
}

MOCurrency *MOPayment::currency() const
{
    return relatedObject<MOCurrency>(QStringLiteral("currency"));
}

void MOPayment::setCurrency(MOCurrency *object)
{
    setRelatedObject(object, QStringLiteral("currency"));
}
