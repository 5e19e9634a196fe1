// Captures the messages this process writes to the system log by other means (syslog(3), journald) and
// feeds them into the logging facade. It reads journald through libsystemd and is off where journald
// does not run. Class operations only; safe to call from any thread.
#pragma once

#include "Logging/LGLogMessage.h"
#include "Logging/LGSystemLogReader.h"

#include <QHash>

#include <memory>
#include <optional>

class LGASLLogCapture
{
public:
    // The file text of captured messages.
    static constexpr char kCaptureFile[] = "LGASLLogCapture";
    // How often the capture loop looks whether it was stopped.
    static constexpr quint64 kPollMicroseconds = 250'000;

    LGASLLogCapture() = delete;

    // Whether journald runs here (its socket exists); the capture is off where it does not.
    static bool journaldRuns();
    // Starts capturing journald's entries from now on; false (and not capturing) where journald cannot be
    // read. Does nothing while capturing.
    static bool start();
    // The same with entries from another reader (tests); false for a null reader.
    static bool start(std::unique_ptr<LGSystemLogReader> reader);
    // The running capture ends within one poll interval, also when a new one is started meanwhile.
    static void stop();
    static bool isCapturing();

    static quint64 captureLogLevel();
    static void setCaptureLogLevel(quint64 level);

    struct Mapping
    {
        quint64 flag;
        bool synchronous;
    };
    // Syslog priorities 0-3 are errors (queued synchronously), 4 warnings, 5 detail 8, 6 info, 7 detail 16.
    static Mapping flagForSystemLevel(int level);

    // One journal entry (field name to value, with "__REALTIME_TIMESTAMP" in microseconds) as a message
    // for the facade and whether to queue it synchronously; nothing for an entry without text, one the
    // capture level leaves out, or one of this process's own console or system-log-logger lines.
    static std::optional<std::pair<LGLogMessage, bool>> messageForEntry(const QHash<QByteArray, QByteArray> &fields);
    // Hands one captured entry to the facade.
    static void aslMessageRecieved(const QHash<QByteArray, QByteArray> &fields);

private:
    // The loop of one capture: reads entries until it is stopped or another capture replaced it.
    static void captureAslLogs(LGSystemLogReader &reader, quint64 generation);
};
