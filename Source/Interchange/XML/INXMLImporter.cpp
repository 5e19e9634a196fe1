#include "Interchange/XML/INXMLImporter.h"

#include "Interchange/InterchangeLog.h"
#include "Interchange/XML/XMLInterchangeFormat.h"
#include "Interchange/XML/XMLReadAhead.h"

#include "Additions/ColorLabel.h"
#include "Additions/ContextAdditions.h"
#include "Additions/DecimalAdditions.h"
#include "Model/Controllers/INClientController.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOAttributeValue.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOParameter.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOStock.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Numbering/INEntryNumberRoll.h"
#include "Model/Numbering/INNumberRoll.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Foundation/OffMainThread.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/SaveWriteScope.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QLocale>
#include <QScopeGuard>
#include <QSet>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

const QStringList kBuiltInTypeNames = {
    QStringLiteral("Invoice"),    QStringLiteral("Estimate"),          QStringLiteral("DeliveryNote"),
    QStringLiteral("CreditNote"), QStringLiteral("OrderConfirmation"), QStringLiteral("Reminder"),
};

template<class T> T *insert(ManagedObjectContext &context)
{
    return context.insertNewObject<T>(QString::fromLatin1(T::kEntityName));
}

// Elements whose start the delegate hears of.
bool announced(const QString &name)
{
    static const QSet<QString> names = {
        QStringLiteral("currency"), QStringLiteral("clientGroup"), QStringLiteral("taxGroup"),
        QStringLiteral("taxRule"),  QStringLiteral("itemGroup"),   QStringLiteral("client"),
        QStringLiteral("project"),  QStringLiteral("catalog"),     QStringLiteral("item"),
        QStringLiteral("entry"),
    };
    return names.contains(name);
}

} // namespace

INXMLImporter::INXMLImporter(ManagedObjectContext &context)
    : m_context(context)
{
}

INXMLImporter::~INXMLImporter()
{
    // The ids of a large file (a million strings) take long enough to free that the window would stop
    // redrawing. Freed, their small blocks stay listed apart in the heap until an allocation gathers them
    // all: the next large one of the main thread (the last page's save), 40-60 ms of it in one stretch.
    // Gathered here instead.
    OffMainThread::run([this] {
        m_savedById = {};
        malloc_trim(0);
    });
}

INXMLImporter::Result INXMLImporter::importFromFile(const QString &path, Reading reading, Error *error)
{
    const int groups = int(XMLInterchangeFormat::groupOrder().size());
    const int passes = reading == Reading::OnePass ? 1 : groups;
    qint64 bytesRead = 0;
    const auto forgetReader = qScopeGuard([this] { m_reader = nullptr; });
    for (int pass = 0; pass < passes; ++pass) {
        XMLReadAhead reader(path, "catalog");
        m_reader = &reader;
        const QString root = reader.open(error);
        if (root.isNull())
            return Result::Failed;
        if (root != QString::fromLatin1(XMLInterchangeFormat::kRoot)) {
            Error::set(error, Error::kAppDomain, Error::kAppCode,
                       QStringLiteral("The file is no interchange file: its root element is “%1”, not “%2”.")
                           .arg(root, QString::fromLatin1(XMLInterchangeFormat::kRoot)));
            return Result::Failed;
        }
        if (m_delegate)
            m_delegate->xmlImporterWillStartPass(reader.fileSize());
        int highestGroup = -1;
        while (xmlNodePtr node = reader.next(error)) {
            const XMLElement element(node);
            const int group = XMLInterchangeFormat::groupIndex(element.name());
            if (group < 0)
                continue; // not part of the format
            if (reading == Reading::GroupByGroup && group != pass)
                continue;
            if (reading == Reading::OnePass) {
                if (group < highestGroup)
                    return Result::OutOfOrder;
                highestGroup = group;
            }
            ManagedObject *made = nullptr;
            m_bytesRead = reader.bytesRead();
            if (!importRootChild(element, &made)) {
                if (m_cancelled)
                    return Result::Cancelled;
                Error::set(error, m_error);
                return Result::Failed;
            }
            if (!didImport(made))
                return Result::Cancelled;
        }
        if (reader.failed())
            return Result::Failed;
        bytesRead = reader.bytesRead();
    }
    return finishImport(bytesRead) ? Result::Imported : Result::Cancelled;
}

bool INXMLImporter::importRootChild(const XMLElement &element, ManagedObject **made)
{
    const QString name = element.name();
    if (name == u"currency")
        *made = importCurrency(element);
    else if (name == u"clientGroup")
        *made = importClientGroup(element);
    else if (name == u"taxGroup")
        *made = importTaxGroup(element);
    else if (name == u"taxRule")
        *made = importTaxRule(element);
    else if (name == u"itemGroup")
        *made = importItemGroup(element);
    else if (name == u"client")
        *made = importClient(element);
    else if (name == u"project")
        *made = importProject(element);
    else if (name == u"catalog")
        *made = importCatalog(element);
    else if (name == u"item")
        *made = importItem(element);
    else if (name == u"entryType")
        *made = importEntryType(element);
    else if (name == u"entry")
        *made = importEntry(element);
    return m_error.isNull() && !m_cancelled;
}

bool INXMLImporter::didImport(ManagedObject *object)
{
    // A refused value ends the import with its root element: nothing more is told.
    if (!m_error.isNull())
        return false;
    m_cancelled = m_delegate && !m_delegate->xmlImporterDidImportEntity(object, m_bytesRead);
    return !m_cancelled;
}

// Values.

void INXMLImporter::note(const Error &error)
{
    if (!error.isNull() && m_error.isNull())
        m_error = error;
}

