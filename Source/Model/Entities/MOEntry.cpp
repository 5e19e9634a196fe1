#include "Model/Entities/MOEntry.h"

#include "Model/Base/MOBase.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Entities/MOProject.h"

QString MOEntry::nr() const
{
    return stringValue(QStringLiteral("nr"));
}

void MOEntry::setNr(const QString &value)
{
    setStringValue(value, QStringLiteral("nr"));
}

std::optional<int> MOEntry::counterValue() const
{
    return optionalIntValue(QStringLiteral("counterValue"));
}

void MOEntry::setCounterValue(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("counterValue"));
}

std::optional<int> MOEntry::ccounterValue() const
{
    return optionalIntValue(QStringLiteral("ccounterValue"));
}

void MOEntry::setCcounterValue(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("ccounterValue"));
}

std::optional<int> MOEntry::pcounterValue() const
{
    return optionalIntValue(QStringLiteral("pcounterValue"));
}

void MOEntry::setPcounterValue(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("pcounterValue"));
}

QString MOEntry::type() const
{
    return stringValue(QStringLiteral("type"));
}

void MOEntry::setType(const QString &value)
{
    setStringValue(value, QStringLiteral("type"));
}

int MOEntry::status() const
{
    return intValue(QStringLiteral("status"));
}

void MOEntry::setStatus(int value)
{
    setIntValue(value, QStringLiteral("status"));
}

QDateTime MOEntry::entryDate() const
{
    return dateValue(QStringLiteral("entryDate"));
}

void MOEntry::setEntryDate(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("entryDate"));
}

QDateTime MOEntry::dueDate() const
{
    return dateValue(QStringLiteral("dueDate"));
}

void MOEntry::setDueDate(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("dueDate"));
}

QDateTime MOEntry::sentDate() const
{
    return dateValue(QStringLiteral("sentDate"));
}

void MOEntry::setSentDate(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("sentDate"));
}

QDateTime MOEntry::actionDateFrom() const
{
    return dateValue(QStringLiteral("actionDateFrom"));
}

void MOEntry::setActionDateFrom(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("actionDateFrom"));
}

QDateTime MOEntry::actionDateTo() const
{
    return dateValue(QStringLiteral("actionDateTo"));
}

void MOEntry::setActionDateTo(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("actionDateTo"));
}

QDateTime MOEntry::printedAt() const
{
    return dateValue(QStringLiteral("printedAt"));
}

void MOEntry::setPrintedAt(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("printedAt"));
}

QDateTime MOEntry::emailedAt() const
{
    return dateValue(QStringLiteral("emailedAt"));
}

void MOEntry::setEmailedAt(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("emailedAt"));
}

QString MOEntry::subject() const
{
    return stringValue(QStringLiteral("subject"));
}

void MOEntry::setSubject(const QString &value)
{
    setStringValue(value, QStringLiteral("subject"));
}

QString MOEntry::header() const
{
    return stringValue(QStringLiteral("header"));
}

void MOEntry::setHeader(const QString &value)
{
    setStringValue(value, QStringLiteral("header"));
}

QString MOEntry::footer() const
{
    return stringValue(QStringLiteral("footer"));
}

void MOEntry::setFooter(const QString &value)
{
    setStringValue(value, QStringLiteral("footer"));
}

QString MOEntry::comments() const
{
    return stringValue(QStringLiteral("comments"));
}

void MOEntry::setComments(const QString &value)
{
    setStringValue(value, QStringLiteral("comments"));
}

std::optional<Decimal> MOEntry::currencyRate() const
{
    return optionalDecimalValue(QStringLiteral("currencyRate"));
}

void MOEntry::setCurrencyRate(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("currencyRate"));
}

QDateTime MOEntry::currencyFetchedAt() const
{
    return dateValue(QStringLiteral("currencyFetchedAt"));
}

void MOEntry::setCurrencyFetchedAt(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("currencyFetchedAt"));
}

bool MOEntry::calculatesWithTax() const
{
    return boolValue(QStringLiteral("calculatesWithTax"));
}

void MOEntry::setCalculatesWithTax(bool value)
{
    setBoolValue(value, QStringLiteral("calculatesWithTax"));
}

std::optional<Decimal> MOEntry::rounding() const
{
    return optionalDecimalValue(QStringLiteral("rounding"));
}

void MOEntry::setRounding(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("rounding"));
}

Decimal MOEntry::discountRate() const
{
    return decimalValue(QStringLiteral("discountRate"));
}

