// Private contexts over the database's store in which the API answers requests that only read, off the
// main thread and several at a time: a request takes a free context (waiting while all are busy) and
// reads on its own thread what the store holds saved. A context forgets its objects before it answers
// once any context saved since it last answered, so no answer shows an object as it was before a save.
// Any thread; the contexts are made and let go of with the server (main thread).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class INJSONForm;
class ManagedObjectContext;
class PersistentStoreCoordinator;

class INHTTPReadContexts
{
public:
    static constexpr int kContexts = 4;

    using Reader = std::function<void(ManagedObjectContext &context, const INJSONForm &form)>;

    explicit INHTTPReadContexts(std::shared_ptr<PersistentStoreCoordinator> coordinator, int count = kContexts);
    // Waits for the reads under way.
    ~INHTTPReadContexts();
    INHTTPReadContexts(const INHTTPReadContexts &) = delete;
    INHTTPReadContexts &operator=(const INHTTPReadContexts &) = delete;

    // Runs `read` on the calling thread in a free context, with the JSON form over that context.
    void read(const Reader &read);

private:
    struct Reading;

    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<Reading>> m_free;
    int m_busy = 0;
};
