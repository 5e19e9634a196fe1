/*
 * Gives scripts their view of the model: for each entity, a list of Property records whose
 * closures read model values as plain data (text, exact amounts as text, ISO dates in UTC, unique
 * ids) and turn script values back into model values. The public functions find a property by the
 * object's entity or its nearest parent entity. They then check deprecation, read-only and the
 * document lock in that order before running the closure. Inner helpers throw Refusal, and
 * reporting turns it, or any std::exception, into a Failure and an empty result.
 */
#include "Model/Scripting/ScriptingObjectModel.h"

#include "Model/Base/MOAttributedEntity.h"
#include "Model/Base/MOBase.h"
#include "Model/Controllers/INClientController.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOAttributeValue.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOUnit.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <functional>

namespace ScriptingObjectModel {
namespace {

QString tr(const char *text)
{
    // Translates under the context "ScriptingObjectModel", so every message in this file shares
    // one translation context.
    return QCoreApplication::translate("ScriptingObjectModel", text);
}

// Refused values and lookups: a thrown failure unwinds to the public function that reports it.
struct Refusal
{
    // Carries the error number (0 unless given, such as kNotModifiableErrorNumber for a locked
    // document) and the text that reach the caller's Failure.
    Failure failure;
};

[[noreturn]] void refuse(const QString &message, int number = 0)
{
    // Only reporting catches this, and insertElement rethrows it on purpose. Every call must
    // therefore run inside a function passed to reporting.
    throw Refusal { Failure { number, message } };
}

struct ElementList
{
    // The name scripts use for the list; entityName is the entity fetched for it, and sortKey
    // orders the fetched objects.
    const char *key;
    const char *entityName;
    const char *sortKey;
};

// The order here is the order elementListKeys reports. For an entity name, containerKeyForEntity
// returns the first list that matches it.
constexpr ElementList kElementLists[] = {
    { "scriptingEntries", "Entry", "creationDate" },
    { "scriptingClients", "Client", "creationDate" },
    { "scriptingClientContacts", "ClientContact", "firstName" },
    { "scriptingAttributeValues", "AttributeValue", "value" },
    { "scriptingAddresses", "Address", "zip" },
    { "scriptingCategories", "Category", "title" },
    { "scriptingLineItems", "LineItem", "order" },
    { "scriptingItems", "Item", "creationDate" },
};

const ElementList *elementList(const QString &key)
{
    // A linear search; an unknown key gives null, which elements and insertElement must handle.
    for (const ElementList &list : kElementLists) {
        if (key == QLatin1String(list.key))
            return &list;
    }
    return nullptr;
}

// --- Values in plain data --------------------------------------------------------------------------------

enum class Kind { Text, Number, Amount, Truth, Date, Object, Objects };

QVariant plain(const QVariant &value, Kind kind)
{
    // Nil gives an invalid QVariant whatever the kind, so scripts see no value rather than a zero
    // or empty text.
    if (ValueComparison::isNil(value))
        return {};
    switch (kind) {
    case Kind::Amount:
        // Exact: money never passes through a binary fraction on its way out.
        return ValueComparison::toDecimal(value).toString();
    case Kind::Number:
        // A whole number stays an integer (a stored 3 gives 3). A Decimal or a fractional value
        // goes out as a double.
        return KeyValue::isNumber(value) && !ValueComparison::isDecimal(value) ? QVariant(value.toLongLong())
                                                                               : QVariant(value.toDouble());
    case Kind::Truth:
        return value.toBool();
    case Kind::Date:
        return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case Kind::Object: {
        auto *object = dynamic_cast<MOBase *>(KeyValue::object(value));
        // Objects go out as their unique id text; a value that is not an MOBase gives no value.
        return object ? QVariant(object->uniqueID()) : QVariant();
    }
    case Kind::Objects: {
        QStringList ids;
        // Elements that are not MOBase objects are skipped, so the id list can be shorter than the
        // stored list.
        for (const QVariant &element : value.toList()) {
            if (auto *object = dynamic_cast<MOBase *>(KeyValue::object(element)))
                ids.append(object->uniqueID());
        }
        return ids;
    }
    case Kind::Text:
        // Text, and any kind not handled above, becomes the value's own toString.
        break;
    }
    return value.toString();
}

bool isText(const QVariant &value)
{
    // Only a real QString counts; a number or a byte array is not text, even when it would
    // convert.
    return value.metaType().id() == QMetaType::QString;
}

std::optional<Decimal> decimalFrom(const QVariant &value, const QString &key)
{
    // Nil gives no number, which the writers take as clearing the value.
    if (ValueComparison::isNil(value))
        return std::nullopt;
    Decimal number = Decimal::notANumber();
    // Text is parsed exactly, whole numbers convert exactly, and doubles go through
    // Decimal::fromDouble. Every other type stays NaN.
    if (isText(value))
        number = Decimal::fromString(value.toString());
    else if (KeyValue::isWholeNumber(value))
        number = Decimal(value.toLongLong());
    else if (value.metaType().id() == QMetaType::Double)
        number = Decimal::fromDouble(value.toDouble());
    // For example, "abc", a bool or a date all end here and are refused, naming the property.
    if (number.isNaN())
        refuse(tr("'%1' takes a number, such as \"12.50\".").arg(key));
    return number;
}

QVariant modelValue(const QVariant &value, Kind kind, const QString &key)
{
    // Nil passes through as an empty QVariant for every kind, before any type check.
    if (ValueComparison::isNil(value))
        return {};
    switch (kind) {
    case Kind::Text:
        if (!isText(value))
            refuse(tr("'%1' takes text.").arg(key));
        return value;
    case Kind::Amount:
        // This dereference cannot be empty, because nil already returned above.
        return QVariant::fromValue(*decimalFrom(value, key));
    case Kind::Number: {
        const Decimal number = *decimalFrom(value, key);
        // Any fraction digits are refused, so "12.5" fails even though it is a number.
        if (number.scale() > 0)
            refuse(tr("'%1' takes a whole number.").arg(key));
        return number.toInt64();
    }
    case Kind::Truth:
        // Only a real bool is accepted; 1 or "true" is refused.
        if (value.metaType().id() != QMetaType::Bool)
            refuse(tr("'%1' takes true or false.").arg(key));
        return value;
    case Kind::Date: {
        // Only text in ISO form is read; a number or a Date object that is not text is refused. A
        // valid date is stored in UTC.
        const QDateTime date = isText(value) ? QDateTime::fromString(value.toString(), Qt::ISODateWithMs) : QDateTime();
        if (!date.isValid())
            refuse(tr("'%1' takes a date in ISO 8601 form, such as \"2026-12-14T09:30:00Z\".").arg(key));
        return date.toUTC();
    }
    // No property of these kinds is written through modelValue: references use referenced, lists
    // have no writer. Reaching here is refused.
    case Kind::Object:
    case Kind::Objects:
        break;
    }
    refuse(tr("'%1' cannot be set.").arg(key));
}

// The object a unique id names, of the entity given; a text that names none is refused.
template<class Entity> Entity *referenced(ManagedObjectContext &context, const QVariant &value, const QString &key)
{
    // Nil gives null, which the property's assign stores as clearing the relationship.
    if (ValueComparison::isNil(value))
        return nullptr;
    if (!isText(value))
        refuse(tr("'%1' takes the unique id of an object.").arg(key));
    Error error;
    ManagedObject *found = ContextSync::objectForUniqueID(context, value.toString(), &error);
    // A lookup failure is refused with the store's own text.
    if (!error.isNull())
        refuse(error.localizedDescription());
    // Also catches an id that names an object of another entity, which is refused just like an id
    // that names nothing.
    auto *entity = dynamic_cast<Entity *>(found);
    if (!entity)
        refuse(tr("No object of the right kind has the unique id \"%1\".").arg(value.toString()));
    return entity;
}

// --- Properties ---------------------------------------------------------------------------------------

// Read as scripts read it (a key, so that the rule is the one the script bridge applies).
bool isLocked(const MOEntry &document)
{
    // Reads through valueForKey rather than a member, so this is the same isLocked value a script
    // would read.
    return document.valueForKey(QStringLiteral("isLocked")).toBool();
}

enum class Lock {
    None, // changes whatever the document's state
    Locked, // refused while the object's document is finalised
};

struct Property
{
    using Reader = std::function<QVariant(MOBase &)>;
    using Writer = std::function<void(MOBase &, const QVariant &)>;