std::optional<qint64> INXMLImporter::integer(const XMLElement &element, const char *name)
{
    Error error;
    const std::optional<qint64> value = element.integer(name, &error);
    note(error);
    return value;
}

std::optional<int> INXMLImporter::int32(const XMLElement &element, const char *name)
{
    const std::optional<qint64> value = integer(element, name);
    if (!value)
        return std::nullopt;
    if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        note(Error(Error::kAppDomain, Error::kAppCode,
                   QStringLiteral("Line %1: the value “%2” of “%3” is too large.")
                       .arg(element.lastChild(name).line())
                       .arg(*value)
                       .arg(QString::fromLatin1(name))));
        return std::nullopt;
    }
    return int(*value);
}

std::optional<Decimal> INXMLImporter::decimal(const XMLElement &element, const char *name)
{
    Error error;
    const std::optional<Decimal> value = element.decimal(name, &error);
    note(error);
    return value;
}

QDateTime INXMLImporter::date(const XMLElement &element, const char *name)
{
    Error error;
    const QDateTime value = element.date(name, m_dates, &error);
    note(error);
    return value;
}

// Ids and look-ups.

QString INXMLImporter::idOf(const XMLElement &element)
{
    const QString id = element.attribute("id");
    // An element without id can be named by nothing in the file.
    return id.isNull() ? QStringLiteral("\n%1").arg(++m_freshIds) : id;
}

void INXMLImporter::record(const XMLElement &element, ManagedObject *object)
{
    if (object)
        record(idOf(element), object);
}

void INXMLImporter::record(const QString &id, ManagedObject *object)
{
    const KindAndId key(object->entity().name().toLatin1(), id);
    m_pageById.insert(key, object);
    if (const auto kind = m_savedById.find(key.first); kind != m_savedById.end())
        kind->remove(id);
    if (const auto kind = m_oftenReferenced.find(key.first); kind != m_oftenReferenced.end())
        kind->remove(id.toUtf8());
}

ManagedObject *INXMLImporter::objectForId(const char *entityName, const QString &id) const
{
    if (id.isNull())
        return nullptr;
    // The entity's name wrapped, not copied: ids are looked up for every reference of the file.
    const KindAndId key(QByteArray::fromRawData(entityName, qsizetype(qstrlen(entityName))), id);
    if (ManagedObject *object = m_pageById.value(key))
        return object;
    const auto kind = m_savedById.constFind(key.first);
    if (kind == m_savedById.cend())
        return nullptr;
    const auto saved = kind->constFind(id);
    return saved == kind->cend() ? nullptr : m_context.objectWithID(saved.value());
}

void INXMLImporter::pageSaved()
{
    std::vector<std::pair<KindAndId, ManagedObjectID>> saved;
    saved.reserve(std::size_t(m_pageById.size()));
    for (auto it = m_pageById.cbegin(); it != m_pageById.cend(); ++it) {
        if (!it.value()->objectID().isTemporaryID())
            saved.emplace_back(it.key(), it.value()->objectID());
    }
    m_pageById.clear();
    ++m_pagesSaved;
    const auto file = [this, &saved] {
        for (auto &[key, id] : saved)
            m_savedById[key.first].insert(std::move(key.second), id);
    };
    // A look-up of a million ids grows by doubling, each step copying it whole, which held the window for
    // up to half a second: a page that makes one grow is filed where the page's write runs (off the main
    // thread in an import). Made room for at the start instead, it took far more memory than the file's
    // ids need, and as long to touch. The other pages are filed in place: a hand-off costs the main thread
    // a wake-up, milliseconds on a busy machine, for a page's few hundred ids.
    QHash<QByteArray, qsizetype> added;
    for (const auto &[key, id] : saved)
        ++added[key.first];
    bool grows = false;
    for (auto it = added.cbegin(); it != added.cend() && !grows; ++it) {
        const auto filed = m_savedById.constFind(it.key());
        grows = filed == m_savedById.cend() || filed->size() + it.value() >= filed->capacity();
    }
    if (grows)
        SaveWriteScope::write(m_context, file);
    else
        file();
}

void INXMLImporter::willImport(const XMLElement &element)
{
    if (m_delegate && announced(element.name()))
        m_delegate->xmlImporterWillImportElement(element);
}

ManagedObject *INXMLImporter::referenced(const XMLElement &element, const char *entityName) const
{
    const QString ref = element.attribute("ref");
    if (ref.isNull())
        return nullptr;
    // A reference resolves only against objects of its kind.
    return objectForId(entityName, ref);
}

ManagedObject *INXMLImporter::referencedOften(const XMLElement &element, const char *entityName)
{
    const QByteArrayView ref = element.attributeInPlace("ref");
    if (ref.isEmpty())
        return referenced(element, entityName);
    // Both wrapped, not copied: the entity's name is static, the reference lives as long as the element.
    const QByteArray kind = QByteArray::fromRawData(entityName, qsizetype(qstrlen(entityName)));
    auto known = m_oftenReferenced.find(kind);
    if (known != m_oftenReferenced.end()) {
        if (const auto found = known->constFind(QByteArray::fromRawData(ref.data(), ref.size())); found != known->cend())
            return found->get();
    }
    ManagedObject *object = referenced(element, entityName);
    // A reference to nothing (yet) is not kept: the element it names may still come.
    if (!object)
        return nullptr;
    if (known == m_oftenReferenced.end())
        known = m_oftenReferenced.insert(QByteArray(entityName), {});
    known->insert(ref.toByteArray(), ManagedObjectHold(object));
    return object;
}

namespace {

QString cacheKeyFor(const char *entityName, const char *key, const QString &value)
{
    return QLatin1String(entityName) + u'\n' + QLatin1String(key) + u'\n' + value;
}

} // namespace

