#include "Model/Entities/MOClient.h"

#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOStock.h"

QString MOClient::nr() const
{
    return stringValue(QStringLiteral("nr"));
}

void MOClient::setNr(const QString &value)
{
    setStringValue(value, QStringLiteral("nr"));
}

std::optional<int> MOClient::counterValue() const
{
    return optionalIntValue(QStringLiteral("counterValue"));
}

void MOClient::setCounterValue(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("counterValue"));
}

QString MOClient::company() const
{
    return stringValue(QStringLiteral("company"));
}

void MOClient::setCompany(const QString &value)
{
    setStringValue(value, QStringLiteral("company"));
}

bool MOClient::isCompany() const
{
    return boolValue(QStringLiteral("isCompany"));
}

void MOClient::setIsCompany(bool value)
{
    setBoolValue(value, QStringLiteral("isCompany"));
}

bool MOClient::isClient() const
{
    return boolValue(QStringLiteral("isClient"));
}

void MOClient::setIsClient(bool value)
{
    setBoolValue(value, QStringLiteral("isClient"));
}

bool MOClient::isSupplier() const
{
    return boolValue(QStringLiteral("isSupplier"));
}

void MOClient::setIsSupplier(bool value)
{
    setBoolValue(value, QStringLiteral("isSupplier"));
}

QString MOClient::bankAccountNr() const
{
    return stringValue(QStringLiteral("bankAccountNr"));
}

void MOClient::setBankAccountNr(const QString &value)
{
    setStringValue(value, QStringLiteral("bankAccountNr"));
}

QString MOClient::bankAccountOwner() const
{
    return stringValue(QStringLiteral("bankAccountOwner"));
}

void MOClient::setBankAccountOwner(const QString &value)
{
    setStringValue(value, QStringLiteral("bankAccountOwner"));
}

QString MOClient::bankCode() const
{
    return stringValue(QStringLiteral("bankCode"));
}

void MOClient::setBankCode(const QString &value)
{
    setStringValue(value, QStringLiteral("bankCode"));
}

QString MOClient::bankName() const
{
    return stringValue(QStringLiteral("bankName"));
}

void MOClient::setBankName(const QString &value)
{
    setStringValue(value, QStringLiteral("bankName"));
}

QString MOClient::bankSwiftBic() const
{
    return stringValue(QStringLiteral("bankSwiftBic"));
}

void MOClient::setBankSwiftBic(const QString &value)
{
    setStringValue(value, QStringLiteral("bankSwiftBic"));
}

QString MOClient::bankSepa() const
{
    return stringValue(QStringLiteral("bankSepa"));
}

void MOClient::setBankSepa(const QString &value)
{
    setStringValue(value, QStringLiteral("bankSepa"));
}

QString MOClient::comments() const
{
    return stringValue(QStringLiteral("comments"));
}

void MOClient::setComments(const QString &value)
{
    setStringValue(value, QStringLiteral("comments"));
}

QString MOClient::website() const
{
    return stringValue(QStringLiteral("website"));
}

void MOClient::setWebsite(const QString &value)
{
    setStringValue(value, QStringLiteral("website"));
}

QString MOClient::taxId() const
{
    return stringValue(QStringLiteral("taxId"));
}

void MOClient::setTaxId(const QString &value)
{
    setStringValue(value, QStringLiteral("taxId"));
}

QString MOClient::ABUniqueID() const
{
    return stringValue(QStringLiteral("ABUniqueID"));
}

void MOClient::setABUniqueID(const QString &value)
{
    setStringValue(value, QStringLiteral("ABUniqueID"));
}

int MOClient::taxCalculationStrategy() const
{
    return intValue(QStringLiteral("taxCalculationStrategy"));
}

void MOClient::setTaxCalculationStrategy(int value)
{
    setIntValue(value, QStringLiteral("taxCalculationStrategy"));
}

bool MOClient::useFormOfAddress() const
{
    return boolValue(QStringLiteral("useFormOfAddress"));
}

void MOClient::setUseFormOfAddress(bool value)
{
    setBoolValue(value, QStringLiteral("useFormOfAddress"));
}

QString MOClient::formOfAddress() const
{
    return stringValue(QStringLiteral("formOfAddress"));
}

void MOClient::setFormOfAddress(const QString &value)
{
    setStringValue(value, QStringLiteral("formOfAddress"));
}

std::optional<int> MOClient::dueDays() const
{
    return optionalIntValue(QStringLiteral("dueDays"));
}

void MOClient::setDueDays(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("dueDays"));
}

QByteArray MOClient::image() const
{
    return dataValue(QStringLiteral("image"));
}

void MOClient::setImage(const QByteArray &value)
{
    setDataValue(value, QStringLiteral("image"));
}

