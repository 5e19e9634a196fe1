// The tax side of who buys. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Taxes/MOTaxMatrixGroup.h"

class MOClient;
class MOEntry;
class MOTaxRule;

class MOClientGroup : public MOTaxMatrixGroup<MOClientGroup>
{
public:
    static constexpr const char *kEntityName = "ClientGroup";
    static const GroupRules::Kind kKind;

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

    // A new client group with a rule (taxing nothing yet) for every tax group; the first client group
    // of the context becomes the default.
    static MOClientGroup *insertClientGroupInManagedObjectContext(ManagedObjectContext &context);
    // The default client group, or null.
    static MOClientGroup *defaultClientGroupInManagedObjectContext(ManagedObjectContext &context)
    {
        return defaultGroup(context);
    }

    // Clients or documents use it.
    bool isInUse() const;
};
