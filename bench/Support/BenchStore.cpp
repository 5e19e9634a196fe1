/*
 * Provides what every benchmark uses to reach a store. It creates one Qt application object for
 * the process, builds a coordinator with the store file added (a failure ends the process), and
 * creates contexts on that coordinator that record no undo.
 */
#include "BenchStore.h"

#include "Model/AmbrelModel.h"

#include <QCoreApplication>

void ensureBenchApplication()
{
    if (!QCoreApplication::instance()) {
        // These are function-local statics because QCoreApplication keeps argc and argv by
        // reference, so they must outlive it. The application is built on the first call and lives
        // until the process exits.
        static int argc = 1;
        static char name[] = "ambrel-bench";
        static char *argv[] = { name, nullptr };
        static QCoreApplication application(argc, argv);
    }
}

std::shared_ptr<PersistentStoreCoordinator> openBenchStore(const QString &path, ManagedObjectModelPtr model)
{
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model ? std::move(model) : AmbrelModel::currentModel());
    Error error;
    if (!coordinator->addPersistentStore(path, &error))
        qFatal("%s: %s", qPrintable(path), qPrintable(error.toString()));
    return coordinator;
}

std::unique_ptr<ManagedObjectContext> newBenchContext(const std::shared_ptr<PersistentStoreCoordinator> &coordinator)
{
    auto context = std::make_unique<ManagedObjectContext>();
    context->setUndoManager(nullptr);
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}
