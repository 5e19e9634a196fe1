// A dispatch queue: serial queues with a label run their work one item at a time, in order, on the
// shared thread pool; the global queue runs work concurrently; the main queue is the Qt event loop of
// the main thread. Queues are shared by the work they hold; safe to use from any thread.
#pragma once

#include <QByteArray>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue>
{
public:
    using Work = std::function<void()>;
    enum class Kind { Serial, Concurrent, Main };

    static const QByteArray kMainLabel; // "ambrel.main-thread"
    static const QByteArray kGlobalLabel; // "ambrel.root.default-priority"

    static std::shared_ptr<DispatchQueue> createSerial(const QByteArray &label = {});
    // The main thread's event loop; needs a QCoreApplication for asynchronous work.
    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global();

    ~DispatchQueue();
    DispatchQueue(const DispatchQueue &) = delete;
    DispatchQueue &operator=(const DispatchQueue &) = delete;

    const QByteArray &label() const { return m_label; }
    Kind kind() const { return m_kind; }

    void async(Work work);
    // Runs the work on the calling thread once the queue has finished what was queued before, and
    // keeps the queue's other work out meanwhile. Calling it from a serial or the main queue itself
    // (also from work nested through other synchronous calls) would wait forever and is an assertion;
    // the concurrent global queue simply runs the work.
    void sync(const Work &work);

    // Whether the calling thread runs work of this queue, directly or through nested synchronous calls.
    // The main queue counts as current anywhere on the main thread.
    bool isCurrent() const;
    // The innermost queue the calling thread runs (the main queue on the main thread), or null.
    static DispatchQueue *current();
    static QByteArray currentLabel();

    // Queue-specific values: a key is any address the caller owns; values are not owned.
    void setSpecific(const void *key, void *value);
    void *specific(const void *key) const;
    // The value for the key of the innermost queue the calling thread runs that has one.
    static void *currentSpecific(const void *key);

private:
    struct Turn;
    struct Item
    {
        Work work;
        Turn *turn = nullptr; // a synchronous caller waiting for its turn
    };
    class RunningScope;

    DispatchQueue(Kind kind, QByteArray label);
    void drain();
    void release();
    static bool onMainThread();

    const Kind m_kind;
    const QByteArray m_label;
    mutable std::mutex m_mutex;
    std::deque<Item> m_items;
    bool m_busy = false; // a drain or a synchronous caller owns the queue
    std::map<const void *, void *> m_specifics;
};