    // The lock rule defaults to None and the deprecation text to empty, so most tables give only
    // the key and the closures.
    Property(QString scriptingKey, Reader reader, Writer writer, Lock lockRule = Lock::None, QString message = {})
        : key(std::move(scriptingKey))
        , read(std::move(reader))
        , write(std::move(writer))
        , lock(lockRule)
        , deprecation(std::move(message))
    { }

    QString key;
    Reader read; // null: write only
    Writer write; // null: read only
    Lock lock = Lock::None;
    QString deprecation; // reading or setting fails with this text
};

QVariant stored(MOBase &object, const char *key, Kind kind)
{
    // The key may be a key path, such as "currency.code", resolved by valueForKey before
    // conversion.
    return plain(object.valueForKey(QString::fromLatin1(key)), kind);
}

Property readOnly(const char *scriptingKey, const char *key, Kind kind)
{
    // The empty writer makes setValue refuse the key as read-only.
    return { QString::fromLatin1(scriptingKey), [key, kind](MOBase &object) { return stored(object, key, kind); }, {} };
}

Property attribute(const char *scriptingKey, const char *key, Kind kind, Lock lock = Lock::None)
{
    const QString name = QString::fromLatin1(scriptingKey);
    // The writer converts with modelValue, using the script name for messages, then stores the
    // result under the model key.
    return { name, [key, kind](MOBase &object) { return stored(object, key, kind); },
             [key, kind, name](MOBase &object, const QVariant &value) {
                 object.setValueForKey(modelValue(value, kind, name), QString::fromLatin1(key));
             },
             lock };
}

Property elements(const char *scriptingKey, std::function<QVariant(MOBase &)> read)
{
    // A read-only list: the reader's objects become their unique ids, in the reader's order.
    return { QString::fromLatin1(scriptingKey), [read = std::move(read)](MOBase &object) {
                return plain(read(object), Kind::Objects);
            },
             {} };
}

Property deprecated(const char *scriptingKey, const char *message)
{
    // Neither reader nor writer: any read or set fails with the message, and propertyKeys leaves
    // it out.
    return { QString::fromLatin1(scriptingKey), {}, {}, Lock::None, QString::fromLatin1(message) };
}

template<class Object> QVariant objectList(const QList<Object *> &objects)
{
    QVariantList list;
    // Each object's toVariant wrapper is collected, so plain can later turn the list into ids.
    for (Object *object : objects)
        list.append(object->toVariant());
    return list;
}

// The objects sorted ascending by one key, as the element lists are.
QVariant sortedBy(QVariant objects, const char *key)
{
    QVariantList list = objects.toList();
    const QString sortKey = QString::fromLatin1(key);
    // Stable, so objects with equal sort values keep the order the relationship gave them.
    std::stable_sort(list.begin(), list.end(), [&](const QVariant &a, const QVariant &b) {
        return ValueComparison::order(KeyValue::valueForKey(a, sortKey), KeyValue::valueForKey(b, sortKey)) < 0;
    });
    return list;
}

QVariant customFields(MOBase &object)
{
    // Not sorted, unlike the other element lists; the ids come out in the stored order.
    return object.valueForKey(QStringLiteral("attributeValues"));
}

MOUnit *unitNamed(MOBase &object, const QVariant &value, const QString &key)
{
    if (ValueComparison::isNil(value))
        return nullptr;
    // Only text names a unit; a number is refused rather than taken as a name.
    if (!isText(value))
        refuse(tr("'%1' takes the name of a unit.").arg(key));
    // An unknown name clears the unit: scripts never make units.
    return MOUnit::unitForDisplayString(value.toString(), *object.managedObjectContext(), false);
}

QVariant unitName(const MOUnit *unit)
{
    // No unit reads as no value rather than empty text.
    return unit ? QVariant(unit->displayString()) : QVariant();
}

MOCurrency *currencyForCode(MOBase &object, const QVariant &value, const QString &key)
{
    // Nil gives a null currency, clearing it.
    if (ValueComparison::isNil(value))
        return nullptr;
    if (!isText(value))
        refuse(tr("'%1' takes a currency code, such as \"EUR\".").arg(key));
    return MOCurrency::currencyForCode(value.toString(), *object.managedObjectContext(), true);
}

// A to-one relationship that scripts read as the object and set by unique id; `assign` stores the object
// found (or null), so that setters with rules of their own are used.
template<class Entity>
Property reference(const char *scriptingKey, const char *key, std::function<void(MOBase &, Entity *)> assign,
                   Lock lock = Lock::None)
{
    const QString name = QString::fromLatin1(scriptingKey);
    // Reads the related object as its unique id and sets it by id through assign, never through
    // setValueForKey directly.
    return { name, [key](MOBase &object) { return stored(object, key, Kind::Object); },
             [name, assign = std::move(assign)](MOBase &object, const QVariant &value) {
                 assign(object, referenced<Entity>(*object.managedObjectContext(), value, name));
             },
             lock };
}

// A unit that scripts read and set by its display name.
Property unitProperty(const char *scriptingKey, const char *key, Lock lock = Lock::None)
{
    const QString name = QString::fromLatin1(scriptingKey);
    return { name,
             [key](MOBase &object) {
                 // The stored unit object is read back as its display name; a missing unit reads
                 // as no value.
                 return unitName(dynamic_cast<MOUnit *>(KeyValue::object(object.valueForKey(QString::fromLatin1(key)))));
             },
             [key, name](MOBase &object, const QVariant &value) {
                 // The unit found by name (or null) is wrapped and stored under the model key.
                 object.setValueForKey(KeyValue::fromObject(unitNamed(object, value, name)), QString::fromLatin1(key));
             },
             lock };
}

QList<Property> entryProperties()
{
    using K = Kind;
    // The Locked setters are refused while the document is finalised. Print and email dates,
    // comments, subject, header and footer stay changeable.
    return {
        attribute("scriptingNr", "nr", K::Text, Lock::Locked),
        readOnly("scriptingIsDraft", "isDraft", K::Truth),
        readOnly("scriptingIsSent", "isSent", K::Truth),
        readOnly("scriptingIsEmailed", "isEmailed", K::Truth),
        readOnly("scriptingIsPrinted", "isPrinted", K::Truth),
        attribute("scriptingPrintedAt", "printedAt", K::Date),
        attribute("scriptingEmailedAt", "emailedAt", K::Date),
        attribute("scriptingActionDateBegin", "actionDateFrom", K::Date, Lock::Locked),
        attribute("scriptingActionDateEnd", "actionDateTo", K::Date, Lock::Locked),
        attribute("scriptingDueDate", "dueDate", K::Date, Lock::Locked),
        attribute("scriptingEntryDate", "entryDate", K::Date, Lock::Locked),
        attribute("scriptingSentDate", "sentDate", K::Date, Lock::Locked),
        attribute("scriptingComments", "comments", K::Text),
        attribute("scriptingSubject", "subject", K::Text),
        attribute("scriptingHeader", "header", K::Text),
        attribute("scriptingFooter", "footer", K::Text),
        { QStringLiteral("scriptingCurrencyCode"),
          [](MOBase &object) { return stored(object, "currency.code", K::Text); },
          [](MOBase &object, const QVariant &value) {
              // A nil value passes a null currency, so the document's currency is cleared.
              static_cast<MOEntry &>(object).setCurrency(currencyForCode(object, value, QStringLiteral("scriptingCurrencyCode")));
          },
          Lock::Locked },
        { QStringLiteral("scriptingCurrencyRate"), [](MOBase &object) { return stored(object, "currencyRate", K::Amount); },
          [](MOBase &object, const QVariant &value) {
              // Through the rate assignment, which converts the line prices with it.
              static_cast<MOEntry &>(object).setTriggeredCurrencyRate(
                  decimalFrom(value, QStringLiteral("scriptingCurrencyRate")));
          },
          Lock::Locked },
        attribute("scriptingCalculatesWithTax", "calculatesWithTax", K::Truth, Lock::Locked),
        readOnly("scriptingGross", "gross", K::Amount),
        readOnly("scriptingNet", "net", K::Amount),
        readOnly("scriptingTax", "tax", K::Amount),
        readOnly("scriptingTotalPaid", "totalPaid", K::Amount),
        readOnly("scriptingOpenBalance", "openBalance", K::Amount),
        readOnly("scriptingMargin", "margin", K::Amount),
        elements("scriptingLineItems",
                 [](MOBase &object) { return objectList(static_cast<MOEntry &>(object).orderedLineItems()); }),
        reference<MOClientContact>(
            "scriptingContact", "contact",
            [](MOBase &object, MOClientContact *contact) {
                // The contact is set first, then the client follows it only when the two differ.
                auto &entry = static_cast<MOEntry &>(object);
                entry.setContact(contact);
                // A contact of another client takes the document to that client.
                if (contact && contact->client() && entry.client() != contact->client())
                    entry.setClient(contact->client());
            },
            Lock::Locked),
        reference<MOClient>(
            "scriptingClient", "client",
            [](MOBase &object, MOClient *client) { static_cast<MOEntry &>(object).setClient(client); }, Lock::Locked),
        reference<MOAddress>(
            "scriptingAddress", "address",
            [](MOBase &object, MOAddress *address) {
                // Stored through the key, so no setter rules beyond the key-value store apply.
                object.setValueForKey(KeyValue::fromObject(address), QStringLiteral("address"));
            },
            Lock::Locked),
        elements("scriptingCustomFields", customFields),
    };
}

QList<Property> lineItemProperties()
{
    using K = Kind;
    // Every line unit is Locked. A unit made unreadable (unit3) can be set but is left out of
    // propertyKeys, and reading it is refused.
    const auto unit = [](const char *scriptingKey, const char *key, bool readable) {
        Property property = unitProperty(scriptingKey, key, Lock::Locked);
        if (!readable)
            property.read = nullptr;
        return property;
    };
    // Every setter of a line is Locked, so nothing about a line changes while its current document
    // is finalised.
    return {
        attribute("scriptingActionDate", "actionDate", K::Date, Lock::Locked),
        attribute("scriptingCostPrice", "costPrice", K::Amount, Lock::Locked),
        attribute("scriptingDesc", "desc", K::Text, Lock::Locked),
        attribute("scriptingItemNr", "itemNr", K::Text, Lock::Locked),
        attribute("scriptingPrice", "price", K::Amount, Lock::Locked),
        attribute("scriptingTitle", "title", K::Text, Lock::Locked),
        attribute("scriptingQuantity1", "quantity1", K::Amount, Lock::Locked),
        attribute("scriptingQuantity2", "quantity2", K::Amount, Lock::Locked),
        attribute("scriptingDiscountRate", "discountRate", K::Amount, Lock::Locked),
        readOnly("scriptingOrder", "order", K::Number),
        readOnly("scriptingTotal", "total", K::Amount),
        readOnly("scriptingCost", "cost", K::Amount),
        readOnly("scriptingType", "type", K::Text),
        unit("scriptingUnit1", "unit1", true),
        unit("scriptingUnit2", "unit2", true),
        unit("scriptingUnit3", "unit3", false),
        reference<MOEntry>(
            "scriptingEntry", "entry",
            [](MOBase &object, MOEntry *target) {
                // Moving a line into a finalised document changes that document: its own refusal.
                if (target && isLocked(*target))
                    refuse(tr("Entry is locked"), kNotModifiableErrorNumber);
                // setValue has already checked the line's current document; the target was checked
                // just above. Moving a line therefore needs both documents unlocked.
                static_cast<MOLineItem &>(object).setEntry(target);
            },
            Lock::Locked),
        readOnly("scriptingItem", "item", K::Object),
        deprecated("scriptingQuantity", "quantity property is deprecated"),
        deprecated("scriptingTax", "tax property is deprecated"),
        deprecated("scriptingUnit", "unit property is deprecated"),
    };
}

QList<Property> itemProperties()
{
    using K = Kind;
    // Items belong to no document, so none of their setters is Locked.
    return {
        attribute("scriptingCostPrice", "costPrice", K::Amount),
        attribute("scriptingPrice", "price", K::Amount),
        { QStringLiteral("scriptingGrossPrice"), [](MOBase &object) { return stored(object, "grossPrice", K::Amount); },
          [](MOBase &object, const QVariant &value) {
              // Passes the optional number on, so nil reaches setGrossPrice as no value.
              static_cast<MOItem &>(object).setGrossPrice(decimalFrom(value, QStringLiteral("scriptingGrossPrice")));
          } },
        attribute("scriptingDesc", "desc", K::Text),
        attribute("scriptingNr", "nr", K::Text),
        attribute("scriptingTitle", "title", K::Text),
        attribute("scriptingComments", "comments", K::Text),
        attribute("scriptingLabelColorIndex", "labelColorIndex", K::Number),
        unitProperty("scriptingUnit", "unit"),
        { QStringLiteral("scriptingCurrencyCode"), [](MOBase &object) { return stored(object, "currency.code", K::Text); },
          [](MOBase &object, const QVariant &value) {
              // Stored by key, unlike a document, which goes through setCurrency.
              object.setValueForKey(KeyValue::fromObject(currencyForCode(object, value, QStringLiteral("scriptingCurrencyCode"))),
                                    QStringLiteral("currency"));
          } },
        elements("scriptingLineItems",
                 [](MOBase &object) { return sortedBy(object.valueForKey(QStringLiteral("lineItems")), "order"); }),
        readOnly("scriptingSumOfSoldItems", "sumOfSoldItems", K::Amount),
        readOnly("scriptingSumOfAvailableItemsInStock", "sumOfAvailableItemsInStock", K::Amount),
        deprecated("scriptingTax", "tax is not supported anymore. Use item group instead"),
    };
}

QList<Property> clientProperties()
{
    using K = Kind;
    return {
        attribute("scriptingBankAccountNr", "bankAccountNr", K::Text),
        attribute("scriptingBankAccountOwner", "bankAccountOwner", K::Text),
        attribute("scriptingBankCode", "bankCode", K::Text),
        attribute("scriptingBankName", "bankName", K::Text),
        attribute("scriptingBankSwiftBic", "bankSwiftBic", K::Text),
        attribute("scriptingComments", "comments", K::Text),
        attribute("scriptingCompany", "company", K::Text),
        attribute("scriptingIsCompany", "isCompany", K::Truth),
        attribute("scriptingIsSupplier", "isSupplier", K::Truth),
        attribute("scriptingNr", "nr", K::Text),
        attribute("scriptingTaxId", "taxId", K::Text),
        attribute("scriptingWebsite", "website", K::Text),
        readOnly("scriptingDefaultContact", "defaultContact", K::Object),
        readOnly("scriptingDefaultAddress", "defaultAddress", K::Object),
        elements("scriptingContacts",
                 [](MOBase &object) { return sortedBy(object.valueForKey(QStringLiteral("contacts")), "firstName"); }),
        elements("scriptingEntries",
                 [](MOBase &object) { return sortedBy(object.valueForKey(QStringLiteral("entries")), "creationDate"); }),
        elements("scriptingAddresses",
                 [](MOBase &object) { return sortedBy(object.valueForKey(QStringLiteral("addresses")), "zip"); }),
        elements("scriptingCustomFields", customFields),
    };
}

QList<Property> contactProperties()
{
    using K = Kind;
    return {
        attribute("scriptingEmail", "email", K::Text),         attribute("scriptingFax", "fax", K::Text),
        attribute("scriptingFirstName", "firstName", K::Text), attribute("scriptingLastName", "lastName", K::Text),
        attribute("scriptingMobile", "mobile", K::Text),       attribute("scriptingPhone", "phone", K::Text),
        attribute("scriptingTitle", "title", K::Text),         attribute("scriptingSalutation", "salutation", K::Number),
    };
}

QList<Property> addressProperties()
{
    using K = Kind;
    Property label = attribute("scriptingLabel", "label", K::Text);
    // Only the reader is replaced; setting still stores the label itself. For example, an empty
    // label with street "Main 1" reads as "Main 1".
    label.read = [](MOBase &object) {
        const auto &address = static_cast<MOAddress &>(object);
        return QVariant(address.label().isEmpty() ? address.streetNr() : address.label());
    };
    return {
        attribute("scriptingCity", "city", K::Text),
        attribute("scriptingCountry", "country", K::Text),
        label,
        attribute("scriptingRecipient", "recipient", K::Text),
        attribute("scriptingState", "state", K::Text),
        attribute("scriptingStreetNr", "streetNr", K::Text),
        attribute("scriptingZip", "zip", K::Text),
        elements("scriptingEntries", [](MOBase &object) {
            return sortedBy(object.valueForKey(QStringLiteral("entries")), "creationDate");
        }),
    };
}

QList<Property> categoryProperties()
{
    return {
        attribute("scriptingTitle", "title", Kind::Text),
        elements("scriptingItems", [](MOBase &object) {
            return sortedBy(object.valueForKey(QStringLiteral("items")), "creationDate");
        }),
    };
}

QList<Property> attributeValueProperties()
{
    return {
        readOnly("scriptingName", "attribute.name", Kind::Text),
        // A finalised document's custom fields are part of it, as in the console.
        attribute("scriptingValue", "value", Kind::Text, Lock::Locked),
    };
}

// The properties of the object's class, by the entity (or the nearest parent entity) it belongs to.
const QList<Property> &propertiesFor(const ManagedObject &object)
{
    // Built once, on the first call; static initialisation makes that first build happen only once
    // even across threads.
    static const QHash<QString, QList<Property>> tables {
        { QStringLiteral("Entry"), entryProperties() },
        { QStringLiteral("LineItem"), lineItemProperties() },
        { QStringLiteral("Item"), itemProperties() },
        { QStringLiteral("Client"), clientProperties() },
        { QStringLiteral("ClientContact"), contactProperties() },
        { QStringLiteral("Address"), addressProperties() },
        { QStringLiteral("Category"), categoryProperties() },
        { QStringLiteral("AttributeValue"), attributeValueProperties() },
    };
    static const QList<Property> none;
    // A sub-entity of a listed entity uses its parent's table. An entity with no table anywhere up
    // its chain gets the empty list, which object() treats as not addressable.
    for (const EntityDescription *entity = &object.entity(); entity; entity = entity->parent()) {
        const auto found = tables.constFind(entity->name());
        if (found != tables.cend())
            return *found;
    }
    return none;
}

const Property *propertyFor(const ManagedObject &object, const QString &key)
{
    // The first property with the key wins; properties are searched in table order.
    for (const Property &property : propertiesFor(object)) {
        if (property.key == key)
            return &property;
    }
    return nullptr;
}

// The document whose lock decides a locked setter: the document itself, a line's document, or the
// document of the record a custom-field value belongs to.
const MOEntry *documentOf(const MOBase &object)
{
    // An attribute value recurses into its owner. A value of a line leads to that line's document;
    // a value of a client leads to none, so it is never locked.
    if (const auto *entry = dynamic_cast<const MOEntry *>(&object))
        return entry;
    if (const auto *line = dynamic_cast<const MOLineItem *>(&object))
        return line->entry();
    if (const auto *value = dynamic_cast<const MOAttributeValue *>(&object))
        return value->owner() ? documentOf(*value->owner()) : nullptr;
    return nullptr;
}

template<class Function> auto reporting(Failure *failure, Function function) -> decltype(function())
{
    try {
        // On success the Failure is left untouched, so callers must start it empty to tell the
        // cases apart.
        return function();
    } catch (const Refusal &refusal) {
        if (failure)
            *failure = refusal.failure;
    } catch (const std::exception &exception) {
        if (failure)
            *failure = Failure { 0, QString::fromUtf8(exception.what()) };
    }
    // The default value of the function's result type: null, an empty list, false or an invalid
    // QVariant.
    return {};
}

} // namespace

QStringList elementListKeys()
{
    QStringList keys;
    // In the order of kElementLists.
    for (const ElementList &list : kElementLists)
        keys.append(QString::fromLatin1(list.key));
    return keys;
}

QString containerKeyForEntity(const QString &entityName)
{
    for (const ElementList &list : kElementLists) {
        if (entityName == QLatin1String(list.entityName))
            return QString::fromLatin1(list.key);
    }
    // Empty for an entity that has no list.
    return {};
}

QList<ManagedObject *> elements(ManagedObjectContext &context, const QString &listKey, Failure *failure)
{
    return reporting(failure, [&] {
        const ElementList *list = elementList(listKey);
        if (!list)
            refuse(tr("The database has no list named \"%1\".").arg(listKey));
        // Fetches every object of the entity, with no filter, sorted by the list's sort key.
        FetchRequest request(QString::fromLatin1(list->entityName), {},
                             { SortDescriptor(QString::fromLatin1(list->sortKey)) });
        Error error;
        QList<ManagedObject *> objects = context.executeFetchRequest(request, &error);
        if (!error.isNull())
            refuse(error.localizedDescription());
        return objects;
    });
}

ManagedObject *object(ManagedObjectContext &context, const QString &uniqueID, Failure *failure)
{
    Error error;
    // Not run through reporting: a lookup error fills the Failure but still lets a found object be
    // checked.
    ManagedObject *found = ContextSync::objectForUniqueID(context, uniqueID, &error);
    if (!error.isNull() && failure)
        *failure = Failure { 0, error.localizedDescription() };
    // Only what scripts address: an id of another kind of record (a tax rule ...) names nothing here.
    return found && !propertiesFor(*found).isEmpty() ? found : nullptr;
}

QStringList propertyKeys(const ManagedObject &object)
{
    QStringList keys;
    for (const Property &property : propertiesFor(object)) {
        // Only keys a script can read are listed: write-only and deprecated keys are left out.
        if (property.read && property.deprecation.isEmpty())
            keys.append(property.key);
    }
    return keys;
}

QVariant value(ManagedObject &object, const QString &key, Failure *failure)
{
    return reporting(failure, [&] {
        const Property *property = propertyFor(object, key);
        // Deprecation is checked before anything else, so a deprecated key fails with its own text
        // whether or not it has a reader.
        if (property && !property->deprecation.isEmpty())
            refuse(tr(property->deprecation.toUtf8().constData()));
        if (!property || !property->read)
            refuse(tr("This object has no property \"%1\".").arg(key));
        return property->read(static_cast<MOBase &>(object));
    });
}

bool setValue(ManagedObject &object, const QString &key, const QVariant &value, Failure *failure)
{
    return reporting(failure, [&] {
        const Property *property = propertyFor(object, key);
        if (property && !property->deprecation.isEmpty())
            refuse(tr(property->deprecation.toUtf8().constData()));
        // The order of checks decides which message a script sees: deprecated, then unknown, then
        // read-only, then locked.
        if (!property)
            refuse(tr("This object has no property \"%1\".").arg(key));
        if (!property->write)
            refuse(tr("\"%1\" is read-only.").arg(key));
        auto &base = static_cast<MOBase &>(object);
        if (property->lock == Lock::Locked) {
            // The lock is that of the object's current document. An object with no document, or
            // any setter not marked Locked, is never refused here.
            if (const MOEntry *document = documentOf(base); document && isLocked(*document))
                refuse(tr("Entry is locked"), kNotModifiableErrorNumber);
        }
        property->write(base, value);
        // Returning true only on success; every refusal comes back as false through reporting.
        return true;
    });
}

ManagedObject *insertElement(ManagedObjectContext &context, const QString &listKey, const QVariantMap &properties,
                             Failure *failure)
{
    return reporting(failure, [&]() -> ManagedObject * {
        ManagedObject *made = nullptr;
        // A client is made with default values and the next number. Items and categories are
        // inserted empty. Every other list is refused before anything is made.
        if (listKey == QLatin1String("scriptingClients"))
            made = INClientController(context).createDefaultClient(NumberTearing::TearNext);
        else if (listKey == QLatin1String("scriptingItems") || listKey == QLatin1String("scriptingCategories"))
            made = context.insertNewObject(QString::fromLatin1(elementList(listKey)->entityName));
        else
            refuse(tr("Scripts make new objects only in the lists of clients, items and categories."));
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            Failure refused;
            // Keys are set in QVariantMap order (sorted by key). The first refusal stops the loop
            // and is rethrown with its number and text, so later keys are not set.
            if (!setValue(*made, it.key(), it.value(), &refused))
                throw Refusal { refused };
        }
        // The new object, with every given property set.
        return made;
    });
}

} // namespace ScriptingObjectModel
