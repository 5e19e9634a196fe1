/*
 * Holds the due days and condition text for one pairing of payment type and document type, with
 * plain key-value accessors for both attributes and both links. insertPaymentCondition creates a
 * condition in the given context and links it to the two types at once;
 * MOPaymentType::insertPaymentType calls it once per non-attachable document type.
 */
#include "Model/Entities/MOPaymentCondition.h"

#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOPaymentType.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

std::optional<int> MOPaymentCondition::dueDays() const
{
    return optionalIntValue(QStringLiteral("dueDays"));
}

void MOPaymentCondition::setDueDays(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("dueDays"));
}

QString MOPaymentCondition::conditionText() const
{
    return stringValue(QStringLiteral("conditionText"));
}

void MOPaymentCondition::setConditionText(const QString &value)
{
    setStringValue(value, QStringLiteral("conditionText"));
}

MOEntryType *MOPaymentCondition::entryType() const
{
    return relatedObject<MOEntryType>(QStringLiteral("entryType"));
}

void MOPaymentCondition::setEntryType(MOEntryType *object)
{
    setRelatedObject(object, QStringLiteral("entryType"));
}

MOPaymentType *MOPaymentCondition::paymentType() const
{
    return relatedObject<MOPaymentType>(QStringLiteral("paymentType"));
}

void MOPaymentCondition::setPaymentType(MOPaymentType *object)
{
    setRelatedObject(object, QStringLiteral("paymentType"));
}

MOPaymentCondition *MOPaymentCondition::insertPaymentCondition(ManagedObjectContext &context, MOEntryType *entryType,
                                                               MOPaymentType *paymentType)
{
    // Inserted by entity name into the given context, which owns the new object.
    auto *condition = context.insertNewObject<MOPaymentCondition>(QString::fromLatin1(kEntityName));
    // Both links are set before returning, so the caller gets a condition already tied to its
    // document type and payment type.
    condition->setEntryType(entryType);
    condition->setPaymentType(paymentType);
    return condition;
}
