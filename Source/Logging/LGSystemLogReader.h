// Where the system-log capture reads this process's entries from: journald in the application, a stand-in
// in tests. Made on any thread, then used only by the capture's loop, one call at a time.
#pragma once

#include <QByteArray>
#include <QHash>

#include <chrono>
#include <optional>

class LGSystemLogReader
{
public:
    using Entry = QHash<QByteArray, QByteArray>;

    virtual ~LGSystemLogReader() = default;

    // The next entry written after the reader was made: field name to value ("MESSAGE", "PRIORITY",
    // "_TRANSPORT", ...), with "__REALTIME_TIMESTAMP" in microseconds since 1970; nothing when none waits.
    virtual std::optional<Entry> nextEntry() = 0;
    // Returns when entries may be waiting, or after the timeout at the latest.
    virtual void waitForEntries(std::chrono::microseconds timeout) = 0;
};
