/*
 * Stores a document type's settings as keyed attributes and relationships, read and written
 * through typed accessors. On insert a type gets counter 1, the default number format and a fresh
 * random attribute context. insertEntryType adds one payment condition per existing payment type
 * unless the type is attachable, and insertBuiltInEntryTypeForName fills in the settings the
 * document class derives from a built-in type name. The layout and the preferred payment type fall
 * back to context-wide defaults when none is set, and computedKeys registers these derived values
 * together with the stored keys each one reads.
 */
#include "Model/Entities/MOEntryType.h"

#include "Additions/ContextAdditions.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOPaymentCondition.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Support/DeletionRefusal.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QUuid>

// Number format given to each newly inserted type by awakeFromInsert.
const QString MOEntryType::kDefaultNumberFormat = QStringLiteral("<t><counter_4>counter</counter_4></t>");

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
    // Optional: an unset due-days value reads as nullopt, which differs from zero days.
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
    // The type whose counter this type numbers from; typesSharingCounter below lists the types
    // that point here.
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
    // The layout stored on the type wins; the context-wide fallback below runs only when none is
    // stored.
    if (auto *own = dynamic_cast<MOLayout *>(fromVariant(primitiveValue(QStringLiteral("layout")))))
        return own;
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return nullptr;
    const QList<ManagedObject *> layouts = ContextAdditions::fetchObjectsWithValue(
        *context, QString::fromLatin1(MOLayout::kEntityName), QStringLiteral("scope"), QStringLiteral("Entry"));
    // The fallback is the last layout fetched with scope "Entry". With no match, or outside a
    // context, there is no layout.
    return layouts.isEmpty() ? nullptr : dynamic_cast<MOLayout *>(layouts.last());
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

// --- Rules --------------------------------------------------------------------------------------------

void MOEntryType::awakeFromInsert()
{
    // The base class is set up first, then the defaults. The attribute context is a new UUID
    // without braces, so no two types share one.
    MOBase::awakeFromInsert();
    setCounter(1);
    setNumberFormat(kDefaultNumberFormat);
    setAttributeContext(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

MOEntryType *MOEntryType::insertEntryType(ManagedObjectContext &context, bool attachable)
{
    auto *type = context.insertNewObject<MOEntryType>(QString::fromLatin1(kEntityName));
    type->setIsAttachable(attachable);
    // Attachable types get no payment conditions.
    if (attachable)
        return type;
    const QList<MOPaymentType *> paymentTypes = ContextAdditions::fetchObjectsForEntityName<MOPaymentType>(
        context, QString::fromLatin1(MOPaymentType::kEntityName));
    // One condition is made for each payment type present in the context now; payment types added
    // later are not covered by this loop.
    for (MOPaymentType *paymentType : paymentTypes)
        MOPaymentCondition::insertPaymentCondition(context, type, paymentType);
    return type;
}

MOEntryType *MOEntryType::insertBuiltInEntryTypeForName(const QString &typeName, ManagedObjectContext &context)
{
    // A name that is not built in returns null and inserts nothing.
    if (!MOEntry::isBuiltInEntryTypeName(typeName))
        return nullptr;
    // Reminder type names make attachable types, which the lines below also keep out of the
    // sidebar.
    const bool attachable = MOEntry::isReminderEntryTypeName(typeName);
    MOEntryType *type = insertEntryType(context, attachable);
    type->setTypeName(typeName);
    // The label is the name's localised text from the "Internal" string table.
    type->setLabel(localizedAppString(StringTables::shared().localizedString(typeName, QStringLiteral("Internal"))));
    type->setIsBuiltIn(true);
    type->setBalanceType(MOEntry::balanceTypeForEntryTypeName(typeName));
    type->setShowsInSidebar(!attachable);
    type->setStockModifier(MOEntry::stockModifierForEntryTypeName(typeName));
    // Only order confirmations use cost prices.
    type->setUsesCostPrices(MOEntry::isOrderConfirmationEntryTypeName(typeName));
    return type;
}

MOEntryType *MOEntryType::entryTypeForTypeName(const QString &typeName, ManagedObjectContext &context)
{
    // If several types share the name, the last one found is returned; with none, null.
    return ContextAdditions::lastObjectWithValue<MOEntryType>(context, QStringLiteral("typeName"), typeName);
}

MOEntryType *MOEntryType::entryTypeForLabel(const QString &label, ManagedObjectContext &context)
{
    return ContextAdditions::lastObjectWithValue<MOEntryType>(context, QStringLiteral("label"), label);
}

bool MOEntryType::canDelete(Error *error) const
{
    // DeletionRefusal::refuse gives the method's result and fills the error with the message.
    if (!entries().isEmpty())
        return DeletionRefusal::refuse(error, "Can not delete document type with assigned documents");
    // The types that number from this type's counter would silently restart their own numbering.
    if (!typesSharingCounter().isEmpty())
        return DeletionRefusal::refuse(error, "Can not delete document type whose counter other document types use");
    return true;
}

MOPaymentType *MOEntryType::preferredPaymentType() const
{
    // The type's own payment type comes first, then the context's default; outside a context the
    // result is null.
    if (MOPaymentType *own = paymentType())
        return own;
    ManagedObjectContext *context = managedObjectContext();
    return context ? MOPaymentType::defaultPaymentType(*context) : nullptr;
}

PredicatePtr MOEntryType::layoutsPredicate() const
{
    // Attachable types match layouts scoped "Attachment", all others those scoped "Entry".
    return Predicate::parse(QStringLiteral("scope like %@"),
                            { isAttachable() ? QStringLiteral("Attachment") : QStringLiteral("Entry") });
}

QString MOEntryType::imageName() const
{
    return isAttachable() ? QStringLiteral("attachment-16") : QStringLiteral("archives");
}

const INComputedKeyTable *MOEntryType::computedKeys() const
{
    // The table is built once, on the first call, and shared by every type. The brace list after
    // each key names the stored keys its value is derived from.
    static const INComputedKeyTable table = [] {
        INComputedKeyTable keys;
        keys.readStored(QStringLiteral("layout"), &MOEntryType::layout)
            .add(QStringLiteral("preferredPaymentType"), &MOEntryType::preferredPaymentType,
                 { QStringLiteral("paymentType") })
            .add(QStringLiteral("layoutsPredicate"),
                 [](const MOBase &type) {
                     // The predicate is exposed as its format string, not as an object.
                     return QVariant(static_cast<const MOEntryType &>(type).layoutsPredicate()->predicateFormat());
                 },
                 { QStringLiteral("isAttachable") })
            .add(QStringLiteral("imageName"), &MOEntryType::imageName, { QStringLiteral("isAttachable") });
        return keys;
    }();
    return &table;
}