void MOEntry::setDiscountRate(const Decimal &value)
{
    setDecimalValue(value, QStringLiteral("discountRate"));
}

std::optional<Decimal> MOEntry::requiredPayment() const
{
    return optionalDecimalValue(QStringLiteral("requiredPayment"));
}

void MOEntry::setRequiredPayment(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("requiredPayment"));
}

bool MOEntry::requiredPaymentIncAC() const
{
    return boolValue(QStringLiteral("requiredPaymentIncAC"));
}

void MOEntry::setRequiredPaymentIncAC(bool value)
{
    setBoolValue(value, QStringLiteral("requiredPaymentIncAC"));
}

QString MOEntry::recurringMode() const
{
    return stringValue(QStringLiteral("recurringMode"));
}

void MOEntry::setRecurringMode(const QString &value)
{
    setStringValue(value, QStringLiteral("recurringMode"));
}

std::optional<int> MOEntry::recurringPeriod() const
{
    return optionalIntValue(QStringLiteral("recurringPeriod"));
}

void MOEntry::setRecurringPeriod(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("recurringPeriod"));
}

MOEntryType *MOEntry::entryType() const
{
    return relatedObject<MOEntryType>(QStringLiteral("entryType"));
}

void MOEntry::setEntryType(MOEntryType *object)
{
    setRelatedObject(object, QStringLiteral("entryType"));
}

MOClient *MOEntry::client() const
{
    return relatedObject<MOClient>(QStringLiteral("client"));
}

void MOEntry::setClient(MOClient *object)
{
    setRelatedObject(object, QStringLiteral("client"));
}

MOClientContact *MOEntry::contact() const
{
    return relatedObject<MOClientContact>(QStringLiteral("contact"));
}

void MOEntry::setContact(MOClientContact *object)
{
    setRelatedObject(object, QStringLiteral("contact"));
}

MOAddress *MOEntry::address() const
{
    return relatedObject<MOAddress>(QStringLiteral("address"));
}

void MOEntry::setAddress(MOAddress *object)
{
    setRelatedObject(object, QStringLiteral("address"));
}

MOProject *MOEntry::project() const
{
    return relatedObject<MOProject>(QStringLiteral("project"));
}

void MOEntry::setProject(MOProject *object)
{
    setRelatedObject(object, QStringLiteral("project"));
}

MOCurrency *MOEntry::currency() const
{
    return relatedObject<MOCurrency>(QStringLiteral("currency"));
}

void MOEntry::setCurrency(MOCurrency *object)
{
    setRelatedObject(object, QStringLiteral("currency"));
}

MOClientGroup *MOEntry::clientGroup() const
{
    return relatedObject<MOClientGroup>(QStringLiteral("clientGroup"));
}

void MOEntry::setClientGroup(MOClientGroup *object)
{
    setRelatedObject(object, QStringLiteral("clientGroup"));
}

MOPaymentType *MOEntry::paymentType() const
{
    return relatedObject<MOPaymentType>(QStringLiteral("paymentType"));
}

void MOEntry::setPaymentType(MOPaymentType *object)
{
    setRelatedObject(object, QStringLiteral("paymentType"));
}

MOLayout *MOEntry::layout() const
{
    return relatedObject<MOLayout>(QStringLiteral("layout"));
}

void MOEntry::setLayout(MOLayout *object)
{
    setRelatedObject(object, QStringLiteral("layout"));
}

QList<MOPayment *> MOEntry::payments() const
{
    return relatedObjects<MOPayment>(QStringLiteral("payments"));
}

void MOEntry::addToPayments(MOPayment *object)
{
    addObject(QStringLiteral("payments"), object);
}

void MOEntry::removeFromPayments(MOPayment *object)
{
    removeObject(QStringLiteral("payments"), object);
}

QList<MOLineItem *> MOEntry::lineItems() const
{
    return relatedObjects<MOLineItem>(QStringLiteral("lineItems"));
}

void MOEntry::addToLineItems(MOLineItem *object)
{
    addObject(QStringLiteral("lineItems"), object);
}

void MOEntry::removeFromLineItems(MOLineItem *object)
{
    removeObject(QStringLiteral("lineItems"), object);
}

QList<MOBase *> MOEntry::sourceLinks() const
{
    return relatedObjects<MOBase>(QStringLiteral("sourceLinks"));
}

void MOEntry::addToSourceLinks(MOBase *object)
{
    addObject(QStringLiteral("sourceLinks"), object);
}