template<class T> T *INXMLImporter::lastWithValue(const char *key, const QString &value)
{
    const QString cacheKey = cacheKeyFor(T::kEntityName, key, value);
    // Misses are kept too: a file whose lines name item numbers the database lacks would ask the store
    // once per line. Objects the import makes take the place of a miss (madeWithValue).
    const auto known = m_cache.constFind(cacheKey);
    if (known != m_cache.cend())
        return static_cast<T *>(known.value().get());
    // The page written behind holds the store until it is written: waited for with the window redrawing.
    SaveWriteScope::awaitBehind(m_context);
    T *found = ContextAdditions::lastObjectWithValue<T>(m_context, QString::fromLatin1(key), value);
    cache(cacheKey, found);
    return found;
}

void INXMLImporter::madeWithValue(const char *entityName, const char *key, const QString &value, ManagedObject *object)
{
    if (value.isNull())
        return;
    const auto known = m_cache.find(cacheKeyFor(entityName, key, value));
    if (known != m_cache.end() && !known.value())
        known.value() = ManagedObjectHold(object);
}

MOClient *INXMLImporter::lookupClient(const XMLElement &element)
{
    if (element.isNull())
        return nullptr;
    if (!element.attribute("ref").isNull())
        return static_cast<MOClient *>(referenced(element, MOClient::kEntityName));
    const QString nr = element.attribute("nr");
    return nr.isNull() ? nullptr : lastWithValue<MOClient>("nr", nr);
}

MOProject *INXMLImporter::lookupProject(const XMLElement &element)
{
    if (element.isNull())
        return nullptr;
    if (!element.attribute("ref").isNull())
        return static_cast<MOProject *>(referenced(element, MOProject::kEntityName));
    const QString nr = element.attribute("nr");
    if (!nr.isNull()) {
        if (MOProject *project = lastWithValue<MOProject>("nr", nr))
            return project;
    }
    const QString name = element.attribute("name");
    return name.isNull() ? nullptr : lastWithValue<MOProject>("name", name);
}

ManagedObject *INXMLImporter::group(const XMLElement &element, const char *entityName)
{
    if (element.isNull())
        return nullptr;
    if (ManagedObject *found = referencedOften(element, entityName))
        return found;
    const QString name = element.attribute("name");
    if (name.isNull())
        return nullptr;
    if (qstrcmp(entityName, MOClientGroup::kEntityName) == 0)
        return lastWithValue<MOClientGroup>("name", name);
    if (qstrcmp(entityName, MOTaxGroup::kEntityName) == 0)
        return lastWithValue<MOTaxGroup>("name", name);
    return lastWithValue<MOItemGroup>("name", name);
}

MOItemGroup *INXMLImporter::itemGroup(const XMLElement &element)
{
    return static_cast<MOItemGroup *>(group(element.lastChild("itemGroup"), MOItemGroup::kEntityName));
}

MOCurrency *INXMLImporter::currency(const XMLElement &element)
{
    QString code = element.string("currencyCode");
    if (code.isNull()) {
        if (MOCurrency *fallback = MOCurrency::defaultLocale(m_context))
            return fallback;
        code = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    }
    const QString cacheKey = QStringLiteral("Currency\ncode\n") + code;
    if (ManagedObject *found = cached(cacheKey))
        return static_cast<MOCurrency *>(found);
    MOCurrency *found = MOCurrency::currencyForCode(code, m_context, true);
    if (found)
        cache(cacheKey, found);
    return found;
}

MOUnit *INXMLImporter::unit(const XMLElement &element, const char *name)
{
    const QString displayString = element.string(name);
    if (displayString.isNull())
        return nullptr;
    const QString cacheKey = QStringLiteral("Unit\ndisplayString\n") + displayString;
    if (ManagedObject *found = cached(cacheKey))
        return static_cast<MOUnit *>(found);
    MOUnit *found = MOUnit::unitForDisplayString(displayString, m_context, true);
    if (found)
        cache(cacheKey, found);
    return found;
}

MOPaymentType *INXMLImporter::paymentType(const QString &name)
{
    if (!name.isNull()) {
        if (MOPaymentType *found = lastWithValue<MOPaymentType>("name", name))
            return found;
        return namedPaymentType(name);
    }
    // Asked for every payment without a type: answered once, as the import never makes a type the default.
    const QString defaultKey = QStringLiteral("PaymentType\ndefault");
    if (ManagedObject *known = cached(defaultKey))
        return static_cast<MOPaymentType *>(known);
    MOPaymentType *fallback = MOPaymentType::defaultPaymentType(m_context);
    if (!fallback)
        fallback = namedPaymentType(QStringLiteral("Default"));
    cache(defaultKey, fallback);
    return fallback;
}

MOPaymentType *INXMLImporter::namedPaymentType(const QString &typeName)
{
    if (MOPaymentType *made = lastWithValue<MOPaymentType>("name", typeName))
        return made;
    auto *type = MOPaymentType::insertPaymentType(m_context);
    type->setName(typeName);
    cache(QStringLiteral("PaymentType\nname\n") + typeName, type);
    return type;
}

MOEntryType *INXMLImporter::builtInType(const QString &typeName)
{
    if (MOEntryType *found = lastWithValue<MOEntryType>("typeName", typeName))
        return found;
    MOEntryType *type = MOEntryType::insertBuiltInEntryTypeForName(typeName, m_context);
    if (type)
        cache(QStringLiteral("EntryType\ntypeName\n") + typeName, type);
    return type;
}

void INXMLImporter::noteCounter(const QString &entityName, std::optional<qint64> value)
{
    if (value && *value > m_highestCounter.value(entityName, 0))
        m_highestCounter.insert(entityName, *value);
}

// The kinds.

