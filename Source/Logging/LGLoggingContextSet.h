// A set of log contexts, guarded by a lock so that formatters serving several loggers can share it.
// Safe to use from any thread.
#pragma once

#include <QList>
#include <QSet>

#include <mutex>

class LGLoggingContextSet
{
public:
    void addToSet(qint32 context);
    void removeFromSet(qint32 context);
    // Every context, in no particular order.
    QList<qint32> currentSet() const;
    bool isInSet(qint32 context) const;

private:
    mutable std::mutex m_lock;
    QSet<qint32> m_set;
};