void MOEntry::removeFromSourceLinks(MOBase *object)
{
    removeObject(QStringLiteral("sourceLinks"), object);
}

QList<MOBase *> MOEntry::destinationLinks() const
{
    return relatedObjects<MOBase>(QStringLiteral("destinationLinks"));
}

void MOEntry::addToDestinationLinks(MOBase *object)
{
    addObject(QStringLiteral("destinationLinks"), object);
}

void MOEntry::removeFromDestinationLinks(MOBase *object)
{
    removeObject(QStringLiteral("destinationLinks"), object);
}

MOEntry *MOEntry::referenceEntry() const
{
    return relatedObject<MOEntry>(QStringLiteral("referenceEntry"));
}

void MOEntry::setReferenceEntry(MOEntry *object)
{
    setRelatedObject(object, QStringLiteral("referenceEntry"));
}

QList<MOEntry *> MOEntry::referencingEntries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("referencingEntries"));
}

void MOEntry::addToReferencingEntries(MOEntry *object)
{
    addObject(QStringLiteral("referencingEntries"), object);
}

void MOEntry::removeFromReferencingEntries(MOEntry *object)
{
    removeObject(QStringLiteral("referencingEntries"), object);
}

QString MOEntry::attributeContext() const
{
    const MOEntryType *type = entryType();
    return type ? type->attributeContext() : QString();
}

// The one place where the derived properties of documents are declared. The amounts, balances and
// margins get their compute functions with the tax calculation and the balance rules; until then they
// read as null, while observation and invalidation already follow every input listed here.
void MOEntry::declareDerivedProperties(INDerivedPropertyTable &table)
{
    MOAttributedEntity::declareDerivedProperties(table);
    using Caching = INDerivedPropertyTable::Caching;
    const QStringList amountInputs { QStringLiteral("currencyRate"),        QStringLiteral("currency"),
                                     QStringLiteral("discountRate"),        QStringLiteral("lineItems.total"),
                                     QStringLiteral("lineItems.itemGroup"), QStringLiteral("calculatesWithTax"),
                                     QStringLiteral("clientGroup") };
    table.add(QStringLiteral("net"), amountInputs, Caching::Cached);
    table.add(QStringLiteral("gross"), amountInputs, Caching::Cached);
    table.add(QStringLiteral("tax"),
              { QStringLiteral("currencyRate"), QStringLiteral("currency"), QStringLiteral("discountRate"),
                QStringLiteral("gross"), QStringLiteral("lineItems.itemGroup"), QStringLiteral("calculatesWithTax"),
                QStringLiteral("clientGroup") },
              Caching::Cached);
    table.add(QStringLiteral("totalMargin"),
              { QStringLiteral("margin"), QStringLiteral("sourceEntries"), QStringLiteral("destinationEntries") },
              Caching::Cached);
    table.add(QStringLiteral("orderedLineItems"), { QStringLiteral("lineItems.order") }, Caching::Uncached);
    table.add(QStringLiteral("subtotal"), { QStringLiteral("lineItems.total") }, Caching::Uncached);
    table.add(QStringLiteral("cost"),
              { QStringLiteral("currencyRate"), QStringLiteral("currency"), QStringLiteral("discountRate"),
                QStringLiteral("lineItems.costPrice") },
              Caching::Uncached);
    table.add(QStringLiteral("margin"),
              { QStringLiteral("currencyRate"), QStringLiteral("currency"), QStringLiteral("discountRate"),
                QStringLiteral("cost"), QStringLiteral("net") },
              Caching::Uncached);
    table.add(QStringLiteral("discount"),
              { QStringLiteral("subtotal"), QStringLiteral("discountRate"), QStringLiteral("rounding") },
              Caching::Uncached);
    table.add(QStringLiteral("totalPaid"),
              { QStringLiteral("entryType.balanceType"), QStringLiteral("payments.amount"),
                QStringLiteral("payments.isOutgoing") },
              Caching::Uncached);
    table.add(QStringLiteral("openBalance"), { QStringLiteral("totalPaid"), QStringLiteral("gross") },
              Caching::Uncached);
    table.add(QStringLiteral("dueBalance"), { QStringLiteral("totalPaid"), QStringLiteral("gross") },
              Caching::Uncached);
}

const INDerivedEntityDescription &MOEntry::derivedEntityDescription() const
{
    return INDerivedEntityDescription::entityDescriptionForClass<MOEntry>(QStringLiteral("MOEntry"));
}
