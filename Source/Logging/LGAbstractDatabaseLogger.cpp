/*
 * Decides when a logger saves its pending messages and when it deletes old entries; the db_ hooks
 * of a subclass do the storing. Each accepted message raises a pending count. Reaching the save
 * threshold saves at once, and the first pending message arms a save timer for one save interval
 * later. A repeating delete timer removes entries while a maximum age is set. Timers exist from
 * didAddLogger to willRemoveLogger, and their handlers run on the logger's queue.
 */
#include "Logging/LGAbstractDatabaseLogger.h"

namespace {
constexpr qint64 kTimerLeeway = 1; // nanoseconds
} // namespace

LGAbstractDatabaseLogger::LGAbstractDatabaseLogger(const QByteArray &loggerName, DispatchClock &clock)
    : LGAbstractLogger(loggerName)
    , m_clock(clock)
{
}

LGAbstractDatabaseLogger::~LGAbstractDatabaseLogger()
{
    // Cancelling both timers here also covers a logger destroyed without willRemoveLogger.
    destroySaveTimer();
    destroyDeleteTimer();
}

bool LGAbstractDatabaseLogger::db_log(const LGLogMessage &message)
{
    Q_UNUSED(message);
    // The base accepts nothing, so logMessage returns before counting.
    return false;
}

std::function<void()> LGAbstractDatabaseLogger::whileAlive(void (LGAbstractDatabaseLogger::*step)())
{
    // The handler holds only a weak reference and locks it on each run, so the timer neither keeps
    // the logger alive nor calls it after its last owner is gone.
    std::weak_ptr<LGLogger> weak = weak_from_this();
    return [this, weak, step] {
        if (auto alive = weak.lock())
            (this->*step)();
    };
}

void LGAbstractDatabaseLogger::logMessage(const LGLogMessage &message)
{
    if (!db_log(message))
        return;
    // With threshold 500, the 500th pending message saves at once and resets the count. The 1st
    // records its time and starts the timer.
    ++m_unsavedCount;
    if (m_saveThreshold > 0 && m_unsavedCount >= m_saveThreshold) {
        performSaveAndSuspendSaveTimer();
        return;
    }
    if (m_unsavedCount == 1) {
        m_unsavedTime = m_clock.now();
        updateAndResumeSaveTimer();
    }
}

void LGAbstractDatabaseLogger::flush()
{
    performSaveAndSuspendSaveTimer();
}

void LGAbstractDatabaseLogger::didAddLogger()
{
    createSuspendedSaveTimer();
    createAndStartDeleteTimer();
}

void LGAbstractDatabaseLogger::willRemoveLogger()
{
    // Pending messages are saved before the timers go, so none accepted are lost on removal.
    performSaveAndSuspendSaveTimer();
    destroySaveTimer();
    destroyDeleteTimer();
}

void LGAbstractDatabaseLogger::savePendingLogEntries()
{
    performOnLoggerQueue([this] { performSaveAndSuspendSaveTimer(); });
}

void LGAbstractDatabaseLogger::deleteOldLogEntries()
{
    performOnLoggerQueue([this] { performDelete(); });
}

void LGAbstractDatabaseLogger::performSaveAndSuspendSaveTimer()
{
    // With nothing pending no hook runs, but the count, the time and the timer are still reset.
    if (m_unsavedCount > 0) {
        if (m_deleteOnEverySave)
            db_saveAndDelete();
        else
            db_save();
    }
    m_unsavedCount = 0;
    m_unsavedTime = 0;
    // The flag mirrors the timer, so suspend is called only on a resumed timer and resume only on
    // a suspended one.
    if (m_saveTimer && !m_saveTimerSuspended) {
        m_saveTimer->suspend();
        m_saveTimerSuspended = true;
    }
}

void LGAbstractDatabaseLogger::performDelete()
{
    // With no maximum age nothing is deleted, and the last-delete time stays as it was.
    if (m_maxAge > 0) {
        db_delete();
        m_lastDeleteTime = m_clock.now();
    }
}

void LGAbstractDatabaseLogger::createSuspendedSaveTimer()
{
    // The timer starts suspended and is resumed only once a message is pending.
    if (m_saveTimer || m_saveInterval <= 0)
        return;
    m_saveTimer = std::make_unique<DispatchTimer>(loggerQueue(), m_clock);
    m_saveTimer->setHandler(whileAlive(&LGAbstractDatabaseLogger::performSaveAndSuspendSaveTimer));
    m_saveTimerSuspended = true;
}

