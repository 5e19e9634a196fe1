// The base of the three group kinds that span the tax matrix (tax groups, client groups, item groups):
// one default group of each kind kept as a per-database parameter, the status text lists show, and the
// deletion check, each told apart by the kind's parameter, messages and the relationships that put a
// group in use. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Support/DefaultObject.h"
#include "Model/Taxes/GroupRules.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <functional>

class MOTaxMatrixGroup : public MOBase
{
public:
    bool isDefault() const;
    // Announces the change of "isDefault" on this group and on the old default.
    void makeDefault();
    // Whether the kind's relationships hold members (items, clients, documents ...).
    virtual bool isInUse() const = 0;
    // "Default", else "In use", else "Not used", localised.
    QString localizedStatus() const;
    // A group in use, or the default one, may not be deleted.
    bool canDelete(Error *error) const override;

protected:
    virtual const GroupRules::Kind &kind() const = 0;

    // The computed keys of a group of the kind: isDefault, isInUse, localizedStatus.
    static INComputedKeyTable computedKeysOfKind(const GroupRules::Kind &kind);

    // The default group of the kind, or null.
    template<class Group> static Group *defaultGroup(ManagedObjectContext &context)
    {
        return DefaultObject::get<Group>(context, Group::kKind.parameterName);
    }

    // A new group, completed by `complete`; the first group of its kind in the context (those not yet
    // saved counted) becomes the default.
    template<class Group>
    static Group *insertGroup(ManagedObjectContext &context, const std::function<void(Group &)> &complete)
    {
        const QString entityName = QString::fromLatin1(Group::kEntityName);
        auto *group = context.insertNewObject<Group>(entityName);
        if (!group)
            return nullptr;
        complete(*group);
        if (GroupRules::countOfEntity(context, entityName) == 1)
            group->makeDefault();
        return group;
    }
};
