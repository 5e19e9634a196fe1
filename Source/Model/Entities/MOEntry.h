// A business document: number, dates, status, texts, currency, client, lines, payments. Owned by its context; used
// on the context's thread.
#pragma once

#include "Model/Base/MOAttributedEntity.h"

#include <optional>

class MOAddress;
class MOClient;
class MOClientContact;
class MOClientGroup;
class MOCurrency;
class MOEntryType;
class MOLayout;
class MOLineItem;
class MOPayment;
class MOPaymentType;
class MOProject;

class MOEntry : public MOAttributedEntity
{
public:
    static constexpr const char *kEntityName = "Entry";

    // Attributes
    QString nr() const;
    void setNr(const QString &value);
    std::optional<int> counterValue() const;
    void setCounterValue(const std::optional<int> &value);
    std::optional<int> ccounterValue() const;
    void setCcounterValue(const std::optional<int> &value);
    std::optional<int> pcounterValue() const;
    void setPcounterValue(const std::optional<int> &value);
    QString type() const;
    void setType(const QString &value);
    int status() const;
    void setStatus(int value);
    QDateTime entryDate() const;
    void setEntryDate(const QDateTime &value);
    QDateTime dueDate() const;
    void setDueDate(const QDateTime &value);
    QDateTime sentDate() const;
    void setSentDate(const QDateTime &value);
    QDateTime actionDateFrom() const;
    void setActionDateFrom(const QDateTime &value);
    QDateTime actionDateTo() const;
    void setActionDateTo(const QDateTime &value);
    QDateTime printedAt() const;
    void setPrintedAt(const QDateTime &value);
    QDateTime emailedAt() const;
    void setEmailedAt(const QDateTime &value);
    QString subject() const;
    void setSubject(const QString &value);
    QString header() const;
    void setHeader(const QString &value);
    QString footer() const;
    void setFooter(const QString &value);
    QString comments() const;
    void setComments(const QString &value);
    std::optional<Decimal> currencyRate() const;
    void setCurrencyRate(const std::optional<Decimal> &value);
    QDateTime currencyFetchedAt() const;
    void setCurrencyFetchedAt(const QDateTime &value);
    bool calculatesWithTax() const;
    void setCalculatesWithTax(bool value);
    std::optional<Decimal> rounding() const;
    void setRounding(const std::optional<Decimal> &value);
    Decimal discountRate() const;
    void setDiscountRate(const Decimal &value);
    std::optional<Decimal> requiredPayment() const;
    void setRequiredPayment(const std::optional<Decimal> &value);
    bool requiredPaymentIncAC() const;
    void setRequiredPaymentIncAC(bool value);
    QString recurringMode() const;
    void setRecurringMode(const QString &value);
    std::optional<int> recurringPeriod() const;
    void setRecurringPeriod(const std::optional<int> &value);

    // Relationships
    MOEntryType *entryType() const;
    void setEntryType(MOEntryType *object);
    MOClient *client() const;
    void setClient(MOClient *object);
    MOClientContact *contact() const;
    void setContact(MOClientContact *object);
    MOAddress *address() const;
    void setAddress(MOAddress *object);
    MOProject *project() const;
    void setProject(MOProject *object);
    MOCurrency *currency() const;
    void setCurrency(MOCurrency *object);
    MOClientGroup *clientGroup() const;
    void setClientGroup(MOClientGroup *object);
    MOPaymentType *paymentType() const;
    void setPaymentType(MOPaymentType *object);
    MOLayout *layout() const;
    void setLayout(MOLayout *object);
    QList<MOPayment *> payments() const;
    void addToPayments(MOPayment *object);
    void removeFromPayments(MOPayment *object);
    QList<MOLineItem *> lineItems() const;
    void addToLineItems(MOLineItem *object);
    void removeFromLineItems(MOLineItem *object);
    QList<MOBase *> sourceLinks() const;
    void addToSourceLinks(MOBase *object);
    void removeFromSourceLinks(MOBase *object);
    QList<MOBase *> destinationLinks() const;
    void addToDestinationLinks(MOBase *object);
    void removeFromDestinationLinks(MOBase *object);
    MOEntry *referenceEntry() const;
    void setReferenceEntry(MOEntry *object);
    QList<MOEntry *> referencingEntries() const;
    void addToReferencingEntries(MOEntry *object);
    void removeFromReferencingEntries(MOEntry *object);

    // A document's custom fields are those of its document type.
    QString attributeContext() const override;

    // Derived amounts and balances; their compute functions are the business rules of the documents.
    static void declareDerivedProperties(INDerivedPropertyTable &table);
    const INDerivedEntityDescription &derivedEntityDescription() const override;
};