MOClientGroup *MOClient::clientGroup() const
{
    return relatedObject<MOClientGroup>(QStringLiteral("clientGroup"));
}

void MOClient::setClientGroup(MOClientGroup *object)
{
    setRelatedObject(object, QStringLiteral("clientGroup"));
}

MOClientContact *MOClient::defaultContact() const
{
    return relatedObject<MOClientContact>(QStringLiteral("defaultContact"));
}

void MOClient::setDefaultContact(MOClientContact *object)
{
    setRelatedObject(object, QStringLiteral("defaultContact"));
}

QList<MOClientContact *> MOClient::contacts() const
{
    return relatedObjects<MOClientContact>(QStringLiteral("contacts"));
}

void MOClient::addToContacts(MOClientContact *object)
{
    addObject(QStringLiteral("contacts"), object);
}

void MOClient::removeFromContacts(MOClientContact *object)
{
    removeObject(QStringLiteral("contacts"), object);
}

MOAddress *MOClient::defaultAddress() const
{
    return relatedObject<MOAddress>(QStringLiteral("defaultAddress"));
}

void MOClient::setDefaultAddress(MOAddress *object)
{
    setRelatedObject(object, QStringLiteral("defaultAddress"));
}

QList<MOAddress *> MOClient::addresses() const
{
    return relatedObjects<MOAddress>(QStringLiteral("addresses"));
}

void MOClient::addToAddresses(MOAddress *object)
{
    addObject(QStringLiteral("addresses"), object);
}

void MOClient::removeFromAddresses(MOAddress *object)
{
    removeObject(QStringLiteral("addresses"), object);
}

MOLayout *MOClient::defaultLayout() const
{
    return relatedObject<MOLayout>(QStringLiteral("defaultLayout"));
}

void MOClient::setDefaultLayout(MOLayout *object)
{
    setRelatedObject(object, QStringLiteral("defaultLayout"));
}

QList<MOEntry *> MOClient::entries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("entries"));
}

void MOClient::addToEntries(MOEntry *object)
{
    addObject(QStringLiteral("entries"), object);
}

void MOClient::removeFromEntries(MOEntry *object)
{
    removeObject(QStringLiteral("entries"), object);
}

QList<MOPayment *> MOClient::payments() const
{
    return relatedObjects<MOPayment>(QStringLiteral("payments"));
}

void MOClient::addToPayments(MOPayment *object)
{
    addObject(QStringLiteral("payments"), object);
}

void MOClient::removeFromPayments(MOPayment *object)
{
    removeObject(QStringLiteral("payments"), object);
}

QList<MOStock *> MOClient::stocks() const
{
    return relatedObjects<MOStock>(QStringLiteral("stocks"));
}

void MOClient::addToStocks(MOStock *object)
{
    addObject(QStringLiteral("stocks"), object);
}

void MOClient::removeFromStocks(MOStock *object)
{
    removeObject(QStringLiteral("stocks"), object);
}

QList<MOProject *> MOClient::projects() const
{
    return relatedObjects<MOProject>(QStringLiteral("projects"));
}

void MOClient::addToProjects(MOProject *object)
{
    addObject(QStringLiteral("projects"), object);
}

void MOClient::removeFromProjects(MOProject *object)
{
    removeObject(QStringLiteral("projects"), object);
}

// The one place where the derived properties of clients are declared. Their compute functions arrive
// with the client rules; until then they read as null, while invalidation already follows the inputs.
void MOClient::declareDerivedProperties(INDerivedPropertyTable &table)
{
    MOAttributedEntity::declareDerivedProperties(table);
    using Caching = INDerivedPropertyTable::Caching;
    table.add(QStringLiteral("finalizedEntries"), { QStringLiteral("entries.sentDate") }, Caching::Uncached);
    table.add(
        QStringLiteral("nativeTotal"),
        { QStringLiteral("payments.amount"), QStringLiteral("entries.sentDate"), QStringLiteral("entries.gross") },
        Caching::Uncached);
    table.add(QStringLiteral("nativeTotalPaid"),
              { QStringLiteral("payments.amount"), QStringLiteral("payments.isOutgoing"),
                QStringLiteral("entries.sentDate"), QStringLiteral("entries.totalPaid") },
              Caching::Uncached);
    table.add(QStringLiteral("nativeOpenBalance"), { QStringLiteral("nativeTotal"), QStringLiteral("nativeTotalPaid") },
              Caching::Uncached);
    table.add(QStringLiteral("paymentStatus"), { QStringLiteral("nativeOpenBalance") }, Caching::Uncached);
}

const INDerivedEntityDescription &MOClient::derivedEntityDescription() const
{
    return INDerivedEntityDescription::entityDescriptionForClass<MOClient>(QStringLiteral("MOClient"));
}
