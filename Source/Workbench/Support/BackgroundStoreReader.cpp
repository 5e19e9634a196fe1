#include "Workbench/Support/BackgroundStoreReader.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <utility>

// The read connection kept from one read to the next while they read the same window's store: opening
// one costs its schema and an empty page cache.
struct BackgroundStoreReader::Connection
{
    std::weak_ptr<PersistentStoreCoordinator> window;
    std::shared_ptr<PersistentStoreCoordinator> reader;
};

BackgroundStoreReader::BackgroundStoreReader(const QByteArray &label)
    : m_queue(DispatchQueue::createSerial(label))
    , m_connection(std::make_shared<Connection>())
{
}

BackgroundStoreReader::~BackgroundStoreReader()
{
    // The connection closes after the last read, before the window's store may close.
    m_queue->sync([connection = m_connection] { connection->reader.reset(); });
}

void BackgroundStoreReader::read(std::shared_ptr<PersistentStoreCoordinator> coordinator, Read read, Done done)
{
    m_queue->async([connection = m_connection, coordinator = std::move(coordinator), read = std::move(read),
                    done = std::move(done)]() mutable {
        Error error;
        if (connection->window.lock() != coordinator) {
            connection->reader.reset();
            connection->window = coordinator;
            connection->reader = coordinator->makeReadCoordinator(&error);
        }
        coordinator.reset();
        if (const std::shared_ptr<PersistentStoreCoordinator> reader = connection->reader) {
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
        }
        done(error);
    });
}

void BackgroundStoreReader::waitForReads()
{
    m_queue->sync([] {});
}