ManagedObject *INXMLImporter::importCurrency(const XMLElement &element)
{
    willImport(element);
    auto *currency = insert<MOCurrency>(m_context);
    currency->setCode(element.string("code"));
    currency->setLocale(element.string("locale"));
    if (const std::optional<Decimal> exchange = decimal(element, "exchange"))
        currency->setExchange(*exchange);
    currency->setRounding(decimal(element, "rounding"));
    record(element, currency);
    return currency;
}

ManagedObject *INXMLImporter::importClientGroup(const XMLElement &element)
{
    willImport(element);
    auto *group = insert<MOClientGroup>(m_context);
    group->setName(element.string("name"));
    madeWithValue(MOClientGroup::kEntityName, "name", group->name(), group);
    record(element, group);
    return group;
}

ManagedObject *INXMLImporter::importTaxGroup(const XMLElement &element)
{
    willImport(element);
    auto *group = insert<MOTaxGroup>(m_context);
    group->setName(element.string("name"));
    madeWithValue(MOTaxGroup::kEntityName, "name", group->name(), group);
    group->setShortName(element.string("shortName"));
    record(element, group);
    return group;
}

ManagedObject *INXMLImporter::importTaxRule(const XMLElement &element)
{
    willImport(element);
    auto *rule = insert<MOTaxRule>(m_context);
    rule->setTax1Name(element.string("tax1Name"));
    rule->setTax2Name(element.string("tax2Name"));
    rule->setTax3Name(element.string("tax3Name"));
    rule->setTax1Rate(decimal(element, "tax1Rate"));
    rule->setTax2Rate(decimal(element, "tax2Rate"));
    rule->setTax3Rate(decimal(element, "tax3Rate"));
    rule->setTax1Mode(XMLInterchangeFormat::taxModeFromText(element.string("tax1Mode")));
    rule->setTax2Mode(XMLInterchangeFormat::taxModeFromText(element.string("tax2Mode")));
    rule->setTax3Mode(XMLInterchangeFormat::taxModeFromText(element.string("tax3Mode")));
    rule->setTaxGroup(static_cast<MOTaxGroup *>(group(element.lastChild("taxGroup"), MOTaxGroup::kEntityName)));
    rule->setClientGroup(
        static_cast<MOClientGroup *>(group(element.lastChild("clientGroup"), MOClientGroup::kEntityName)));
    record(element, rule);
    return rule;
}

ManagedObject *INXMLImporter::importItemGroup(const XMLElement &element)
{
    willImport(element);
    auto *itemGroup = insert<MOItemGroup>(m_context);
    itemGroup->setName(element.string("name"));
    madeWithValue(MOItemGroup::kEntityName, "name", itemGroup->name(), itemGroup);
    itemGroup->setTaxGroup(
        static_cast<MOTaxGroup *>(group(element.lastChild("taxGroup"), MOTaxGroup::kEntityName)));
    record(element, itemGroup);
    return itemGroup;
}

MOClient *INXMLImporter::importClient(const XMLElement &element)
{
    willImport(element);
    const QString nr = element.string("nr");
    MOClient *client = INClientController(m_context).createDefaultClient(nr.isNull() ? NumberTearing::TearNext
                                                                                     : NumberTearing::None);
    if (!nr.isNull())
        client->setNr(nr);
    madeWithValue(MOClient::kEntityName, "nr", client->nr(), client);
    if (element.hasChild("counterValue")) {
        client->setCounterValue(int32(element, "counterValue"));
        noteCounter(QString::fromLatin1(MOClient::kEntityName), client->counterValue());
    }
    client->setCompany(element.string("company"));
    client->setWebsite(element.string("website"));
    client->setTaxId(element.string("taxId"));
    client->setComments(element.string("notes"));
    if (element.hasChild("dueDays"))
        client->setDueDays(int32(element, "dueDays"));
    client->setABUniqueID(element.string("addressBookId"));
    client->setIsCompany(element.boolAttribute("isCompany"));
    client->setIsSupplier(element.boolAttribute("isSupplier"));
    // A file says "isClient" only where the client flag is not the opposite of the supplier flag.
    const QString isClient = element.attribute("isClient");
    client->setIsClient(isClient.isNull() ? !client->isSupplier() : XMLInterchangeFormat::boolFromText(isClient));
    const XMLElement formOfAddress = element.lastChild("formOfAddress");
    if (!formOfAddress.isNull()) {
        client->setFormOfAddress(formOfAddress.text());
        client->setUseFormOfAddress(formOfAddress.boolAttribute("isActive"));
    }
    if (element.hasChild("usesGrossPrices"))
        client->setTaxCalculationStrategy(element.boolean("usesGrossPrices") ? 1 : 2);
    const XMLElement bank = element.lastChild("bankAccount");
    if (!bank.isNull()) {
        client->setBankAccountNr(bank.string("accountNumber"));
        client->setBankAccountOwner(bank.string("accountOwner"));
        client->setBankCode(bank.string("bankCode"));
        client->setBankName(bank.string("bankName"));
        client->setBankSwiftBic(bank.string("swiftCode"));
        client->setBankSepa(bank.string("sepa"));
    }
    const QList<XMLElement> contacts = element.children("contact");
    for (const XMLElement &child : contacts) {
        MOClientContact *contact = importContact(child, *client);
        if (child.boolAttribute("isDefault"))
            client->setDefaultContact(contact);
    }
    if (contacts.isEmpty())
        client->addNewClientContact();
    const QList<XMLElement> addresses = element.children("address");
    for (const XMLElement &child : addresses) {
        MOAddress *address = importAddress(child, *client);
        if (child.boolAttribute("isDefault"))
            client->setDefaultAddress(address);
    }
    if (addresses.isEmpty())
        client->addNewAddress();
    for (const XMLElement &child : element.children("payment")) {
        if (MOPayment *payment = importPayment(child, nullptr))
            payment->setClient(client);
    }
    client->setClientGroup(
        static_cast<MOClientGroup *>(group(element.lastChild("clientGroup"), MOClientGroup::kEntityName)));
    importAttributes(element, *client);
    record(element, client);
    return client;
}

