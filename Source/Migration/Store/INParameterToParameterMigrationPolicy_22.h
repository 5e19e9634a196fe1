// Step to model 22: object references stored in parameters become stable references, "uuid://" and the
// migrated object's unique id (given one when it has none). A parameter whose reference names an object
// that no longer exists is removed.
#pragma once

#include "Migration/Store/INParameterToParameterMigrationPolicy.h"

class INParameterToParameterMigrationPolicy_22 : public INParameterToParameterMigrationPolicy
{
protected:
    QString referenceToCounterpart(ManagedObject &counterpart) const override;
    void referenceToNothing(ManagedObject &parameter) const override;
};
