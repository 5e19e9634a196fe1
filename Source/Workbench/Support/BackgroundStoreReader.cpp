#include "Workbench/Support/BackgroundStoreReader.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <utility>

BackgroundStoreReader::BackgroundStoreReader(const QByteArray &label)
    : m_queue(DispatchQueue::createSerial(label))
{
}

BackgroundStoreReader::~BackgroundStoreReader()
{
    // The read under way gives its connection back before the window's store may close.
    m_queue->sync([] {});
}

void BackgroundStoreReader::read(std::shared_ptr<PersistentStoreCoordinator> coordinator, Read read, Done done)
{
    m_queue->async([coordinator = std::move(coordinator), read = std::move(read), done = std::move(done)]() mutable {
        Error error;
        // A connection an earlier read of the window left (of this reader or another) where one is kept:
        // its map of the file and its pages are filled already.
        std::shared_ptr<PersistentStoreCoordinator> reader = coordinator->takeReadCoordinator(&error);
        const std::weak_ptr<PersistentStoreCoordinator> window = coordinator;
        coordinator.reset();
        if (reader) {
            for (int attempt = 0; attempt < kAttempts; ++attempt) {
                const std::pair<qint64, qint64> before = reader->readMark();
                {
                    ManagedObjectContext context(ManagedObjectContext::ConcurrencyType::PrivateQueue);
                    context.setPersistentStoreCoordinator(reader);
                    context.performAndWait([&] { read(context); });
                }
                if (reader->readMark() == before)
                    break;
            }
            if (const std::shared_ptr<PersistentStoreCoordinator> kept = window.lock())
                kept->giveBackReadCoordinator(std::move(reader));
            reader.reset();
        }
        done(error);
    });
}

void BackgroundStoreReader::waitForReads()
{
    m_queue->sync([] {});
}
