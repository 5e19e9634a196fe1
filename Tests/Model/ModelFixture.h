// A fresh store of the application's model in a temporary folder for each test, with a main context
// and helpers to save, reopen and insert typed objects.
#pragma once

#include "Model/AmbrelModel.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

class ModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Error error;
        ASSERT_TRUE(AmbrelModel::currentModel(&error)) << error.toString().toStdString();
        open();
    }

    // The model the store is opened with; the application's by default.
    virtual ManagedObjectModelPtr model() const { return AmbrelModel::currentModel(); }

    // (Re)opens the store with a new coordinator and main context; unsaved changes are lost.
    void open()
    {
        context.reset();
        coordinator = std::make_shared<PersistentStoreCoordinator>(model());
        Error error;
        ASSERT_TRUE(coordinator->addPersistentStore(m_dir.filePath(QStringLiteral("Ambrel.db")), &error))
            << error.toString().toStdString();
        context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
    }

    void save()
    {
        Error error;
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    }

    template<class T> T *insert()
    {
        T *object = context->insertNewObject<T>(QString::fromLatin1(T::kEntityName));
        EXPECT_NE(object, nullptr) << T::kEntityName;
        return object;
    }

    // The one object of the entity in the (reopened) context.
    template<class T> T *only()
    {
        const QList<ManagedObject *> found
            = context->executeFetchRequest(FetchRequest(QString::fromLatin1(T::kEntityName)));
        EXPECT_EQ(found.size(), 1) << T::kEntityName;
        return found.isEmpty() ? nullptr : dynamic_cast<T *>(found.first());
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;

private:
    QTemporaryDir m_dir;
};
