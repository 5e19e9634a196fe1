// Stores of the older model versions (2, 3, 20), written by our own code through plain objects of the
// shipped model versions, and the migrated store opened with the application's current model.
#pragma once

#include "Migration/Store/INStoreMigration.h"
#include "Model/AmbrelModel.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/ModelVersionManifest.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// Writes a store of one shipped version.
class OldStore
{
public:
    // Loads the model of the named shipped version from the manifest and opens or creates the
    // store file at `path` with it. Failures are recorded as non-fatal expectations, so
    // construction still finishes and the test goes on to report later failures.
    OldStore(const QString &path, const QString &version)
    {
        Error error;
        const ManagedObjectModelPtr model = ModelVersionManifest::shared()->model(version, &error);
        EXPECT_TRUE(model) << error.toString().toStdString();
        m_coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        EXPECT_TRUE(m_coordinator->addPersistentStore(path, &error)) << error.toString().toStdString();
        m_context = std::make_unique<ManagedObjectContext>();
        m_context->setPersistentStoreCoordinator(m_coordinator);
    }

    // The object is only inserted into the context. Its object ID stays temporary until save(), so
    // uri() and parameter() with an object value need a save first. Each map entry is set by key,
    // with no check that the entity has that attribute.
    ManagedObject *insert(const QString &entity, const QVariantMap &values = {})
    {
        ManagedObject *object = m_context->insertNewObject(entity);
        EXPECT_TRUE(object) << entity.toStdString();
        for (auto it = values.begin(); it != values.end(); ++it)
            object->setValueForKey(it.value(), it.key());
        return object;
    }
    // A parameter; an object value is stored as its object URI (the object must be saved).
    void parameter(const QString &name, const QVariant &value)
    {
        // When the variant wraps a managed object, the stored value becomes that object's URI
        // string. Any other value is stored as given. CurrentStore::parameter later returns this
        // raw form.
        const ManagedObject *object = ManagedObject::fromVariant(value);
        insert(QStringLiteral("Parameter"),
               { { QStringLiteral("name"), name },
                 { QStringLiteral("value"), object ? QVariant(uri(object)) : value } });
    }
    // A custom-field value of `owner` for the field named `name` of the context.
    void customField(ManagedObject *owner, const QString &context, const QString &name, const QString &value)
    {
        // Each call inserts a new Attribute, even for a context and name already used, so two
        // calls for the same field give two field rows.
        ManagedObject *field = insert(QStringLiteral("Attribute"),
                                      { { QStringLiteral("context"), context }, { QStringLiteral("name"), name } });
        ManagedObject *fieldValue = insert(QStringLiteral("AttributeValue"), { { QStringLiteral("value"), value } });
        fieldValue->setValueForKey(field->toVariant(), QStringLiteral("attribute"));
        fieldValue->setValueForKey(owner->toVariant(), QStringLiteral("owner"));
    }
    static QString uri(const ManagedObject *object)
    {
        // A temporary ID is recorded as a failure, but its URI is still returned so the caller can
        // go on.
        EXPECT_FALSE(object->objectID().isTemporaryID());
        return object->objectID().uriRepresentation();
    }
    // The URI of an object of this store that does not exist.
    QString missingURI(const QString &entity) const
    {
        // Uses the coordinator's store identifier so the URI names this store. Only the key part
        // makes it point at no object.
        return QStringLiteral("x-ambrel://%1/%2/p999999").arg(m_coordinator->storeIdentifier(), entity);
    }
    void save()
    {
        Error error;
        // The fatal assertion ends only save() itself. The calling test continues after a failed
        // save unless it checks HasFatalFailure.
        ASSERT_TRUE(m_context->save(&error)) << error.toString().toStdString();
    }
    ManagedObjectContext &context() { return *m_context; }

private:
    // Declared before the context, so the context is destroyed first while the coordinator it was
    // given is still alive.
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<ManagedObjectContext> m_context;
};

// A migrated store opened with the current model (its entity classes).
class CurrentStore
{
public:
    // Opens the file with the current model, so it expects migrate() to have already brought the
    // store to that model.
    explicit CurrentStore(const QString &path)
    {
        Error error;
        m_coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
        EXPECT_TRUE(m_coordinator->addPersistentStore(path, &error)) << error.toString().toStdString();
        m_context = std::make_unique<ManagedObjectContext>();
        m_context->setPersistentStoreCoordinator(m_coordinator);
    }
    // An empty format fetches every object of the entity with no predicate. Otherwise `%@`
    // placeholders in the format take their values from `arguments` in order.
    QList<ManagedObject *> fetch(const QString &entity, const QString &format = {}, const QVariantList &arguments = {})
    {
        Error error;
        const QList<ManagedObject *> result = m_context->executeFetchRequest(
            FetchRequest(entity, format.isEmpty() ? PredicatePtr() : Predicate::parse(format, arguments)), &error);
        EXPECT_TRUE(error.isNull()) << error.toString().toStdString();
        return result;
    }
    // The only object matching; fails the test when there is not exactly one.
    ManagedObject *one(const QString &entity, const QString &format, const QVariantList &arguments = {})
    {
        const QList<ManagedObject *> found = fetch(entity, format, arguments);
        EXPECT_EQ(found.size(), 1) << entity.toStdString() << " " << format.toStdString();
        // With several matches the expectation fails, but the first is still returned. With none,
        // null is returned, which decimalOf and textOf accept.
        return found.isEmpty() ? nullptr : found.first();
    }
    // The raw stored value of a parameter.
    QVariant parameter(const QString &name)
    {
        const QList<ManagedObject *> found = fetch(QStringLiteral("Parameter"), QStringLiteral("name == %@"), { name });
        // When several Parameter rows share the name, the last one fetched wins. When none exist,
        // an invalid QVariant is returned. Object values come back as the URI string written by
        // OldStore::parameter.
        return found.isEmpty() ? QVariant() : found.last()->valueForKey(QStringLiteral("value"));
    }
    ManagedObjectContext &context() { return *m_context; }

private:
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<ManagedObjectContext> m_context;
};

class StoreMigrationTest : public ::testing::Test
{
protected:
    // Each test gets its own temporary directory and store path. The migration policies are
    // registered before any migrate() call needs them.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Ambrel.db"));
        INStoreMigration::registerPolicies();
    }

    void migrate()
    {
        Error error;
        // Cleared first, so m_progress holds only the values reported by this call.
        m_progress.clear();
        ASSERT_TRUE(INStoreMigration::migrateStore(
            m_path, *AmbrelModel::currentModel(), [this](double value) { m_progress.append(value); }, &error))
            << error.toString().toStdString();
    }

    static Decimal decimal(const char *text) { return Decimal::fromString(QString::fromLatin1(text)); }
    static Decimal decimalOf(const ManagedObject *object, const QString &key)
    {
        // A missing object yields Decimal::notANumber() instead of being dereferenced, so the
        // comparison fails rather than the test crashing.
        return object ? object->valueForKey(key).value<Decimal>() : Decimal::notANumber();
    }
    static QString textOf(const ManagedObject *object, const QString &keyPath)
    {
        return object ? object->valueForKeyPath(keyPath).toString() : QString();
    }

    // Removed with everything in it when the fixture is destroyed, store file included.
    QTemporaryDir m_dir;
    QString m_path;
    QList<double> m_progress;
};
