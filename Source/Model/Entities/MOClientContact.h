// A contact person of a client. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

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
    void setClient(MOClient *object);
    MOClient *defaultOfClient() const;
    void setDefaultOfClient(MOClient *object);
    QList<MOEntry *> entries() const;
    void addToEntries(MOEntry *object);
    void removeFromEntries(MOEntry *object);
};