MOClientContact *INXMLImporter::importContact(const XMLElement &element, MOClient &client)
{
    MOClientContact *contact = client.addNewClientContact();
    contact->setFirstName(element.string("firstName"));
    contact->setLastName(element.string("lastName"));
    contact->setDepartment(element.string("department"));
    contact->setEmail(element.string("email"));
    contact->setFax(element.string("fax"));
    contact->setMobile(element.string("mobile"));
    contact->setPhone(element.string("phone"));
    contact->setTitle(element.string("title"));
    contact->setSalutationString(element.string("salutation"));
    record(element, contact);
    return contact;
}

MOAddress *INXMLImporter::importAddress(const XMLElement &element, MOClient &client)
{
    MOAddress *address = client.addNewAddress();
    address->setABIdentifier(element.string("addressBookId"));
    address->setStreetNr(element.string("street"));
    address->setZip(element.string("zip"));
    address->setCity(element.string("city"));
    address->setState(element.string("state"));
    address->setCountry(element.string("country"));
    address->setLabel(element.string("label"));
    address->setRecipient(element.string("recipient"));
    record(element, address);
    return address;
}

MOPayment *INXMLImporter::importPayment(const XMLElement &element, MOEntry *entry)
{
    auto *payment = insert<MOPayment>(m_context);
    payment->setAmount(decimal(element, "amount").value_or(Decimal()));
    payment->setPaymentDate(date(element, "paymentDate"));
    payment->setSlip(element.string("slip"));
    payment->setIsOutgoing(element.boolean("isOutgoing"));
    payment->setPaymentType(paymentType(element.string("paymentType")));
    if (entry) {
        // A document's payments are in its currency and for its client.
        payment->setEntry(entry);
        payment->setClient(entry->client());
        payment->setCurrency(entry->currency());
    } else {
        payment->setCurrency(currency(element));
    }
    return payment;
}

MOProject *INXMLImporter::importProject(const XMLElement &element)
{
    willImport(element);
    auto *project = insert<MOProject>(m_context);
    project->setNr(element.string("nr"));
    project->setName(element.string("name"));
    madeWithValue(MOProject::kEntityName, "nr", project->nr(), project);
    madeWithValue(MOProject::kEntityName, "name", project->name(), project);
    project->setWebsite(element.string("website"));
    project->setComments(element.string("notes"));
    project->setRelatedFolder(element.string("projectFolder"));
    project->setIsActive(!element.boolAttribute("isArchived"));
    if (element.hasChild("counterValue")) {
        project->setCounterValue(int32(element, "counterValue"));
        noteCounter(QString::fromLatin1(MOProject::kEntityName), project->counterValue());
    }
    const XMLElement clientElement = element.lastChild("client");
    MOClient *client = lookupClient(clientElement);
    if (!client && !clientElement.isNull())
        client = importClient(clientElement);
    project->setClient(client);
    importAttributes(element, *project);
    record(element, project);
    return project;
}

MOCategory *INXMLImporter::categoryOfCatalog(const XMLElement &element, const QString &title)
{
    MOCategory *category = lastWithValue<MOCategory>("title", title);
    if (!category) {
        category = insert<MOCategory>(m_context);
        category->setTitle(title);
        cache(QStringLiteral("Category\ntitle\n") + title, category);
        record(element, category);
    }
    return category;
}

bool INXMLImporter::importCatalogItem(const XMLElement &element, MOCategory *category)
{
    MOItem *item = importItem(element);
    if (!item)
        return false;
    item->setCategory(category);
    return didImport(item);
}

ManagedObject *INXMLImporter::importCatalog(const XMLElement &element)
{
    // A catalogue holds its items and their stock, which grows with the documents delivered: its items
    // are told to the delegate one by one, as root elements are, so that it saves them in pages. Read
    // from a file, it comes in parts (its title, then each item), as one expansion of megabytes would
    // hold the thread for a second.
    if (m_reader && m_reader->readsInParts())
        return importCatalogInParts(element);
    willImport(element);
    MOCategory *category = categoryOfCatalog(element, element.string("title"));
    const ManagedObjectHold held(category);
    for (const XMLElement &child : element.children("item")) {
        if (!importCatalogItem(child, category))
            return nullptr;
    }
    return category;
}

ManagedObject *INXMLImporter::importCatalogInParts(const XMLElement &element)
{
    // Its title comes before its items (as written); a title after them names nothing. The catalogue is
    // announced while its title is read (passed parts are gone), or at its first item without one.
    QString title;
    bool announced = false;
    MOCategory *category = nullptr;
    ManagedObjectHold held;
    const auto ensureCategory = [&] {
        if (category)
            return;
        if (!std::exchange(announced, true))
            willImport(element);
        category = categoryOfCatalog(element, title);
        held = ManagedObjectHold(category);
    };
    Error error;
    while (const xmlNodePtr node = m_reader->nextPart(&error)) {
        const XMLElement part(node);
        const QString name = part.name();
        if (name == u"title" && !category) {
            title = part.text();
            if (!std::exchange(announced, true))
                willImport(element);
        } else if (name == u"item") {
            ensureCategory();
            if (!importCatalogItem(part, category))
                return nullptr;
        }
    }
    if (m_reader->failed()) {
        note(error);
        return nullptr;
    }
    ensureCategory();
    return category;
}

