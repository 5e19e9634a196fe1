/*
 * Keeps one process-wide table from policy class names to factories behind a read-write lock.
 * Registration takes the write lock and lookups take the read lock.
 */
#include "Platform/ObjectStore/Migration/EntityMigrationPolicyRegistry.h"

#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"

#include <QHash>
#include <QReadWriteLock>

namespace {

QReadWriteLock &lock()
{
    static QReadWriteLock instance;
    return instance;
}

// Function-local statics are built on first call, so a registration made during static
// initialisation finds the table ready.
QHash<QString, EntityMigrationPolicyRegistry::Factory> &factories()
{
    static QHash<QString, EntityMigrationPolicyRegistry::Factory> instance;
    return instance;
}

} // namespace

void EntityMigrationPolicyRegistry::registerPolicy(const QString &className, Factory factory)
{
    QWriteLocker locker(&lock());
    factories().insert(className, std::move(factory));
}

bool EntityMigrationPolicyRegistry::isRegistered(const QString &className)
{
    QReadLocker locker(&lock());
    return factories().contains(className);
}

std::unique_ptr<EntityMigrationPolicy> EntityMigrationPolicyRegistry::makePolicy(const QString &className)
{
    if (className.isEmpty())
        return std::make_unique<EntityMigrationPolicy>();
    Factory factory;
    {
        QReadLocker locker(&lock());
        // The factory is copied out so that it runs after the lock is released. An unknown name
        // yields an empty factory, which becomes null below instead of being called.
        factory = factories().value(className);
    }
    return factory ? factory() : nullptr;
}
