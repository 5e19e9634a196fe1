// A store file opened the way benchmarks open it: a coordinator for the model, and contexts that record
// no undo (a benchmark measures the store, not the undo manager). A store that cannot be opened stops
// the benchmark binary with the error.
//
//     BenchStore store(dir.filePath("Ambrel.db"));
//     store.context->insertNewObject("Client");
#pragma once

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QString>

#include <memory>

// Makes the benchmark binary's application object once: documents, imports and syncs run timers and
// queued calls, which need one.
void ensureBenchApplication();

// The coordinator of the store at `path` (made when missing), for `model` (the application's current
// model when null).
std::shared_ptr<PersistentStoreCoordinator> openBenchStore(const QString &path, ManagedObjectModelPtr model = {});

// A new main-queue context on `coordinator`, without an undo manager.
std::unique_ptr<ManagedObjectContext> newBenchContext(const std::shared_ptr<PersistentStoreCoordinator> &coordinator);

struct BenchStore
{
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;

    explicit BenchStore(const QString &path, ManagedObjectModelPtr model = {})
        : coordinator(openBenchStore(path, std::move(model)))
        , context(newBenchContext(coordinator))
    {
    }
};
