// Fetch requests built from the fuzzer's bytes over a library with pending changes: the context's fetch,
// count and aggregates (SQL where the planner can) must give exactly what evaluating the predicate on every
// object in memory gives. A difference aborts with the request that shows it.
#include "QueryDifferential.h"

#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Each choice takes one byte (two for choices among more than 256); an exhausted input chooses 0.
struct ByteChooser
{
    const uint8_t *data;
    size_t size;
    size_t position = 0;

    int pick(int n)
    {
        unsigned value = 0;
        for (int bytes = n > 256 ? 2 : 1; bytes > 0 && position < size; --bytes)
            value = (value << 8) | data[position++];
        return int(value % unsigned(n));
    }
};

struct Library
{
    QTemporaryDir dir;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
    std::unique_ptr<ManagedObjectContext> other;
    QueryDifferential::Library library;
    ManagedObject *foreign = nullptr;

    Library()
    {
        Error error;
        const ManagedObjectModelPtr model = ManagedObjectModel::fromFile(
            QStringLiteral(AMBREL_TEST_DATA_DIR "/Platform/ObjectStore/data/Library1.json"), &error);
        coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        if (!model || !coordinator->addPersistentStore(dir.filePath(QStringLiteral("Library.db")), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            std::abort();
        }
        context = std::make_unique<ManagedObjectContext>();
        context->setUndoManager(nullptr);
        context->setPersistentStoreCoordinator(coordinator);
        library = QueryDifferential::populate(*context);
        if (!context->save(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            std::abort();
        }
        other = std::make_unique<ManagedObjectContext>();
        other->setPersistentStoreCoordinator(coordinator);
        foreign = other->executeFetchRequest(FetchRequest(QStringLiteral("Author"))).value(0);
        QueryDifferential::makePendingChanges(*context, library);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Library *const library = new Library;
    ByteChooser chooser { data, size };
    QueryDifferential::RequestGenerator generator(chooser, library->library, library->foreign);
    const FetchRequest request = generator.request();
    const QString difference = QueryDifferential::mismatch(*library->context, request);
    if (!difference.isEmpty()) {
        std::fprintf(stderr, "SQL and memory differ: %s\n", qPrintable(difference));
        std::abort();
    }
    return 0;
}
