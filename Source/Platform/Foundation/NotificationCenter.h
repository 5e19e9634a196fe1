// Named notifications with an object and a user-info map, delivered synchronously on the posting
// thread to the observers registered for that name (and, when they asked, that object).
// The process-wide center is made on first use; observing and posting are safe from any thread, but an
// observer is removed on the thread that posts what it observes (normally the main thread).
#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct Notification
{
    QString name;
    // Identity of the sender; its type is fixed per notification name (a document, an entry, ...).
    void *object = nullptr;
    QVariantMap userInfo;

    template <class T>
    T *objectAs() const
    {
        return static_cast<T *>(object);
    }
};

class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification &)>;
    using ObserverId = quint64;

    // Removes its observer when destroyed; move-only, so an owner's lifetime bounds its observation.
    class Observation
    {
    public:
        Observation() = default;
        Observation(NotificationCenter *center, ObserverId id);
        Observation(Observation &&other) noexcept;
        Observation &operator=(Observation &&other) noexcept;
        ~Observation();
        void reset();

    private:
        NotificationCenter *m_center = nullptr;
        ObserverId m_id = 0;
    };

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    static NotificationCenter &defaultCenter();

    // An empty name observes every notification; a null object observes every sender.
    ObserverId addObserver(const QString &name, const void *object, Handler handler);
    [[nodiscard]] Observation observe(const QString &name, const void *object, Handler handler);
    // After this returns the handler is not called again by posts on this thread, including the one running.
    void removeObserver(ObserverId id);

    // Whether a notification of this name from this object would reach an observer: a sender that
    // changes often and is rarely observed builds its notification only when someone listens.
    bool isObserved(const QString &name, const void *object);
    void post(const Notification &notification);
    void post(const QString &name, void *object = nullptr, const QVariantMap &userInfo = {});

private:
    struct Entry;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
    ObserverId m_nextId = 1;
};
