// A customer or supplier with its bank details, contacts, addresses and defaults, and the client-side views
// of its documents and payments: outstanding and finalized documents, totals in the default currency and
// an overall payment status. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOAttributedEntity.h"

#include <QHash>

#include <optional>

class MOAddress;
class MOClientContact;
class MOClientGroup;
class MOEntry;
class MOLayout;
class MOPayment;
class MOProject;
class MOStock;
class ManagedObjectContext;

class MOClient : public MOAttributedEntity
{
public:
    static constexpr const char *kEntityName = "Client";

    // Attributes
    QString nr() const;
    void setNr(const QString &value);
    std::optional<int> counterValue() const;
    void setCounterValue(const std::optional<int> &value);
    QString company() const;
    void setCompany(const QString &value);
    bool isCompany() const;
    void setIsCompany(bool value);
    bool isClient() const;
    void setIsClient(bool value);
    bool isSupplier() const;
    void setIsSupplier(bool value);
    QString bankAccountNr() const;
    void setBankAccountNr(const QString &value);
    QString bankAccountOwner() const;
    void setBankAccountOwner(const QString &value);
    QString bankCode() const;
    void setBankCode(const QString &value);
    QString bankName() const;
    void setBankName(const QString &value);
    QString bankSwiftBic() const;
    void setBankSwiftBic(const QString &value);
    QString bankSepa() const;
    void setBankSepa(const QString &value);
    QString comments() const;
    void setComments(const QString &value);
    QString website() const;
    void setWebsite(const QString &value);
    QString taxId() const;
    void setTaxId(const QString &value);
    QString ABUniqueID() const;
    void setABUniqueID(const QString &value);
    int taxCalculationStrategy() const;
    void setTaxCalculationStrategy(int value);
    bool useFormOfAddress() const;
    void setUseFormOfAddress(bool value);
    QString formOfAddress() const;
    void setFormOfAddress(const QString &value);
    std::optional<int> dueDays() const;
    void setDueDays(const std::optional<int> &value);
    // A picture of the client kept for this session only (not stored).
    QByteArray image() const;
    void setImage(const QByteArray &value);

    // Relationships
    MOClientGroup *clientGroup() const;
    void setClientGroup(MOClientGroup *object);
    // The default contact (address) is never a deleted or departed one while the client has others.
    MOClientContact *defaultContact() const;
    void setDefaultContact(MOClientContact *object);
    QList<MOClientContact *> contacts() const;
    void addToContacts(MOClientContact *object);
    void removeFromContacts(MOClientContact *object);
    MOAddress *defaultAddress() const;
    void setDefaultAddress(MOAddress *object);
    QList<MOAddress *> addresses() const;
    void addToAddresses(MOAddress *object);
    void removeFromAddresses(MOAddress *object);
    MOLayout *defaultLayout() const;
    void setDefaultLayout(MOLayout *object);
    QList<MOEntry *> entries() const;
    void addToEntries(MOEntry *object);
    void removeFromEntries(MOEntry *object);
    QList<MOPayment *> payments() const;
    void addToPayments(MOPayment *object);
    void removeFromPayments(MOPayment *object);
    QList<MOStock *> stocks() const;
    void addToStocks(MOStock *object);
    void removeFromStocks(MOStock *object);
    QList<MOProject *> projects() const;
    void addToProjects(MOProject *object);
    void removeFromProjects(MOProject *object);

    // --- Deletion and members -----------------------------------------------------------------------
    // Refused while documents, payments or stock movements refer to the client.
    bool canDelete(Error *error) const override;
    // A new contact (address) in the client's context whose client is this one.
    MOClientContact *addNewClientContact();
    MOAddress *addNewAddress();

    // --- Documents and payments ---------------------------------------------------------------------
    // Sent documents of a balancing type whose total balance is not zero.
    QList<MOEntry *> outstandingEntries() const;
    // Sent documents of a balancing type (balance type not 0).
    QList<MOEntry *> finalizedEntries() const;
    QList<MOEntry *> finalizedEntriesWithBalanceType(int balanceType) const;
    // Payments that belong to no document.
    QList<MOPayment *> orphanPayments() const;

    // Totals in the default currency, signed by each document's balance type.
    Decimal nativeTotal() const;
    Decimal nativeTotalPaid() const;
    Decimal nativeOpenBalance() const;
    // "overdue", "partial", "open" or "paid" from the statuses of the client's documents, the first three
    // only while the open balance is above zero; "" when no document has a status.
    QString paymentStatus() const;
    // The same without the balance test (key "paymentStatus_").
    QString paymentStatusIgnoringBalance() const;
    // The colour label of the payment status (ColorLabel::colorLabelForPaymentStatus).
    unsigned labelColorIndex() const;
    // paymentStatus() of each of `clients` (objects of `context`), for a list's screen of them at once: in a
    // context without unsaved changes a few queries settle the clients whose figures the store keeps
    // (BalanceEquivalents), and memory judges only the others, instead of reading every client's documents
    // and payments.
    static QHash<const MOClient *, QString> paymentStatuses(ManagedObjectContext &context, const QList<MOClient *> &clients);

    // --- Names and presentation ---------------------------------------------------------------------
    // The company for a company, else the default contact's full name; secondaryName the other one.
    QString primaryName() const;
    QString secondaryName() const;
    QString name() const { return primaryName(); }
    bool hasMultipleContacts() const;
    bool hasMultipleAddresses() const;
    bool usesCustomLayout() const;
    // No clears the layout, yes sets the database's default document layout; unchanged does nothing.
    void setUsesCustomLayout(bool uses);
    bool usesCustomDueDays() const;
    // No clears the due days, yes sets 0; unchanged does nothing.
    void setUsesCustomDueDays(bool uses);
    // The application image shown for the client when it has no picture of its own: "supplier" or "client".
    QString imageName() const;
    // Linked to an address-book record (there is no system address book here: the id is only kept).
    bool isFromAddressBook() const;

    // Derived totals and payment status.
    static void declareDerivedProperties(INDerivedPropertyTable &table);
    const INDerivedEntityDescription &derivedEntityDescription() const override;
    const INComputedKeyTable *computedKeys() const override;
    // The stored defaults are kept right at every save (and once for an older file, ClientDefaults), so a
    // query may read them as stored: lists sort by the default contact's and address's values in SQL.
    bool answersStoredKeyItself(const QString &key) const override;
    // The payment status is judged in memory, from the client's documents (with their payments and the
    // documents linked to them) and its payments: a query that judges many clients reads those for all
    // of them at once, not client by client.
    QueryEquivalent queryEquivalent(const ComparisonPredicate &comparison) const override;
    // The clients of the documents whose kept figures an unsaved change may have moved, of changed payments,
    // and those changed themselves (INKeptBalance::storedClientsReached).
    std::optional<QSet<qint64>> rowsUnsavedChangesReach(ManagedObjectContext &context) const override;
    void willSave() override;

private:
    // The stored default member, or, when it is missing, deleted or no longer one of the client's members,
    // the first undeleted member, which is stored as the new default.
    ManagedObject *repairedDefault(const QString &defaultKey, const QString &membersKey) const;
};
