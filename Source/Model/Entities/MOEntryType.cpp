#include "Model/Entities/MOEntryType.h"

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOPaymentCondition.h"
#include "Model/Entities/MOPaymentType.h"

const QString MOEntryType::kDefaultNumberFormat = QStringLiteral("<t><counter_4>counter</counter_4></t>");

void MOEntryType::awakeFromInsert()
{
    MOBase::awakeFromInsert();
    setCounter(1);
    setNumberFormat(kDefaultNumberFormat);
}

QString MOEntryType::label() const
{
    return stringValue(QStringLiteral("label"));
}

void MOEntryType::setLabel(const QString &value)
{
    setStringValue(value, QStringLiteral("label"));
}

QString MOEntryType::typeName() const
{
    return stringValue(QStringLiteral("typeName"));
}

void MOEntryType::setTypeName(const QString &value)
{
    setStringValue(value, QStringLiteral("typeName"));
}

bool MOEntryType::isBuiltIn() const
{
    return boolValue(QStringLiteral("isBuiltIn"));
}

void MOEntryType::setIsBuiltIn(bool value)
{
    setBoolValue(value, QStringLiteral("isBuiltIn"));
}

bool MOEntryType::isAttachable() const
{
    return boolValue(QStringLiteral("isAttachable"));
}

void MOEntryType::setIsAttachable(bool value)
{
    setBoolValue(value, QStringLiteral("isAttachable"));
}

int MOEntryType::balanceType() const
{
    return intValue(QStringLiteral("balanceType"));
}

void MOEntryType::setBalanceType(int value)
{
    setIntValue(value, QStringLiteral("balanceType"));
}

int MOEntryType::stockModifier() const
{
    return intValue(QStringLiteral("stockModifier"));
}

void MOEntryType::setStockModifier(int value)
{
    setIntValue(value, QStringLiteral("stockModifier"));
}

bool MOEntryType::usesCostPrices() const
{
    return boolValue(QStringLiteral("usesCostPrices"));
}

void MOEntryType::setUsesCostPrices(bool value)
{
    setBoolValue(value, QStringLiteral("usesCostPrices"));
}

bool MOEntryType::acceptsPayment() const
{
    return boolValue(QStringLiteral("acceptsPayment"));
}

void MOEntryType::setAcceptsPayment(bool value)
{
    setBoolValue(value, QStringLiteral("acceptsPayment"));
}

QString MOEntryType::numberFormat() const
{
    return stringValue(QStringLiteral("numberFormat"));
}

void MOEntryType::setNumberFormat(const QString &value)
{
    setStringValue(value, QStringLiteral("numberFormat"));
}

int MOEntryType::counter() const
{
    return intValue(QStringLiteral("counter"));
}

void MOEntryType::setCounter(int value)
{
    setIntValue(value, QStringLiteral("counter"));
}

std::optional<int> MOEntryType::dueDays() const
{
    return optionalIntValue(QStringLiteral("dueDays"));
}

void MOEntryType::setDueDays(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("dueDays"));
}

QString MOEntryType::subject() const
{
    return stringValue(QStringLiteral("subject"));
}

void MOEntryType::setSubject(const QString &value)
{
    setStringValue(value, QStringLiteral("subject"));
}

QString MOEntryType::header() const
{
    return stringValue(QStringLiteral("header"));
}

void MOEntryType::setHeader(const QString &value)
{
    setStringValue(value, QStringLiteral("header"));
}

QString MOEntryType::footer() const
{
    return stringValue(QStringLiteral("footer"));
}

void MOEntryType::setFooter(const QString &value)
{
    setStringValue(value, QStringLiteral("footer"));
}

QString MOEntryType::emailSubject() const
{
    return stringValue(QStringLiteral("emailSubject"));
}

void MOEntryType::setEmailSubject(const QString &value)
{
    setStringValue(value, QStringLiteral("emailSubject"));
}

QString MOEntryType::emailBody() const
{
    return stringValue(QStringLiteral("emailBody"));
}

void MOEntryType::setEmailBody(const QString &value)
{
    setStringValue(value, QStringLiteral("emailBody"));
}

int MOEntryType::sidebarOrder() const
{
    return intValue(QStringLiteral("sidebarOrder"));
}

void MOEntryType::setSidebarOrder(int value)
{
    setIntValue(value, QStringLiteral("sidebarOrder"));
}

bool MOEntryType::showsInSidebar() const
{
    return boolValue(QStringLiteral("showsInSidebar"));
}

void MOEntryType::setShowsInSidebar(bool value)
{
    setBoolValue(value, QStringLiteral("showsInSidebar"));
}

bool MOEntryType::showsFiltersInSidebar() const
{
    return boolValue(QStringLiteral("showsFiltersInSidebar"));
}

void MOEntryType::setShowsFiltersInSidebar(bool value)
{
    setBoolValue(value, QStringLiteral("showsFiltersInSidebar"));
}

QString MOEntryType::attributeContext() const
{
    return stringValue(QStringLiteral("attributeContext"));
}

void MOEntryType::setAttributeContext(const QString &value)
{
    setStringValue(value, QStringLiteral("attributeContext"));
}

MOEntryType *MOEntryType::counterSource() const
{
    return relatedObject<MOEntryType>(QStringLiteral("counterSource"));
}

void MOEntryType::setCounterSource(MOEntryType *object)
{
    setRelatedObject(object, QStringLiteral("counterSource"));
}

QList<MOEntryType *> MOEntryType::typesSharingCounter() const
{
    return relatedObjects<MOEntryType>(QStringLiteral("typesSharingCounter"));
}

void MOEntryType::addToTypesSharingCounter(MOEntryType *object)
{
    addObject(QStringLiteral("typesSharingCounter"), object);
}

void MOEntryType::removeFromTypesSharingCounter(MOEntryType *object)
{
    removeObject(QStringLiteral("typesSharingCounter"), object);
}

MOLayout *MOEntryType::layout() const
{
    return relatedObject<MOLayout>(QStringLiteral("layout"));
}

void MOEntryType::setLayout(MOLayout *object)
{
    setRelatedObject(object, QStringLiteral("layout"));
}

MOPaymentType *MOEntryType::paymentType() const
{
    return relatedObject<MOPaymentType>(QStringLiteral("paymentType"));
}

void MOEntryType::setPaymentType(MOPaymentType *object)
{
    setRelatedObject(object, QStringLiteral("paymentType"));
}

QList<MOPaymentCondition *> MOEntryType::paymentConditions() const
{
    return relatedObjects<MOPaymentCondition>(QStringLiteral("paymentConditions"));
}

void MOEntryType::addToPaymentConditions(MOPaymentCondition *object)
{
    addObject(QStringLiteral("paymentConditions"), object);
}

void MOEntryType::removeFromPaymentConditions(MOPaymentCondition *object)
{
    removeObject(QStringLiteral("paymentConditions"), object);
}

QList<MOEntry *> MOEntryType::entries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("entries"));
}

void MOEntryType::addToEntries(MOEntry *object)
{
    addObject(QStringLiteral("entries"), object);
}

void MOEntryType::removeFromEntries(MOEntry *object)
{
    removeObject(QStringLiteral("entries"), object);
}
