// Real entities for script and placeholder tests. The derived values of clients and documents (names,
// balances, locks: business rules of their own classes) are set by each test rather than computed, so
// the tests show what scripts and placeholders make of a value, whatever its formula. Everything else is
// the application's model: stored values, custom fields, relationships, undo.
#pragma once

#include "Model/AmbrelModel.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// An entity whose keys in `setValues` answer those values.
template<class Entity> class WithSetValues : public Entity
{
public:
    QVariant valueForKey(const QString &key) const override
    {
        const auto found = setValues.constFind(key);
        return found != setValues.cend() ? *found : Entity::valueForKey(key);
    }

    QVariantMap setValues;
};

using ScriptTestClient = WithSetValues<MOClient>;
using ScriptTestEntry = WithSetValues<MOEntry>;

// The application's model with clients and documents made as the classes above.
inline ManagedObjectModelPtr scriptTestModel()
{
    static const ManagedObjectModelPtr model = [] {
        AmbrelModel::registerClasses();
        ObjectClassRegistry::registerClass<ScriptTestClient>(QStringLiteral("ScriptTestClient"));
        ObjectClassRegistry::registerClass<ScriptTestEntry>(QStringLiteral("ScriptTestEntry"));
        QFile file(QStringLiteral(":/Models/%1.json").arg(QLatin1String(AmbrelModel::kCurrentVersionName)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject description = QJsonDocument::fromJson(file.readAll()).object();
        QJsonArray entities = description.value(QStringLiteral("entities")).toArray();
        for (qsizetype i = 0; i < entities.size(); ++i) {
            QJsonObject entity = entities.at(i).toObject();
            const QString className = entity.value(QStringLiteral("className")).toString();
            if (className == QLatin1String("MOClient") || className == QLatin1String("MOEntry"))
                entity.insert(QStringLiteral("className"), QStringLiteral("ScriptTest") + className.mid(2));
            entities.replace(i, entity);
        }
        description.insert(QStringLiteral("entities"), entities);
        Error error;
        ManagedObjectModelPtr loaded = ManagedObjectModel::fromJson(QJsonDocument(description).toJson(), {}, &error);
        EXPECT_TRUE(loaded) << error.toString().toStdString();
        return loaded;
    }();
    return model;
}

class ScriptModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(scriptTestModel());
        coordinator = std::make_shared<PersistentStoreCoordinator>(scriptTestModel());
        Error error;
        ASSERT_TRUE(coordinator->addPersistentStore(m_dir.filePath(QStringLiteral("Ambrel.db")), &error))
            << error.toString().toStdString();
        context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
    }

    template<class T> T *insert(const char *entityName = T::kEntityName)
    {
        T *object = context->insertNewObject<T>(QString::fromLatin1(entityName));
        EXPECT_NE(object, nullptr) << entityName;
        return object;
    }
    ScriptTestClient *insertClient() { return insert<ScriptTestClient>(MOClient::kEntityName); }
    // A document of a new type with the label and the custom-field context.
    ScriptTestEntry *insertEntry(const QString &label, const QString &attributeContext)
    {
        auto *type = insert<MOEntryType>();
        type->setLabel(label);
        type->setTypeName(label);
        type->setAttributeContext(attributeContext);
        auto *entry = insert<ScriptTestEntry>(MOEntry::kEntityName);
        entry->setEntryType(type);
        return entry;
    }
    // A custom field of the context.
    MOAttribute *insertField(const QString &fieldContext, const QString &name, const QString &defaultValue = {})
    {
        auto *field = insert<MOAttribute>();
        field->setContext(fieldContext);
        field->setName(name);
        field->setDefaultValue(defaultValue);
        return field;
    }

    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;

private:
    QTemporaryDir m_dir;
};