MOItem *INXMLImporter::importItem(const XMLElement &element)
{
    willImport(element);
    auto *item = insert<MOItem>(m_context);
    item->setNr(element.string("nr"));
    madeWithValue(MOItem::kEntityName, "nr", item->nr(), item);
    item->setTitle(element.string("title"));
    item->setDesc(element.string("description"));
    item->setComments(element.string("notes"));
    if (element.hasChild("counterValue")) {
        item->setCounterValue(int32(element, "counterValue"));
        noteCounter(QString::fromLatin1(MOItem::kEntityName), item->counterValue());
    }
    item->setCurrency(currency(element));
    item->setItemGroup(itemGroup(element));
    const Decimal price = decimal(element, "price").value_or(Decimal());
    if (element.lastChild("price").boolAttribute("isGrossPrice"))
        item->setGrossPrice(price);
    else
        item->setPrice(price);
    item->setCostPrice(decimal(element, "costPrice"));
    item->setLabelColorIndex(ColorLabel::indexForName(element.string("color")).value_or(0));
    item->setUnit(unit(element, "unit"));
    // An item's stock grows with the documents delivered: told to the delegate entry by entry.
    const ManagedObjectHold held(item);
    for (const XMLElement &child : element.children("stock")) {
        auto *stock = insert<MOStock>(m_context);
        stock->setDate(date(child, "date"));
        stock->setQuantity(decimal(child, "quantity").value_or(Decimal()));
        stock->setSupplier(static_cast<MOClient *>(referenced(child.lastChild("supplier"), MOClient::kEntityName)));
        stock->setItem(item);
        if (!didImport(stock))
            return nullptr;
    }
    importAttributes(element, *item);
    record(element, item);
    return item;
}

ManagedObject *INXMLImporter::importEntryType(const XMLElement &element)
{
    MOEntryType *type = MOEntryType::insertEntryType(m_context, element.boolAttribute("isAttachment"));
    type->setLabel(element.string("label"));
    madeWithValue(MOEntryType::kEntityName, "label", type->label(), type);
    type->setEmailBody(element.string("emailBody"));
    type->setEmailSubject(element.string("emailSubject"));
    type->setSubject(element.string("subject"));
    type->setHeader(element.string("header"));
    type->setFooter(element.string("footer"));
    if (element.hasChild("numberFormat"))
        type->setNumberFormat(element.string("numberFormat"));
    type->setUsesCostPrices(element.boolean("usesCostPrices"));
    type->setCounter(int32(element, "counter").value_or(1));
    type->setDueDays(int32(element, "dueDays").value_or(0));
    type->setShowsInSidebar(true);
    type->setStockModifier(XMLInterchangeFormat::stockModifierFromText(element.string("stockControl")));
    if (const std::optional<int> balance = XMLInterchangeFormat::balanceTypeFromText(element.string("balanceType")))
        type->setBalanceType(*balance);
    record(element, type);
    return type;
}

MOEntry *INXMLImporter::importEntry(const XMLElement &element)
{
    willImport(element);
    auto *entry = insert<MOEntry>(m_context);

    MOEntryType *type = nullptr;
    const QString typeName = element.attribute("type");
    const QString typeLabel = element.attribute("typeLabel");
    const QString typeRef = element.attribute("typeRef");
    if (kBuiltInTypeNames.contains(typeName)) {
        type = builtInType(typeName);
    } else if (!typeLabel.isNull()) {
        type = lastWithValue<MOEntryType>("label", typeLabel);
        if (!type) {
            type = insert<MOEntryType>(m_context);
            type->setLabel(typeLabel);
            type->setShowsInSidebar(true);
            cache(QStringLiteral("EntryType\nlabel\n") + typeLabel, type);
        }
    } else if (!typeRef.isNull()) {
        type = static_cast<MOEntryType *>(objectForId(MOEntryType::kEntityName, typeRef));
    }
    if (!type)
        type = builtInType(QStringLiteral("Invoice"));
    entry->setEntryType(type);

    const XMLElement clientElement = element.lastChild("client");
    MOClient *client = lookupClient(clientElement);
    if (!client && !clientElement.isNull())
        client = importClient(clientElement);
    entry->setClient(client);
    QString contactRef = clientElement.attribute("contactRef");
    if (contactRef.isNull())
        contactRef = element.lastChild("contact").attribute("ref");
    if (ManagedObject *contact = objectForId(MOClientContact::kEntityName, contactRef))
        entry->setContact(static_cast<MOClientContact *>(contact));
    QString addressRef = clientElement.attribute("addressRef");
    if (addressRef.isNull())
        addressRef = element.lastChild("address").attribute("ref");
    if (ManagedObject *address = objectForId(MOAddress::kEntityName, addressRef))
        entry->setAddress(static_cast<MOAddress *>(address));
    const XMLElement projectElement = element.lastChild("project");
    MOProject *project = lookupProject(projectElement);
    if (!project && !projectElement.isNull())
        project = importProject(projectElement);
    entry->setProject(project);
    entry->setClientGroup(
        static_cast<MOClientGroup *>(group(element.lastChild("clientGroup"), MOClientGroup::kEntityName)));

    entry->setNr(element.string("nr"));
    entry->setSubject(element.string("subject"));
    entry->setHeader(element.string("header"));
    entry->setFooter(element.string("footer"));
    entry->setComments(element.string("notes"));
    entry->setActionDateFrom(date(element, "actionFromDate"));
    entry->setActionDateTo(date(element, "actionToDate"));
    entry->setSentDate(date(element, "sentDate"));
    entry->setDueDate(date(element, "dueDate"));
    entry->setEmailedAt(date(element, "emailDate"));
    entry->setPrintedAt(date(element, "printDate"));
    entry->setEntryDate(date(element, "entryDate"));
    entry->setCurrencyFetchedAt(date(element, "currencyFetchDate"));
    entry->setCounterValue(int32(element, "counterValue"));
    entry->setCcounterValue(int32(element, "ccounterValue"));
    entry->setPcounterValue(int32(element, "pcounterValue"));
    if (entry->counterValue() && type && *entry->counterValue() > m_highestEntryCounter.value(type, 0)) {
        if (!m_highestEntryCounter.contains(type))
            m_countedTypes.emplace_back(type);
        m_highestEntryCounter.insert(type, *entry->counterValue());
    }

    const XMLElement recurring = element.lastChild("recurring");
    if (!recurring.isNull()) {
        Error error;
        const std::optional<qint64> period = recurring.integerValue(&error);
        note(error);
        entry->setRecurringPeriod(int(std::clamp<qint64>(period.value_or(1), 1, SHRT_MAX)));
        entry->setRecurringMode(XMLInterchangeFormat::recurringModeFromText(recurring.attribute("mode")));
    }
    if (element.hasChild("accepted"))
        entry->setStatus(element.boolean("accepted") ? 1 : 2);

    entry->setCurrency(currency(element));
    // A document without a rate is at rate 1 for the model already, so an absent rate stays absent, as
    // the application's own documents have it; a zero rate, which nothing can divide by, is 1.
    if (const std::optional<Decimal> rate = decimal(element, "currencyRate"))
        entry->setCurrencyRate(rate->isZero() ? Decimal(1) : *rate);
    if (const std::optional<Decimal> discount = decimal(element, "discount"))
        entry->setDiscountRate(*discount);
    entry->setCalculatesWithTax(element.boolean("usesGrossPrices"));
    entry->setRequiredPayment(decimal(element, "requiredPayment"));
    entry->setRequiredPaymentIncAC(!element.lastChild("requiredPayment").boolAttribute("excludeAdditionalCosts"));

    // Payments of every document, attachable ones too: the file carries them for all.
    for (const XMLElement &child : element.children("payment"))
        importPayment(child, entry);
    qint64 position = 0;
    for (const XMLElement &child : element.lastChild("lines").children()) {
        if (MOLineItem *line = importLineItem(child, position))
            line->setEntry(entry);
        ++position;
    }
    importAttributes(element, *entry);

    QStringList sources;
    for (const XMLElement &child : element.children("referencedEntry"))
        sources.append(child.attribute("ref"));
    const QString id = idOf(element);
    if (!sources.isEmpty())
        m_links.append({id, sources});
    record(id, entry);
    return entry;
}

