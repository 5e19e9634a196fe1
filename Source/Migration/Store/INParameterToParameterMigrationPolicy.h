// Object references stored in parameters as object URIs of the source store are rewritten to name the
// migrated objects: when the parameter is made, and again once every mapping has made its objects, for
// references whose objects were not migrated yet. A reference is resolved in the source store only; one
// that names no object there, or whose object was not migrated, gives no value. This class writes the
// counterpart's own object URI ("identifier"); INParameterToParameterMigrationPolicy_22 writes the stable
// "uuid://" form. References already naming a migrated object, and every other value, stay as copied.
#pragma once

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

#include <QString>

class INParameterToParameterMigrationPolicy : public EntityMigrationPolicy
{
public:
    bool createDestinationInstances(ManagedObject &source, const EntityMapping &mapping, MigrationManager &manager,
                                    Error *error) override;
    bool endEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error) override;

    // Whether the value is an object reference in the old form (an object URI).
    static bool isObjectURI(const QVariant &value);

protected:
    // The reference to a migrated object; empty while it cannot be written yet (the object is not saved).
    virtual QString referenceToCounterpart(ManagedObject &counterpart) const;
    // A parameter whose reference names no object of the source store.
    virtual void referenceToNothing(ManagedObject &parameter) const;
    // Rewrites the parameter's reference; in the last pass a reference still unresolved gives no value.
    void rewriteReference(ManagedObject &parameter, MigrationManager &manager, bool lastPass) const;
};
