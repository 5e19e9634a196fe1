// Interchange files come from other copies of the application and from anyone who writes XML. Whatever
// a file holds, importing must not crash, and a refused file must leave the database as it was.
#include "Interchange/XML/INXMLImportController.h"
#include "Model/AmbrelModel.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static QTemporaryDir dir;
    static const QString store = dir.filePath(QStringLiteral("Ambrel.db"));
    static const QString input = dir.filePath(QStringLiteral("input.xml"));

    QFile file(input);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    // The import saves what it reads: every input starts from an empty database.
    QFile::remove(store);
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    if (!coordinator->addPersistentStore(store))
        std::abort();
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    Error error;
    const bool imported = INXMLImportController(context).importFromURL(input, &error);
    if (!imported && (error.isNull() || context.hasChanges()))
        std::abort();
    // A refused file leaves nothing behind on disk either.
    if (!imported) {
        ManagedObjectContext reader;
        reader.setUndoManager(nullptr);
        reader.setPersistentStoreCoordinator(coordinator);
        for (const char *entity : {"Client", "Item", "Entry", "LineItem"}) {
            if (reader.countForFetchRequest(FetchRequest(QString::fromLatin1(entity))) != 0)
                std::abort();
        }
    }
    return 0;
}
