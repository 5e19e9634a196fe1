// A database of the application's model in a temporary folder, with a main context that records no undo,
// for the benchmarks that work on documents.
#pragma once

#include "Model/AmbrelModel.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QTemporaryDir>

#include <memory>

struct BenchDatabase
{
    QTemporaryDir dir;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;

    BenchDatabase() { open(); }

    // (Re)opens the store with a new coordinator and context; unsaved changes are lost.
    void open()
    {
        context.reset();
        coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
        Error error;
        if (!coordinator->addPersistentStore(dir.filePath(QStringLiteral("Ambrel.db")), &error))
            qFatal("%s", qPrintable(error.toString()));
        context = std::make_unique<ManagedObjectContext>();
        context->setUndoManager(nullptr);
        context->setPersistentStoreCoordinator(coordinator);
    }

    void save()
    {
        Error error;
        if (!context->save(&error))
            qFatal("%s", qPrintable(error.toString()));
    }

    template<class T> T *insert() { return context->insertNewObject<T>(QString::fromLatin1(T::kEntityName)); }
};