const INXMLImporter::LineSlots &INXMLImporter::lineSlots()
{
    if (!m_lineSlots.entity) {
        const EntityDescription *entity
            = m_context.persistentStoreCoordinator()->model().entity(QString::fromLatin1(MOLineItem::kEntityName));
        const auto slot = [entity](const char *name) { return entity->propertyIndex(QString::fromLatin1(name)); };
        m_lineSlots = { entity,
                        slot("type"),
                        slot("order"),
                        slot("title"),
                        slot("desc"),
                        slot("price"),
                        slot("actionDate"),
                        slot("costPrice"),
                        slot("quantity1"),
                        slot("quantity2"),
                        slot("usesSecondQuantity"),
                        slot("discountRate"),
                        slot("itemNr") };
    }
    return m_lineSlots;
}

MOLineItem *INXMLImporter::importLineItem(const XMLElement &element, qint64 order)
{
    const QString type = XMLInterchangeFormat::lineTypeForElement(element.name());
    if (type.isEmpty())
        return nullptr;
    // The line's own values go in with it: set one by one, each would be a change told to the context
    // and to everything computed from lines, for a line that nobody observes yet. Its order is among
    // them, before it joins its document (an order set within a document tells every subtotal of it).
    // By slot, looked up once: a map keyed by name per line was an allocation per value of two million
    // lines, and a look-up by name each.
    const LineSlots &at = lineSlots();
    std::vector<ManagedObjectContext::SlotValue> &values = m_lineValues;
    values.clear();
    values.emplace_back(at.type, type);
    values.emplace_back(at.order, order);
    const auto text = [&values](int slot, const QString &value) {
        values.emplace_back(slot, value.isNull() ? QVariant() : QVariant(value));
    };
    const auto amount = [&values](int slot, const std::optional<Decimal> &value) {
        values.emplace_back(slot, DecimalAdditions::valueFromOptionalDecimal(value));
    };
    if (type == MOLineItem::kTitle || type == MOLineItem::kSubtotal) {
        text(at.title, element.text());
    } else if (type == MOLineItem::kNote) {
        text(at.desc, element.text());
    } else if (type == MOLineItem::kAdditionalCost) {
        text(at.title, element.string("title"));
        amount(at.price, decimal(element, "price"));
    } else if (type == MOLineItem::kItem) {
        text(at.title, element.string("title"));
        amount(at.price, decimal(element, "price"));
        const QDateTime actionDate = date(element, "date");
        values.emplace_back(at.actionDate, actionDate.isValid() ? QVariant(actionDate) : QVariant());
        amount(at.costPrice, decimal(element, "costPrice"));
        amount(at.quantity1, decimal(element, "quantity1"));
        amount(at.quantity2, decimal(element, "quantity2"));
        // Files only carry a second quantity for lines that use it.
        values.emplace_back(at.usesSecondQuantity,
                            element.boolean("usesSecondQuantity") || element.hasChild("quantity2"));
        amount(at.discountRate, decimal(element, "rebate"));
        text(at.desc, element.string("description"));
        text(at.itemNr, element.string("nr"));
    }
    auto *line = static_cast<MOLineItem *>(m_context.insertNewObject(*at.entity, values));
    // A new line's to-ones are empty: only those the file names are set (setting an empty one empty
    // still looks the key up by name, twice a line for the units a line seldom has).
    if (type == MOLineItem::kAdditionalCost || type == MOLineItem::kItem) {
        if (MOItemGroup *group = itemGroup(element))
            line->setItemGroup(group);
        if (type == MOLineItem::kItem) {
            if (MOUnit *unit1 = unit(element, "unit1"))
                line->setUnit1(unit1);
            if (MOUnit *unit2 = unit(element, "unit2"))
                line->setUnit2(unit2);
            if (MOUnit *unit3 = unit(element, "unit3"))
                line->setUnit3(unit3);
        }
        importAttributes(element, *line);
    }
    const XMLElement itemElement = element.lastChild("item");
    if (!itemElement.isNull()) {
        MOItem *item = nullptr;
        // By number only when the file gives one: a missing number matches no item.
        const QString nr = itemElement.attribute("nr");
        if (!nr.isNull())
            item = lastWithValue<MOItem>("nr", nr);
        if (!item)
            item = static_cast<MOItem *>(referencedOften(itemElement, MOItem::kEntityName));
        line->setItem(item);
    }
    return line;
}

