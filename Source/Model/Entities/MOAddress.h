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
    // The stored label, else the street and number.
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
    // Joins the client (becoming its default when it has none) and leaves the old one, which then no
    // longer has this address as its default; one undo step.
    void setClient(MOClient *object);
    MOClient *defaultOfOwner() const;
    void setDefaultOfOwner(MOClient *object);
    QList<MOEntry *> entries() const;
    void addToEntries(MOEntry *object);
    void removeFromEntries(MOEntry *object);

    // --- Rules ----------------------------------------------------------------------------------------
    // Refused while documents refer to the address or when it is its client's last one.
    bool canDelete(Error *error) const override;
    bool isDefault() const;
    // Yes makes the address its client's default; no does nothing.
    void setIsDefault(bool isDefault);
    // The stored recipient, else the client's primary name; null without either.
    QString recipientOrPrimaryName() const;

    const INComputedKeyTable *computedKeys() const override;
};