void LGAbstractDatabaseLogger::updateAndResumeSaveTimer()
{
    if (!m_saveTimer || m_saveInterval <= 0 || m_unsavedCount == 0)
        return;
    // With an interval of 60 s and the first message at T, the timer first fires at T+60 s,
    // counting from the first pending message, not the last.
    const qint64 interval = DispatchClock::fromSeconds(m_saveInterval);
    m_saveTimer->schedule(m_unsavedTime + interval, interval, kTimerLeeway);
    if (m_saveTimerSuspended) {
        m_saveTimer->resume();
        m_saveTimerSuspended = false;
    }
}

void LGAbstractDatabaseLogger::destroySaveTimer()
{
    if (!m_saveTimer)
        return;
    m_saveTimer->cancel();
    m_saveTimer.reset();
    m_saveTimerSuspended = true;
}

void LGAbstractDatabaseLogger::createAndStartDeleteTimer()
{
    if (m_deleteTimer || m_deleteInterval <= 0 || m_maxAge <= 0)
        return;
    m_deleteTimer = std::make_unique<DispatchTimer>(loggerQueue(), m_clock);
    m_deleteTimer->setHandler(whileAlive(&LGAbstractDatabaseLogger::performDelete));
    updateDeleteTimer();
    m_deleteTimer->resume();
}

void LGAbstractDatabaseLogger::updateDeleteTimer()
{
    if (!m_deleteTimer || m_deleteInterval <= 0 || m_maxAge <= 0)
        return;
    const qint64 interval = DispatchClock::fromSeconds(m_deleteInterval);
    // Before the first deletion the interval counts from now.
    const qint64 base = m_lastDeleteTime.value_or(m_clock.now());
    m_deleteTimer->schedule(base + interval, interval, kTimerLeeway);
}

void LGAbstractDatabaseLogger::destroyDeleteTimer()
{
    if (!m_deleteTimer)
        return;
    m_deleteTimer->cancel();
    m_deleteTimer.reset();
}

quint64 LGAbstractDatabaseLogger::saveThreshold()
{
    return readMember(m_saveThreshold);
}

void LGAbstractDatabaseLogger::setSaveThreshold(quint64 threshold)
{
    performOnLoggerQueue([this, threshold] {
        // A lowered threshold that the pending count already meets saves at once.
        if (threshold == m_saveThreshold)
            return;
        m_saveThreshold = threshold;
        if (m_saveThreshold > 0 && m_unsavedCount >= m_saveThreshold)
            performSaveAndSuspendSaveTimer();
    });
}

double LGAbstractDatabaseLogger::saveInterval()
{
    return readMember(m_saveInterval);
}

void LGAbstractDatabaseLogger::setSaveInterval(double seconds)
{
    performOnLoggerQueue([this, seconds] {
        if (seconds == m_saveInterval)
            return;
        m_saveInterval = seconds;
        // A positive interval creates the timer if needed and reschedules it from the first
        // pending message. Otherwise, pending messages wait for the threshold or a flush.
        if (m_saveInterval > 0) {
            createSuspendedSaveTimer();
            updateAndResumeSaveTimer();
        } else {
            destroySaveTimer();
        }
    });
}

double LGAbstractDatabaseLogger::maxAge()
{
    return readMember(m_maxAge);
}

void LGAbstractDatabaseLogger::setMaxAge(double seconds)
{
    performOnLoggerQueue([this, seconds] {
        if (seconds == m_maxAge)
            return;
        const double old = m_maxAge;
        m_maxAge = seconds;
        // Going from 7 days to 1 day deletes at once and reschedules. Going from 1 day to 7 only
        // stores the value. Going to 0 stops the timer.
        if (old > 0 && seconds <= 0) {
            destroyDeleteTimer();
        } else if ((old > 0 && seconds < old) || (old <= 0 && seconds > 0)) {
            performDelete();
            if (m_deleteTimer)
                updateDeleteTimer();
            else
                createAndStartDeleteTimer();
        }
    });
}

double LGAbstractDatabaseLogger::deleteInterval()
{
    return readMember(m_deleteInterval);
}

void LGAbstractDatabaseLogger::setDeleteInterval(double seconds)
{
    performOnLoggerQueue([this, seconds] {
        if (seconds == m_deleteInterval)
            return;
        m_deleteInterval = seconds;
        if (m_deleteInterval > 0) {
            if (m_deleteTimer)
                updateDeleteTimer();
            else
                createAndStartDeleteTimer();
        } else {
            destroyDeleteTimer();
        }
    });
}

bool LGAbstractDatabaseLogger::deleteOnEverySave()
{
    return readMember(m_deleteOnEverySave);
}

void LGAbstractDatabaseLogger::setDeleteOnEverySave(bool deleteOnEverySave)
{
    // Takes effect at the next save that has pending messages.
    performOnLoggerQueue([this, deleteOnEverySave] { m_deleteOnEverySave = deleteOnEverySave; });
}
