/*
 * Every operation takes the same mutex, so calls from different threads never overlap; currentSet
 * returns a copy taken under the lock.
 */
#include "Logging/LGLoggingContextSet.h"

void LGLoggingContextSet::addToSet(qint32 context)
{
    std::lock_guard lock(m_lock);
    m_set.insert(context);
}

void LGLoggingContextSet::removeFromSet(qint32 context)
{
    std::lock_guard lock(m_lock);
    m_set.remove(context);
}

QList<qint32> LGLoggingContextSet::currentSet() const
{
    std::lock_guard lock(m_lock);
    return m_set.values();
}

bool LGLoggingContextSet::isInSet(qint32 context) const
{
    std::lock_guard lock(m_lock);
    return m_set.contains(context);
}
