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

std::atomic<bool> s_capturing{false};
std::atomic<quint64> s_captureLevel{kAllCaptureFlags};
std::mutex s_startMutex;

// The fields the capture reads of each entry.
const QByteArray kFields[] = {"MESSAGE", "PRIORITY", "_TRANSPORT", LGASLLogger::kSourceField};
} // namespace

bool LGASLLogCapture::start()
{
    std::lock_guard lock(s_startMutex);
    if (s_capturing)
        return true;
    if (::access(kJournaldSocket, F_OK) != 0)
        return false;
    sd_journal *journal = nullptr;
    if (sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY) < 0)
        return false;
    const QByteArray match = "_PID=" + QByteArray::number(::getpid());
    sd_journal_add_match(journal, match.constData(), 0);
    // Only what is written from now on.
    sd_journal_seek_tail(journal);
    sd_journal_previous(journal);
    s_capturing = true;
    DispatchQueue::global()->async([journal] { captureAslLogs(journal); });
    return true;
}

void LGASLLogCapture::stop()
{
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
        return {LGLogFlag::Error, true};
    case 4:
        return {LGLogFlag::Warning, false};
    case 5:
        return {LGLogFlag::Detail, false};
    case 6:
        return {LGLogFlag::Info, false};
    default:
        return {LGLogFlag::FineDetail, false};
    }
}

std::optional<std::pair<LGLogMessage, bool>> LGASLLogCapture::messageForEntry(const QHash<QByteArray, QByteArray> &fields)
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

void LGASLLogCapture::captureAslLogs(void *opaqueJournal)
{
    auto *journal = static_cast<sd_journal *>(opaqueJournal);
    while (s_capturing) {
        while (s_capturing && sd_journal_next(journal) > 0) {
            QHash<QByteArray, QByteArray> fields;
            for (const QByteArray &name : kFields) {
                const void *data = nullptr;
                size_t length = 0;
                if (sd_journal_get_data(journal, name.constData(), &data, &length) >= 0) {
                    // Data comes as "NAME=value".
                    const QByteArray field(static_cast<const char *>(data), qsizetype(length));
                    fields.insert(name, field.mid(name.size() + 1));
                }
            }
            uint64_t realtime = 0;
            if (sd_journal_get_realtime_usec(journal, &realtime) >= 0)
                fields.insert("__REALTIME_TIMESTAMP", QByteArray::number(quint64(realtime)));
            aslMessageRecieved(fields);
        }
        sd_journal_wait(journal, kPollMicroseconds);
    }
    sd_journal_close(journal);
}
