#include "HTTP/API/INHTTPReadContexts.h"

#include "HTTP/API/INJSONForm.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

struct INHTTPReadContexts::Reading
{
    explicit Reading(const std::shared_ptr<PersistentStoreCoordinator> &coordinator)
        : context(ManagedObjectContext::ConcurrencyType::PrivateQueue)
        , form(context)
    {
        context.setPersistentStoreCoordinator(coordinator);
    }

    ManagedObjectContext context;
    INJSONForm form;
};

INHTTPReadContexts::INHTTPReadContexts(std::shared_ptr<PersistentStoreCoordinator> coordinator, int count)
    : m_coordinator(std::move(coordinator))
{
    for (int i = 0; i < count; ++i)
        m_free.push_back(std::make_unique<Reading>(m_coordinator));
}

INHTTPReadContexts::~INHTTPReadContexts()
{
    std::unique_lock lock(m_mutex);
    m_freed.wait(lock, [this] { return m_busy == 0; });
}

void INHTTPReadContexts::read(const Reader &read)
{
    std::unique_ptr<Reading> reading;
    {
        std::unique_lock lock(m_mutex);
        m_freed.wait(lock, [this] { return !m_free.empty(); });
        reading = std::move(m_free.back());
        m_free.pop_back();
        ++m_busy;
    }
    // A context that missed a save starts afresh: its objects may hold values from before it.
    if (!reading->context.isCurrentWithStore())
        reading = std::make_unique<Reading>(m_coordinator);
    reading->context.performAndWait([&] {
        read(reading->context, reading->form);
        // A value set while reading (a fault's awakening) is never shown to another request as stored, and
        // what one answer read is not kept for the next: a context holds at most one answer's objects.
        if (reading->context.hasChanges())
            reading->context.rollback();
        reading->context.releaseUnusedObjects();
    });
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(reading));
        --m_busy;
    }
    m_freed.notify_all();
}
