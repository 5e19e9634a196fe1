// Interchange files come from other copies of the application and from anyone who writes XML. Whatever
// a file holds, importing must not crash, and a refused file must leave the database as it was.
#include "Interchange/XML/INXMLImportController.h"
#include "Model/AmbrelModel.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Sqlite/SqliteLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// A folder in memory where the system has one: the store syncs every save to disk, which on a disk costs
// more than the import of a small file.
QString scratchTemplate()
{
    const QString shared = QStringLiteral("/dev/shm");
    return QFileInfo(shared).isDir() && QFileInfo(shared).isWritable()
        ? shared + QStringLiteral("/ambrel-fuzz-XXXXXX")
        : QDir::tempPath() + QStringLiteral("/ambrel-fuzz-XXXXXX");
}

} // namespace

// SQLite set up before the first store opens, as the application's main sets it up.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SqliteLibrary::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static QTemporaryDir dir(scratchTemplate());
    static const QString store = dir.filePath(QStringLiteral("Ambrel.db"));
    static const QString input = dir.filePath(QStringLiteral("input.xml"));
    // The import saves what it reads: every input starts from an empty database, a copy of one made once
    // (making its tables is most of the work of a small input).
    static const QString empty = [] {
        const QString path = dir.filePath(QStringLiteral("Empty.db"));
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
        if (!coordinator->addPersistentStore(path))
            std::abort();
        return path;
    }();

    QFile file(input);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    QFile::remove(store);
    if (!QFile::copy(empty, store))
        std::abort();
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
