// The base of loggers that store messages in batches into some store and delete old entries from time
// to time. It decides when to save (a count of pending messages, or an interval after the first) and
// when to delete (an interval, for entries past a maximum age); a subclass does the storing. All state
// and every subclass call live on the logger's queue; the setters and getters reach it from elsewhere.
#pragma once

#include "Logging/LGAbstractLogger.h"
#include "Platform/Dispatch/DispatchClock.h"
#include "Platform/Dispatch/DispatchTimer.h"

#include <optional>

class LGAbstractDatabaseLogger : public LGAbstractLogger
{
public:
    static constexpr quint64 kDefaultSaveThreshold = 500;
    static constexpr double kDefaultSaveInterval = 60;
    static constexpr double kDefaultMaxAge = 7 * 24 * 60 * 60;
    static constexpr double kDefaultDeleteInterval = 5 * 60;

    ~LGAbstractDatabaseLogger() override;

    void logMessage(const LGLogMessage &message) override;
    // Saves what is pending now.
    void flush() override;
    void didAddLogger() override;
    void willRemoveLogger() override;

    void savePendingLogEntries();
    void deleteOldLogEntries();

    // 0 disables saving by count.
    quint64 saveThreshold();
    void setSaveThreshold(quint64 threshold);
    // Seconds; 0 or less disables the save timer.
    double saveInterval();
    void setSaveInterval(double seconds);
    // Seconds; 0 or less disables deletion.
    double maxAge();
    void setMaxAge(double seconds);
    // Seconds; 0 or less disables the delete timer.
    double deleteInterval();
    void setDeleteInterval(double seconds);
    bool deleteOnEverySave();
    void setDeleteOnEverySave(bool deleteOnEverySave);

protected:
    explicit LGAbstractDatabaseLogger(const QByteArray &loggerName, DispatchClock &clock = DispatchClock::system());

    // Takes the message into the pending batch; true when it was taken.
    virtual bool db_log(const LGLogMessage &message);
    virtual void db_save() { }
    virtual void db_delete() { }
    virtual void db_saveAndDelete() { }

private:
    void performSaveAndSuspendSaveTimer();
    void performDelete();
    void createSuspendedSaveTimer();
    void updateAndResumeSaveTimer();
    void destroySaveTimer();
    void createAndStartDeleteTimer();
    void updateDeleteTimer();
    void destroyDeleteTimer();
    // A timer handler that does nothing once the logger is gone.
    std::function<void()> whileAlive(void (LGAbstractDatabaseLogger::*step)());

    DispatchClock &m_clock;
    quint64 m_saveThreshold = kDefaultSaveThreshold;
    double m_saveInterval = kDefaultSaveInterval;
    double m_maxAge = kDefaultMaxAge;
    double m_deleteInterval = kDefaultDeleteInterval;
    bool m_deleteOnEverySave = false;
    bool m_saveTimerSuspended = true;
    quint64 m_unsavedCount = 0;
    qint64 m_unsavedTime = 0; // clock time of the first pending message, while any is pending
    std::unique_ptr<DispatchTimer> m_saveTimer;
    std::optional<qint64> m_lastDeleteTime; // clock time of the last deletion
    std::unique_ptr<DispatchTimer> m_deleteTimer;
};
