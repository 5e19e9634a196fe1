/*
 * Keeps a locked list of shared observer entries, which post() copies and then runs outside the
 * lock, matching each entry by name and by sender where the entry set them. Observation wraps an
 * id from addObserver and removes it when reset, assigned over or destroyed. Removal both erases
 * the entry and flags it, so a copy taken before the removal skips it.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>

// Held by shared_ptr so that a post's copy of the list keeps an entry alive after removeObserver
// erases it.
struct NotificationCenter::Entry
{
    ObserverId id = 0;
    QString name;
    const void *object = nullptr;
    Handler handler;
    // Atomic because post reads it without the lock while removeObserver sets it under the lock.
    std::atomic<bool> removed = false;
};

NotificationCenter::Observation::Observation(NotificationCenter *center, ObserverId id)
    : m_center(center)
    , m_id(id)
{
}

// The source is left with no center, so its destructor removes nothing.
NotificationCenter::Observation::Observation(Observation &&other) noexcept
    : m_center(std::exchange(other.m_center, nullptr))
    , m_id(std::exchange(other.m_id, 0))
{
}

NotificationCenter::Observation &NotificationCenter::Observation::operator=(Observation &&other) noexcept
{
    if (this != &other) {
        // The observer this one held is removed before it takes over the other's.
        reset();
        m_center = std::exchange(other.m_center, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

NotificationCenter::Observation::~Observation()
{
    reset();
}

void NotificationCenter::Observation::reset()
{
    if (m_center)
        m_center->removeObserver(m_id);
    m_center = nullptr;
    m_id = 0;
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString &name, const void *object,
                                                               Handler handler)
{
    std::lock_guard lock(m_mutex);
    auto entry = std::make_shared<Entry>();
    // Ids count up from 1, so the 0 of an empty Observation names no entry.
    entry->id = m_nextId++;
    entry->name = name;
    entry->object = object;
    entry->handler = std::move(handler);
    m_entries.push_back(entry);
    return entry->id;
}

NotificationCenter::Observation NotificationCenter::observe(const QString &name, const void *object,
                                                            Handler handler)
{
    return Observation(this, addObserver(name, object, std::move(handler)));
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        // An unknown or already removed id finds nothing and changes nothing.
        if ((*it)->id == id) {
            (*it)->removed = true;
            m_entries.erase(it);
            return;
        }
    }
}

bool NotificationCenter::isObserved(const QString &name, const void *object)
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [&](const std::shared_ptr<Entry> &entry) {
        // The same match as post: an entry's empty name or null object matches anything.
        return (entry->name.isEmpty() || entry->name == name) && (!entry->object || entry->object == object);
    });
}

void NotificationCenter::post(const Notification &notification)
{
    // Handlers run without the lock, so that they may post, observe and remove (themselves included).
    // Observers added by a handler see the next post, not this one.
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard lock(m_mutex);
        entries = m_entries;
    }
    for (const auto &entry : entries) {
        if (entry->removed)
            continue;
        if (!entry->name.isEmpty() && entry->name != notification.name)
            continue;
        if (entry->object && entry->object != notification.object)
            continue;
        entry->handler(notification);
    }
}

void NotificationCenter::post(const QString &name, void *object, const QVariantMap &userInfo)
{
    post(Notification{name, object, userInfo});
}
