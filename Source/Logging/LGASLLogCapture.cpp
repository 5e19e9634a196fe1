#include "Logging/LGASLLogCapture.h"

#include "Logging/LGASLLogger.h"
#include "Logging/LGLog.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <atomic>
#include <mutex>
#include <systemd/sd-journal.h>
#include <unistd.h>

namespace {
constexpr quint64 kAllCaptureFlags = 31;
// Entries without a priority count as debug output.
constexpr int kDebugPriority = 7;
const char kJournaldSocket[] = "/run/systemd/journal/socket";
// What journald records of a process's standard output and error: its console lines.
const QByteArray kConsoleTransport = QByteArrayLiteral("stdout");

std::atomic<bool> s_capturing { false };
// Each start makes a new capture; a loop whose generation is not the current one ends, so that a stop
// followed at once by a start never leaves two loops delivering every entry twice.
std::atomic<quint64> s_generation { 0 };
std::atomic<quint64> s_captureLevel { kAllCaptureFlags };
std::mutex s_startMutex;

// The fields the capture reads of each entry.
const QByteArray kFields[] = { "MESSAGE", "PRIORITY", "_TRANSPORT", LGASLLogger::kSourceField };

// This process's journald entries, from the end of the journal on.
class JournalReader : public LGSystemLogReader
{
public:
    static std::unique_ptr<JournalReader> open()
    {
        sd_journal *journal = nullptr;
        if (sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY) < 0)
            return nullptr;
        const QByteArray match = "_PID=" + QByteArray::number(::getpid());
        if (sd_journal_add_match(journal, match.constData(), 0) < 0) {
            sd_journal_close(journal);
            return nullptr;
        }
        // Only what is written from now on.
        sd_journal_seek_tail(journal);
        sd_journal_previous(journal);
        return std::unique_ptr<JournalReader>(new JournalReader(journal));
    }
    ~JournalReader() override { sd_journal_close(m_journal); }
    JournalReader(const JournalReader &) = delete;
    JournalReader &operator=(const JournalReader &) = delete;

    std::optional<Entry> nextEntry() override
    {
        if (sd_journal_next(m_journal) <= 0)
            return std::nullopt;
        Entry fields;
        for (const QByteArray &name : kFields) {
            const void *data = nullptr;
            size_t length = 0;
            if (sd_journal_get_data(m_journal, name.constData(), &data, &length) >= 0) {
                // Data comes as "NAME=value".
                const QByteArray field(static_cast<const char *>(data), qsizetype(length));
                fields.insert(name, field.mid(name.size() + 1));
            }
        }
        uint64_t realtime = 0;
        if (sd_journal_get_realtime_usec(m_journal, &realtime) >= 0)
            fields.insert("__REALTIME_TIMESTAMP", QByteArray::number(quint64(realtime)));
        return fields;
    }

    void waitForEntries(std::chrono::microseconds timeout) override
    {
        sd_journal_wait(m_journal, uint64_t(timeout.count()));
    }

private:
    explicit JournalReader(sd_journal *journal)
        : m_journal(journal)
    { }

    sd_journal *const m_journal;
};

bool isCurrentCapture(quint64 generation)
{
    return s_capturing && s_generation == generation;
}
} // namespace

bool LGASLLogCapture::journaldRuns()
{
    return ::access(kJournaldSocket, F_OK) == 0;
}

bool LGASLLogCapture::start()
{
    if (isCapturing())
        return true;
    if (!journaldRuns())
        return false;
    return start(JournalReader::open());
}

bool LGASLLogCapture::start(std::unique_ptr<LGSystemLogReader> reader)
{
    std::lock_guard lock(s_startMutex);
    if (s_capturing)
        return true;
    if (!reader)
        return false;
    const quint64 generation = ++s_generation;
    s_capturing = true;
    // Shared only so that the work item can be copied; the loop is its one user.
    std::shared_ptr<LGSystemLogReader> shared(std::move(reader));
    DispatchQueue::global()->async([shared, generation] { captureAslLogs(*shared, generation); });
    return true;
}

void LGASLLogCapture::stop()
{
    std::lock_guard lock(s_startMutex);
    s_capturing = false;
}

bool LGASLLogCapture::isCapturing()
{
    return s_capturing;
}

quint64 LGASLLogCapture::captureLogLevel()
{
    return s_captureLevel;
}

void LGASLLogCapture::setCaptureLogLevel(quint64 level)
{
    s_captureLevel = level;
}

LGASLLogCapture::Mapping LGASLLogCapture::flagForSystemLevel(int level)
{
    switch (level) {
    case 0:
    case 1:
    case 2:
    case 3:
        return { LGLogFlag::Error, true };
    case 4:
        return { LGLogFlag::Warning, false };
    case 5:
        return { LGLogFlag::Detail, false };
    case 6:
        return { LGLogFlag::Info, false };
    default:
        return { LGLogFlag::FineDetail, false };
    }
}

std::optional<std::pair<LGLogMessage, bool>>
LGASLLogCapture::messageForEntry(const QHash<QByteArray, QByteArray> &fields)
{
    const auto text = fields.constFind("MESSAGE");
    if (text == fields.constEnd())
        return std::nullopt;
    // This process's console lines reach journald too when its standard error goes there; the lines the
    // system-log logger sent came from the facade already. Either would loop back into the facade.
    if (fields.value("_TRANSPORT") == kConsoleTransport || fields.contains(LGASLLogger::kSourceField))
        return std::nullopt;
    bool hasLevel = false;
    const int level = fields.value("PRIORITY").toInt(&hasLevel);
    const Mapping mapping = flagForSystemLevel(hasLevel ? level : kDebugPriority);
    const quint64 captureLevel = s_captureLevel;
    if (!(mapping.flag & captureLevel))
        return std::nullopt;
    QDateTime timestamp;
    bool hasTime = false;
    const qint64 microseconds = fields.value("__REALTIME_TIMESTAMP").toLongLong(&hasTime);
    if (hasTime)
        timestamp = QDateTime::fromMSecsSinceEpoch(microseconds / 1000);
    LGLogMessage message(QString::fromUtf8(*text), captureLevel, mapping.flag, 0, kCaptureFile, nullptr, 0, {}, 0,
                         timestamp);
    return std::make_pair(message, mapping.synchronous);
}

void LGASLLogCapture::aslMessageRecieved(const QHash<QByteArray, QByteArray> &fields)
{
    if (auto captured = messageForEntry(fields))
        LGLog::log(!captured->second, captured->first);
}

void LGASLLogCapture::captureAslLogs(LGSystemLogReader &reader, quint64 generation)
{
    while (isCurrentCapture(generation)) {
        while (isCurrentCapture(generation)) {
            const std::optional<LGSystemLogReader::Entry> entry = reader.nextEntry();
            if (!entry)
                break;
            aslMessageRecieved(*entry);
        }
        reader.waitForEntries(std::chrono::microseconds(kPollMicroseconds));
    }
}
