// A document type: label, number format and counter, texts, flags of its business rules. Owned by its context; used
// on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

#include <optional>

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

    // A new type numbers from 1 with the default format.
    void awakeFromInsert() override;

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
};
