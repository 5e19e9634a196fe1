// The base of the three group kinds that span the tax matrix (tax groups, client groups, item groups):
// one default group of each kind kept as a per-database parameter, the status text lists show, and the
// deletion check, each told apart by the kind's parameter, messages and the relationships that put a
// group in use. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Taxes/GroupRules.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <functional>

template<class Group> class MOTaxMatrixGroup : public MOBase
{
public:
    bool isDefault() const { return GroupRules::isDefault(*this, Group::kKind.parameterName); }
    // Announces the change of "isDefault" on this group and on the old default.
    void makeDefault() { GroupRules::makeDefault(*this, Group::kKind.parameterName); }
    // "Default", else "In use", else "Not used", localised.
    QString localizedStatus() const { return GroupRules::localizedStatus(isDefault(), self().isInUse()); }
    // A group in use, or the default one, may not be deleted.
    bool canDelete(Error *error) const override
    {
        return GroupRules::canDelete(self().isInUse(), isDefault(), Group::kKind.inUseMessage,
                                     Group::kKind.defaultMessage, error);
    }

    const INComputedKeyTable *computedKeys() const override
    {
        static const INComputedKeyTable table
            = INComputedKeyTable()
                  .add(QStringLiteral("isDefault"), &MOTaxMatrixGroup::isDefault)
                  .add(QStringLiteral("isInUse"), &Group::isInUse, Group::kKind.inUseKeys)
                  .add(QStringLiteral("localizedStatus"), &MOTaxMatrixGroup::localizedStatus,
                       { QStringLiteral("isDefault"), QStringLiteral("isInUse") });
        return &table;
    }

protected:
    // The default group of the kind, or null.
    static Group *defaultGroup(ManagedObjectContext &context)
    {
        return dynamic_cast<Group *>(GroupRules::defaultGroup(context, Group::kKind.parameterName));
    }

    // A new group, completed by `complete`; the first group of its kind in the context (those not yet
    // saved counted) becomes the default.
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

private:
    const Group &self() const { return static_cast<const Group &>(*this); }
};
