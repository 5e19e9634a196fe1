// A small shop model in three versions (data/Shop1.json … Shop3.json) with mapping models between them,
// test policies that record the order of their hooks, and helpers that write a store of a version
// through plain objects and read one back.
#pragma once

#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/EntityMigrationPolicy.h"
#include "Platform/ObjectStore/Migration/EntityMigrationPolicyRegistry.h"
#include "Platform/ObjectStore/Migration/MappingModel.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"
#include "Platform/ObjectStore/Migration/ModelVersionManifest.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "TestData.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace MigrationTest {

inline QString dataPath(const QString &name)
{
    return testDataPath(QStringLiteral("Platform/ObjectStore/Migration/data/")) + name;
}

// What the recording policies did, in order: "<hook>:<mapping>[:<detail>]".
inline QStringList &hookLog()
{
    static QStringList log;
    return log;
}

// Records every hook, then does what the base does.
class TestRecordingPolicy : public EntityMigrationPolicy
{
public:
    bool beginEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error) override
    {
        hookLog() << QStringLiteral("begin:") + mapping.name;
        return EntityMigrationPolicy::beginEntityMapping(mapping, manager, error);
    }
    bool createDestinationInstances(ManagedObject &source, const EntityMapping &mapping, MigrationManager &manager,
                                    Error *error) override
    {
        hookLog() << QStringLiteral("create:") + mapping.name;
        return EntityMigrationPolicy::createDestinationInstances(source, mapping, manager, error);
    }
    bool createRelationships(ManagedObject &source, ManagedObject &destination, const EntityMapping &mapping,
                             MigrationManager &manager, Error *error) override
    {
        hookLog() << QStringLiteral("relationships:") + mapping.name;
        return EntityMigrationPolicy::createRelationships(source, destination, mapping, manager, error);
    }
    bool endEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *error) override
    {
        hookLog() << QStringLiteral("end:") + mapping.name;
        return EntityMigrationPolicy::endEntityMapping(mapping, manager, error);
    }
};

// An "add" mapping: its begin hook writes one Audit object counting the customers already made.
class TestAuditPolicy : public EntityMigrationPolicy
{
public:
    bool beginEntityMapping(const EntityMapping &mapping, MigrationManager &manager, Error *) override
    {
        hookLog() << QStringLiteral("begin:") + mapping.name;
        int customers = 0;
        Error error;
        manager.enumerateDestinationObjects(QStringLiteral("Customer"), [&](ManagedObject &, Error *) {
            ++customers;
            return true;
        }, &error);
        ManagedObject *audit = manager.destinationContext().insertNewObject(mapping.destinationEntityName);
        audit->setValueForKey(QStringLiteral("%1 customers").arg(customers), QStringLiteral("text"));
        return true;
    }
};

// Fails the relationships of the second order it sees while `armed`.
class TestFailingPolicy : public EntityMigrationPolicy
{
public:
    static bool &armed()
    {
        static bool value = false;
        return value;
    }
    bool createRelationships(ManagedObject &source, ManagedObject &destination, const EntityMapping &mapping,
                             MigrationManager &manager, Error *error) override
    {
        if (armed() && ++m_seen == 2)
            return Error::set(error, QStringLiteral("Test"), 1, QStringLiteral("The order cannot be related."));
        return EntityMigrationPolicy::createRelationships(source, destination, mapping, manager, error);
    }

private:
    int m_seen = 0;
};

inline void registerTestPolicies()
{
    EntityMigrationPolicyRegistry::registerPolicy<TestRecordingPolicy>(QStringLiteral("TestRecordingPolicy"));
    EntityMigrationPolicyRegistry::registerPolicy<TestAuditPolicy>(QStringLiteral("TestAuditPolicy"));
    EntityMigrationPolicyRegistry::registerPolicy<TestFailingPolicy>(QStringLiteral("TestFailingPolicy"));
}

inline ModelVersionManifestPtr manifest(const QString &name = QStringLiteral("Manifest.json"))
{
    Error error;
    ModelVersionManifestPtr loaded = ModelVersionManifest::fromFile(dataPath(name), &error);
    EXPECT_TRUE(loaded) << error.toString().toStdString();
    return loaded;
}

// Opens (creating) the store at `path` with the model, runs `fill` on a context and saves.
inline void writeStore(const QString &path, const ManagedObjectModelPtr &model,
                       const std::function<void(ManagedObjectContext &)> &fill)
{
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    Error error;
    ASSERT_TRUE(coordinator->addPersistentStore(path, &error)) << error.toString().toStdString();
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    fill(context);
    ASSERT_TRUE(context.save(&error)) << error.toString().toStdString();
}

// A store opened with a model for reading; keeps its coordinator alive.
struct OpenStore
{
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;

    OpenStore(const QString &path, const ManagedObjectModelPtr &model)
    {
        coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        Error error;
        EXPECT_TRUE(coordinator->addPersistentStore(path, &error)) << error.toString().toStdString();
        context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
    }
    QList<ManagedObject *> fetch(const QString &entity, const QString &format = {}) const
    {
        return context->executeFetchRequest(FetchRequest(entity, format.isEmpty() ? PredicatePtr() : Predicate::parse(format)));
    }
};

} // namespace MigrationTest
