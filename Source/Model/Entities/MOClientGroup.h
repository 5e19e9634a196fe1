// The tax side of who buys. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class MOClient;
class MOEntry;
class MOTaxRule;

class MOClientGroup : public MOBase
{
public:
    static constexpr const char *kEntityName = "ClientGroup";

    // Attributes
    QString name() const;
    void setName(const QString &value);

    // Relationships
    QList<MOTaxRule *> taxRules() const;
    void addToTaxRules(MOTaxRule *object);
    void removeFromTaxRules(MOTaxRule *object);
    QList<MOClient *> clients() const;
    void addToClients(MOClient *object);
    void removeFromClients(MOClient *object);
    QList<MOEntry *> entries() const;
    void addToEntries(MOEntry *object);
    void removeFromEntries(MOEntry *object);
};
