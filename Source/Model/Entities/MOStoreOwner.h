// The business that owns the database. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOAttributedEntity.h"

// An attributed entity whose attributes are all strings, each stored under a key spelled like its
// getter; it has no relationships and no rules of its own.
class MOStoreOwner : public MOAttributedEntity
{
public:
    // The entity name other entities in this model pass to the context when they insert or fetch
    // objects of their kind.
    static constexpr const char *kEntityName = "StoreOwner";

    // Attributes
    QString company() const;
    void setCompany(const QString &value);
    QString firstName() const;
    void setFirstName(const QString &value);
    QString lastName() const;
    void setLastName(const QString &value);
    // The underscore name is kept as it stands.
    QString street_nr() const;
    void setStreet_nr(const QString &value);
    QString zip() const;
    void setZip(const QString &value);
    QString city() const;
    void setCity(const QString &value);
    QString state() const;
    void setState(const QString &value);
    QString country() const;
    void setCountry(const QString &value);
    QString email() const;
    void setEmail(const QString &value);
    QString phone() const;
    void setPhone(const QString &value);
    QString mobile() const;
    void setMobile(const QString &value);
    QString fax() const;
    void setFax(const QString &value);
    QString taxId() const;
    void setTaxId(const QString &value);
};
