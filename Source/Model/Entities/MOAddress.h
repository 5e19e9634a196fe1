// A postal address of a client. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class MOClient;
class MOEntry;

class MOAddress : public MOBase
{
public:
    static constexpr const char *kEntityName = "Address";

    // Attributes
    QString label() const;
    void setLabel(const QString &value);
    QString recipient() const;
    void setRecipient(const QString &value);
    QString streetNr() const;
    void setStreetNr(const QString &value);
    QString zip() const;
    void setZip(const QString &value);
    QString city() const;
    void setCity(const QString &value);
    QString state() const;
    void setState(const QString &value);
    QString country() const;
    void setCountry(const QString &value);
    QString ABIdentifier() const;
    void setABIdentifier(const QString &value);

    // Relationships
    MOClient *client() const;
    void setClient(MOClient *object);
    MOClient *defaultOfOwner() const;
    void setDefaultOfOwner(MOClient *object);
    QList<MOEntry *> entries() const;
    void addToEntries(MOEntry *object);
    void removeFromEntries(MOEntry *object);
};
