// Policy classes by the names mapping models give them ("INTaxObjectsMigrationPolicy_3"). The layer that
// owns the policies registers them at start-up; a mapping naming a class that is not registered fails the
// step with an error. Safe to use from any thread.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class EntityMigrationPolicy;

class EntityMigrationPolicyRegistry
{
public:
    using Factory = std::function<std::unique_ptr<EntityMigrationPolicy>()>;

    // A second registration under the same name replaces the first.
    static void registerPolicy(const QString &className, Factory factory);
    template<class T> static void registerPolicy(const QString &className)
    {
        registerPolicy(className, [] { return std::make_unique<T>(); });
    }
    static bool isRegistered(const QString &className);
    // A new policy of that class; an empty name gives the plain policy, an unknown one null.
    static std::unique_ptr<EntityMigrationPolicy> makePolicy(const QString &className);
};