void INXMLImporter::makeIndexesOfJoined()
{
    PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    if (!coordinator)
        return;
    Error error;
    bool made = true;
    // In one transaction: a few indexes of two tables, a fraction of a second at a hundred thousand documents.
    SaveWriteScope::write(m_context, [&] {
        made = coordinator->makeMissingIndexes({}, &error, std::chrono::hours(1),
                                               { QString::fromLatin1(MOPayment::kEntityName), QStringLiteral("EntryLink") });
    });
    // Without them the joins read the same, only slower; the import's end makes them again.
    if (!made)
        InterchangeLog::warning(QStringLiteral("The import reads its joined documents without indexes: %1")
                                    .arg(error.localizedDescription()));
}

void INXMLImporter::readJoined(qsizetype first, qsizetype end)
{
    // A join keeps the balances of both documents and of those linked to them, which read their payments
    // and links: read together, a few statements for hundreds of joins. The page written behind holds the
    // store until it is written: waited for with the window redrawing, not in the first read.
    SaveWriteScope::awaitBehind(m_context);
    QList<ManagedObject *> documents;
    for (qsizetype index = first; index < end; ++index) {
        const auto &[id, sources] = m_links.at(index);
        documents.append(objectForId(MOEntry::kEntityName, id));
        for (const QString &ref : sources)
            documents.append(objectForId(MOEntry::kEntityName, ref));
    }
    documents.removeAll(nullptr);
    m_context.prefetch(documents, { QStringLiteral("payments"), QStringLiteral("sourceLinks.sourceEntry.payments"),
                                    QStringLiteral("destinationLinks.destinationEntry.payments") });
}

void INXMLImporter::importAttributes(const XMLElement &element, MOAttributedEntity &object)
{
    for (const XMLElement &child : element.children("attribute")) {
        const QString name = child.attribute("name");
        if (name.isNull())
            continue;
        if (MOAttributeValue *value = object.attributeValueForName(name, true))
            value->setValue(child.text());
    }
}

bool INXMLImporter::finishImport(qint64 bytesRead)
{
    m_bytesRead = bytesRead;
    // Each join reads both documents again: told to the delegate one by one, as the file's elements are,
    // so that thousands of them are saved in pages and the window keeps redrawing meanwhile. Their
    // documents are read for 64 joins at a time, and again once a page's save let them go: a read is
    // one stretch without a redraw, 30-60 ms of the main thread's for 256 joins.
    constexpr qsizetype kJoinsReadTogether = 64;
    // Each read goes through the payments and links of the documents joined: the indexes of those tables,
    // put off while the import filled them, are made first, where a page's write runs (off the main
    // thread in a paged import). Without, every read went through every payment, a tenth of a second and
    // more of the main thread's for each few hundred joins.
    if (!m_links.isEmpty())
        makeIndexesOfJoined();
    qsizetype readUpTo = 0;
    qint64 pagesAtRead = m_pagesSaved;
    for (qsizetype index = 0; index < m_links.size(); ++index) {
        if (index >= readUpTo || pagesAtRead != m_pagesSaved) {
            readUpTo = std::min(m_links.size(), index + kJoinsReadTogether);
            pagesAtRead = m_pagesSaved;
            readJoined(index, readUpTo);
        }
        const auto &[id, sources] = m_links.at(index);
        auto *entry = static_cast<MOEntry *>(objectForId(MOEntry::kEntityName, id));
        if (!entry)
            continue;
        QSet<ManagedObject *> linked;
        for (const QString &ref : sources) {
            ManagedObject *source = objectForId(MOEntry::kEntityName, ref);
            if (!source || linked.contains(source))
                continue;
            linked.insert(source);
            static_cast<MOEntry *>(source)->addDestinationEntry(entry);
        }
        if (!didImport(entry))
            return false;
    }
    // Numbers handed out later must not repeat the numbers read.
    for (auto it = m_highestCounter.cbegin(); it != m_highestCounter.cend(); ++it) {
        const QString parameter = INNumberRoll::kCounterParameterPrefix + it.key();
        const QVariant current = ContextParameters::parameterObjectValueForName(m_context, parameter);
        if (current.toLongLong() < it.value())
            ContextParameters::setParameterObjectValue(m_context, QVariant(it.value()), parameter);
    }
    for (auto it = m_highestEntryCounter.cbegin(); it != m_highestEntryCounter.cend(); ++it) {
        MOEntryType *source = INEntryNumberRoll::counterSourceForEntryType(it.key());
        if (source && source->counter() <= it.value())
            source->setCounter(int(it.value() + 1));
    }
    return true;
}
