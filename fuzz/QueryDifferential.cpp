// Fetch requests built from the fuzzer's bytes over a library with pending changes, or (an odd first byte)
// over documents filtered by payment status, with or without changes: the context's fetch, count and
// aggregates (SQL where the planner can) must give exactly what evaluating the predicate on every object in
// memory gives. With a first byte of 3 modulo 4, a list follows the documents' request through changes and
// their rollback and must hold the same. A difference aborts with the request that shows it.
#include "Model/PaymentStatusDifferential.h"
#include "Platform/ObjectStore/QueryDifferential.h"

#include "Model/AmbrelModel.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Sqlite/SqliteLibrary.h"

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

[[noreturn]] void fail(const Error &error)
{
    std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    std::abort();
}

// A store of the model in a folder of its own, and a context on it without undo.
struct Store
{
    QTemporaryDir dir;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;

    explicit Store(const ManagedObjectModelPtr &model, const Error &modelError)
    {
        if (!model)
            fail(modelError);
        Error error;
        coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        if (!coordinator->addPersistentStore(dir.filePath(QStringLiteral("Store.db")), &error))
            fail(error);
        context = std::make_unique<ManagedObjectContext>();
        context->setUndoManager(nullptr);
        context->setPersistentStoreCoordinator(coordinator);
    }

    void save()
    {
        Error error;
        if (!context->save(&error))
            fail(error);
    }
};

ManagedObjectModelPtr libraryModel(Error *error)
{
    return ManagedObjectModel::fromFile(QStringLiteral(AMBREL_TEST_DATA_DIR "/Platform/ObjectStore/data/Library1.json"),
                                        error);
}

struct Library
{
    Error error;
    Store store { libraryModel(&error), error };
    std::unique_ptr<ManagedObjectContext> other;
    QueryDifferential::Library library;
    ManagedObject *foreign = nullptr;

    Library()
    {
        library = QueryDifferential::populate(*store.context);
        store.save();
        other = std::make_unique<ManagedObjectContext>();
        other->setPersistentStoreCoordinator(store.coordinator);
        foreign = other->executeFetchRequest(FetchRequest(QStringLiteral("Author"))).value(0);
        QueryDifferential::makePendingChanges(*store.context, library);
    }
};

// The application's documents, saved; each input's changes are rolled back after its request.
struct Documents
{
    Error error;
    Store store { AmbrelModel::currentModel(&error), error };
    PaymentStatusDifferential::Documents documents;

    Documents()
    {
        documents = PaymentStatusDifferential::populate(*store.context);
        store.save();
    }
};

void check(ManagedObjectContext &context, const FetchRequest &request)
{
    const QString difference = QueryDifferential::mismatch(context, request);
    if (!difference.isEmpty()) {
        std::fprintf(stderr, "SQL and memory differ: %s\n", qPrintable(difference));
        std::abort();
    }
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
    if (size > 0 && data[0] % 2 == 1) {
        static Documents *const documents = new Documents;
        ByteChooser chooser { data + 1, size - 1 };
        ManagedObjectContext &context = *documents->store.context;
        PaymentStatusDifferential::RequestGenerator generator(chooser, documents->documents);
        if (data[0] % 4 == 3) {
            const QString difference = PaymentStatusDifferential::followedMismatch(
                chooser, context, documents->documents, generator.request());
            if (!difference.isEmpty()) {
                std::fprintf(stderr, "List and memory differ: %s\n", qPrintable(difference));
                std::abort();
            }
            return 0;
        }
        PaymentStatusDifferential::makePendingChanges(chooser, context, documents->documents);
        check(context, generator.request());
        context.rollback();
        return 0;
    }
    static Library *const library = new Library;
    ByteChooser chooser { data, size };
    QueryDifferential::RequestGenerator generator(chooser, library->library, library->foreign);
    check(*library->store.context, generator.request());
    return 0;
}
