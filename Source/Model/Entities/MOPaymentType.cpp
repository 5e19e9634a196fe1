/*
 * Stores a payment type's name and discount rate and its to-many links to conditions, payments,
 * documents and document types. insertPaymentType creates a type together with one condition per
 * non-attachable document type, and paymentConditionForEntryType finds such a condition again. The
 * default payment type is tracked through DefaultObject under a single key shared by the getter,
 * the check and the setter. canDelete refuses while anything still links to the type, and
 * computedKeys exposes isDefault as a key that can also be set.
 */
#include "Model/Entities/MOPaymentType.h"

#include "Additions/ContextAdditions.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentCondition.h"
#include "Model/Support/DefaultObject.h"
#include "Model/Support/DeletionRefusal.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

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

// --- Rules --------------------------------------------------------------------------------------------

namespace {
// The key under which DefaultObject records the default payment type; defaultPaymentType,
// isDefault and setIsDefault must all use this same key.
const QString kDefaultPaymentType = QStringLiteral("INDefaultPaymentType");
} // namespace

MOPaymentType *MOPaymentType::insertPaymentType(ManagedObjectContext &context)
{
    auto *paymentType = context.insertNewObject<MOPaymentType>(QString::fromLatin1(kEntityName));
    // Only document types not marked attachable get a condition; attachable ones are left without
    // one.
    const QList<MOEntryType *> types = ContextAdditions::fetchObjectsForEntityName<MOEntryType>(
        context, QString::fromLatin1(MOEntryType::kEntityName), QStringLiteral("isAttachable != YES"));
    for (MOEntryType *type : types)
        MOPaymentCondition::insertPaymentCondition(context, type, paymentType);
    return paymentType;
}

MOPaymentCondition *MOPaymentType::paymentConditionForEntryType(const MOEntryType *entryType) const
{
    // A linear scan that returns the first match, so if two conditions share a document type the
    // earlier one in the list wins.
    for (MOPaymentCondition *condition : paymentConditions()) {
        if (condition->entryType() == entryType)
            return condition;
    }
    return nullptr;
}

MOPaymentType *MOPaymentType::defaultPaymentType(ManagedObjectContext &context)
{
    return DefaultObject::get<MOPaymentType>(context, kDefaultPaymentType);
}

bool MOPaymentType::isDefault() const
{
    // The const_cast is needed because a database without a default makes this type the default,
    // which writes to it from a const getter.
    return DefaultObject::isDefaultOrBecomes(const_cast<MOPaymentType &>(*this), kDefaultPaymentType);
}

void MOPaymentType::setIsDefault(bool isDefault)
{
    // Passing false leaves the current default as it is.
    if (isDefault)
        DefaultObject::make(*this, kDefaultPaymentType);
}

bool MOPaymentType::canDelete(Error *error) const
{
    // Checked in this order and the first hit refuses, so the error carries only one reason even
    // when several apply.
    if (!payments().isEmpty())
        return DeletionRefusal::refuse(error, "Please delete all assigned payments before deleting this payment");
    if (!entries().isEmpty())
        return DeletionRefusal::refuse(error, "This is the preferred payment for some documents.");
    if (!entryTypes().isEmpty())
        return DeletionRefusal::refuse(error, "This is the preferred payment for some document types.");
    return true;
}

const INComputedKeyTable *MOPaymentType::computedKeys() const
{
    static const INComputedKeyTable table = [] {
        INComputedKeyTable keys;
        // No inputs are listed, so nothing on this type marks isDefault stale; the setter makes
        // the key writable.
        keys.add(QStringLiteral("isDefault"), &MOPaymentType::isDefault, {}, &MOPaymentType::setIsDefault);
        return keys;
    }();
    return &table;
}
