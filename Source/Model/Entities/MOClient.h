// A customer or supplier with its bank details and defaults. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOAttributedEntity.h"

#include <optional>

class MOAddress;
class MOClientContact;
class MOClientGroup;
class MOEntry;
class MOLayout;
class MOPayment;
class MOProject;
class MOStock;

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
    QByteArray image() const;
    void setImage(const QByteArray &value);

    // Relationships
    MOClientGroup *clientGroup() const;
    void setClientGroup(MOClientGroup *object);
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

    // Derived totals and payment status; their compute functions are the business rules of clients.
    static void declareDerivedProperties(INDerivedPropertyTable &table);
    const INDerivedEntityDescription &derivedEntityDescription() const override;
};
