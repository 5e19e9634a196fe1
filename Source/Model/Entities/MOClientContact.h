// A contact person of a client: names, salutation and the formatted postal address written through the
// database's formats. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class MOAddress;
class MOClient;
class MOEntry;

class MOClientContact : public MOBase
{
public:
    static constexpr const char *kEntityName = "ClientContact";

    // Attributes
    QString firstName() const;
    void setFirstName(const QString &value);
    QString lastName() const;
    void setLastName(const QString &value);
    QString title() const;
    void setTitle(const QString &value);
    int salutation() const;
    void setSalutation(int value);
    QString department() const;
    void setDepartment(const QString &value);
    QString email() const;
    void setEmail(const QString &value);
    QString phone() const;
    void setPhone(const QString &value);
    QString mobile() const;
    void setMobile(const QString &value);
    QString fax() const;
    void setFax(const QString &value);

    // Relationships
    MOClient *client() const;
    // Joins the client (becoming its default when it has none) and leaves the old one, which then no
    // longer has this contact as its default; one undo step.
    void setClient(MOClient *object);
    MOClient *defaultOfClient() const;
    void setDefaultOfClient(MOClient *object);
    QList<MOEntry *> entries() const;
    void addToEntries(MOEntry *object);
    void removeFromEntries(MOEntry *object);

    // --- Rules ----------------------------------------------------------------------------------------
    // Refused while documents refer to the contact or when it is its client's last one.
    bool canDelete(Error *error) const override;
    bool isDefault() const;
    // Yes makes the contact its client's default; no does nothing.
    void setIsDefault(bool isDefault);

    // "company" for 2, "female" for 1, "male" otherwise; setting compares the word in any letter case.
    QString salutationString() const;
    void setSalutationString(const QString &word);
    // First and last name joined by one blank, a missing part as empty text.
    QString fullName() const;

    // The salutation: the client's own format when it uses one, else the database's format for the
    // contact's salutation, resolved with the contact's names. Null without a format.
    QString resolvedSalutation() const;
    // The postal address in the database's address format; a null address leaves its parts empty.
    QString resolvedFormattedAddressWithAddress(const MOAddress *address) const;
    // The same with the client's default address.
    QString resolvedFormattedAddress() const;

    const INComputedKeyTable *computedKeys() const override;
};
