// A document type: label, number format and counter, texts, flags of its business rules. Owned by its context; used
// on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"
#include "Platform/Predicates/Predicate.h"

#include <optional>

class ManagedObjectContext;
class MOEntry;
class MOLayout;
class MOPaymentCondition;
class MOPaymentType;

class MOEntryType : public MOBase
{
public:
    static constexpr const char *kEntityName = "EntryType";
    // The number format a new type starts with: the counter with four digits.
    static const QString kDefaultNumberFormat; // "<t><counter_4>counter</counter_4></t>"

    // Attributes
    QString label() const;
    void setLabel(const QString &value);
    QString typeName() const;
    void setTypeName(const QString &value);
    bool isBuiltIn() const;
    void setIsBuiltIn(bool value);
    bool isAttachable() const;
    void setIsAttachable(bool value);
    int balanceType() const;
    void setBalanceType(int value);
    int stockModifier() const;
    void setStockModifier(int value);
    bool usesCostPrices() const;
    void setUsesCostPrices(bool value);
    bool acceptsPayment() const;
    void setAcceptsPayment(bool value);
    QString numberFormat() const;
    void setNumberFormat(const QString &value);
    int counter() const;
    void setCounter(int value);
    std::optional<int> dueDays() const;
    void setDueDays(const std::optional<int> &value);
    QString subject() const;
    void setSubject(const QString &value);
    QString header() const;
    void setHeader(const QString &value);
    QString footer() const;
    void setFooter(const QString &value);
    QString emailSubject() const;
    void setEmailSubject(const QString &value);
    QString emailBody() const;
    void setEmailBody(const QString &value);
    int sidebarOrder() const;
    void setSidebarOrder(int value);
    bool showsInSidebar() const;
    void setShowsInSidebar(bool value);
    bool showsFiltersInSidebar() const;
    void setShowsFiltersInSidebar(bool value);
    QString attributeContext() const;
    void setAttributeContext(const QString &value);

    // Relationships
    MOEntryType *counterSource() const;
    void setCounterSource(MOEntryType *object);
    QList<MOEntryType *> typesSharingCounter() const;
    void addToTypesSharingCounter(MOEntryType *object);
    void removeFromTypesSharingCounter(MOEntryType *object);
    // The type's own layout, else the last layout for standalone documents (also for attachable types).
    MOLayout *layout() const;
    void setLayout(MOLayout *object);
    MOPaymentType *paymentType() const;
    void setPaymentType(MOPaymentType *object);
    QList<MOPaymentCondition *> paymentConditions() const;
    void addToPaymentConditions(MOPaymentCondition *object);
    void removeFromPaymentConditions(MOPaymentCondition *object);
    QList<MOEntry *> entries() const;
    void addToEntries(MOEntry *object);
    void removeFromEntries(MOEntry *object);

    // --- Rules ----------------------------------------------------------------------------------------
    // A new type counts from 1 with a four-digit number and has custom fields of its own.
    void awakeFromInsert() override;
    // A new type; one that is not attachable gets a payment condition for every payment type.
    static MOEntryType *insertEntryType(ManagedObjectContext &context, bool attachable);
    // One of the six built-in types (MOEntry::builtInEntryTypeNames) with its fixed rules and its label in
    // the user's language; any other name inserts nothing and answers null.
    static MOEntryType *insertBuiltInEntryTypeForName(const QString &typeName, ManagedObjectContext &context);
    // The type with exactly this type name (label); the last fetched should there be several.
    static MOEntryType *entryTypeForTypeName(const QString &typeName, ManagedObjectContext &context);
    static MOEntryType *entryTypeForLabel(const QString &label, ManagedObjectContext &context);
    // Refused while documents of the type exist, or while other types take their numbers from its counter.
    bool canDelete(Error *error) const override;
    // The type's payment type, else the database's default payment type.
    MOPaymentType *preferredPaymentType() const;
    // The layouts that may be chosen for the type: those of scope "Attachment" for attachable types, of
    // scope "Entry" for the others.
    PredicatePtr layoutsPredicate() const;
    // The application image for the type: "attachment-16" for attachable types, else "archives".
    QString imageName() const;

    const INComputedKeyTable *computedKeys() const override;
};
