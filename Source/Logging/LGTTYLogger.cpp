/*
 * Writes each message to one file descriptor as a single line: the formatter's text, or "<local
 * time> <app>[<pid>:<thread hex>] <text>", optionally wrapped in color codes. The line is gathered
 * as iovec pieces pointing at existing bytes and passed to writeAll, so no joined copy is made.
 * Colors come from profiles looked up by tag, then by flag and context; both collections change
 * only in tasks run through the logger queue.
 */
#include "Logging/LGTTYLogger.h"

#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <sys/uio.h>
#include <unistd.h>

const QByteArray LGTTYLogger::kLoggerName = QByteArrayLiteral("ambrel.logging.ttyLogger");
const QString LGTTYLogger::kUnnamedApp = QStringLiteral("<UnnamedApp>");

namespace {
constexpr int kTimestampBufferSize = 24;
constexpr int kThreadIDBufferSize = 9;
constexpr int kLinePieces = 13;
constexpr int kMsecsPerSecond = 1000;

// Writes every piece, going on after a short or interrupted write, so a line is never cut; a failing
// console is not reported anywhere, since the console is where it would be reported.
void writeAll(int fd, iovec *pieces, int count)
{
    // writev may write only part of the pieces; the loop skips those fully written and moves into
    // the first partial one. With lengths 3, 5 and 4 and 6 bytes written, the first is dropped and
    // the second advanced by 3 to its last 2 bytes. The caller's array is changed in place.
    while (count > 0) {
        const ssize_t written = ::writev(fd, pieces, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        size_t left = size_t(written);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char *>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
}

// The number of bytes the UTF-8 encoder writes for the text: 1 to 3 per UTF-16 unit, 4 per surrogate pair,
// 3 (the replacement character) for a lone surrogate. Exact, so the stack buffer serves every text below
// its size, not only those below a third of it.
qsizetype utf8Length(QStringView text)
{
    // "aé€" followed by one emoji counts 1 + 2 + 3 + 4 = 10 bytes.
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            length += 4;
            ++i;
        } else {
            length += 3;
        }
    }
    return length;
}

iovec piece(const char *bytes, size_t length)
{
    return iovec { const_cast<char *>(bytes), length };
}

iovec piece(const QByteArray &bytes)
{
    return piece(bytes.constData(), size_t(bytes.size()));
}
} // namespace

std::shared_ptr<LGTTYLogger> LGTTYLogger::sharedInstance()
{
    // Built once on first use, with the process short name, its pid and the color mode the
    // environment asks for.
    static const std::shared_ptr<LGTTYLogger> instance = [] {
        Output output;
        output.appName = QString::fromLocal8Bit(program_invocation_short_name);
        output.processID = ::getpid();
        output.colorMode = LGTTYLoggerColorProfile::colorModeFromEnvironment();
        return std::make_shared<LGTTYLogger>(output);
    }();
    return instance;
}

// The application name and pid are encoded once here so each line reuses the same bytes; an empty
// name prints as kUnnamedApp.
LGTTYLogger::LGTTYLogger(const Output &output)
    : LGAbstractLogger(kLoggerName)
    , m_output(output)
    , m_app((output.appName.isEmpty() ? kUnnamedApp : output.appName).toUtf8())
    , m_pid(QByteArray::number(output.processID))
{ }

QByteArray LGTTYLogger::timestampText(const QDateTime &timestamp)
{
    if (!timestamp.isValid())
        return {};
    const qint64 msecs = timestamp.toMSecsSinceEpoch();
    // Floors towards minus infinity so milliseconds stay in 0..999: one millisecond before the
    // epoch gives second -1 and millisecond 999, where plain division would give second 0 and -1.
    const time_t seconds
        = time_t(msecs >= 0 ? msecs / kMsecsPerSecond : (msecs - kMsecsPerSecond + 1) / kMsecsPerSecond);
    const int milliseconds = int(msecs - qint64(seconds) * kMsecsPerSecond);
    tm local {};
    localtime_r(&seconds, &local);
    char buffer[kTimestampBufferSize];
    const int length = std::snprintf(buffer, sizeof buffer, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld:%03d",
                                     long(local.tm_year + 1900), long(local.tm_mon + 1), long(local.tm_mday),
                                     long(local.tm_hour), long(local.tm_min), long(local.tm_sec), milliseconds);
    // The format fills 23 characters plus the terminator; snprintf returns the length it wanted,
    // larger for a year beyond four digits and negative on error, so the clamp keeps the array
    // within what was written.
    return QByteArray(buffer, std::clamp(length, 0, kTimestampBufferSize - 1));
}

void LGTTYLogger::logMessage(const LGLogMessage &message)
{
    const std::optional<Text> formatted = textForMessage(message);
    if (!formatted)
        return;
    const QString &text = formatted->text;
    const bool customFormatted = formatted->customFormatted;

    // Without colors every code is the empty static array, giving zero-length pieces, so the piece
    // layout is the same either way.
    const LGTTYLoggerColorProfile *profile = m_colorsEnabled ? profileFor(message) : nullptr;
    static const QByteArray none;
    const QByteArray &fgCode = profile ? profile->fgCode : none;
    const QByteArray &bgCode = profile ? profile->bgCode : none;
    const QByteArray &resetCode = profile ? profile->resetCode : none;

    // Texts below the stack buffer's size are converted into it, longer ones into a buffer on the heap.
    // A broken character (a lone surrogate) is written as the replacement character: dropping the whole
    // line for it would lose the message.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype space = utf8Length(text);
    char stackBuffer[kStackBufferSize];
    std::unique_ptr<char[]> heapBuffer;
    char *utf8 = stackBuffer;
    // Texts whose UTF-8 length reaches the stack buffer's size use the heap, one byte larger;
    // nothrow makes a failed allocation drop the message instead of throwing.
    if (space >= kStackBufferSize) {
        heapBuffer.reset(new (std::nothrow) char[size_t(space) + 1]);
        if (!heapBuffer)
            return;
        utf8 = heapBuffer.get();
    }
    // appendToBuffer returns the end of what it wrote, so the difference is the byte count, at
    // most space.
    const qsizetype length = encoder.appendToBuffer(utf8, text) - utf8;
    const bool endsWithNewline = length > 0 && utf8[length - 1] == '\n';
    static const char newline = '\n';

    iovec pieces[kLinePieces];
    int count = 0;
    pieces[count++] = piece(fgCode);
    pieces[count++] = piece(bgCode);
    QByteArray timestamp;
    char threadID[kThreadIDBufferSize];
    // At most 5 pieces on this path; the other uses 13, two color codes, ten for the line and the
    // reset code, matching kLinePieces.
    if (customFormatted) {
        pieces[count++] = piece(utf8, size_t(length));
        if (m_appendNewlineForCustomFormatters && !endsWithNewline)
            pieces[count++] = piece(&newline, 1);
    } else {
        timestamp = timestampText(message.timestamp());
        // Eight hex digits cover any 32-bit thread id, hence the 9-byte buffer with its
        // terminator.
        const int threadIDLength = std::snprintf(threadID, sizeof threadID, "%x", message.machThreadID());
        pieces[count++] = piece(timestamp);
        pieces[count++] = piece(" ", 1);
        pieces[count++] = piece(m_app);
        pieces[count++] = piece("[", 1);
        pieces[count++] = piece(m_pid);
        pieces[count++] = piece(":", 1);
        pieces[count++] = piece(threadID, size_t(std::clamp(threadIDLength, 0, kThreadIDBufferSize - 1)));
        pieces[count++] = piece("] ", 2);
        pieces[count++] = piece(utf8, size_t(length));
        // Zero-length when the text already ends in a newline, so no blank line is added.
        pieces[count++] = piece(&newline, endsWithNewline ? 0 : 1);
    }
    pieces[count++] = piece(resetCode);
    writeAll(m_output.fileDescriptor, pieces, count);
}

const LGTTYLoggerColorProfile *LGTTYLogger::profileFor(const LGLogMessage &message) const
{
    if (message.tag().isValid()) {
        const auto found = m_colorProfilesDict.constFind(message.tag().toString());
        if (found != m_colorProfilesDict.constEnd())
            return &*found;
    }
    const qint64 flag = qint64(message.logFlag());
    // First choice: the earliest profile whose mask shares a bit with the flag and whose context
    // matches exactly; a Warning (flag 2) in context 3 takes a profile with mask 2 or 3 and
    // context 3.
    for (const LGTTYLoggerColorProfile &profile : m_colorProfilesArray) {
        if ((profile.mask & flag) && profile.context == message.logContext())
            return &profile;
    }
    // Only then the every-context profiles; this loop does not stop, so the last matching one in
    // the list wins.
    const LGTTYLoggerColorProfile *everyContext = nullptr;
    for (const LGTTYLoggerColorProfile &profile : m_colorProfilesArray) {
        if ((profile.mask & flag) && profile.context == LGTTYLoggerColorProfile::kEveryContext)
            everyContext = &profile;
    }
    return everyContext;
}

bool LGTTYLogger::colorsEnabled()
{
    return readMember(m_colorsEnabled);
}

void LGTTYLogger::setColorsEnabled(bool enabled)
{
    queueOnLoggerQueue([this, enabled] {
        m_colorsEnabled = enabled;
        // Defaults load whenever the flag profiles are empty at this call, so after
        // clearColorsForAllFlags the next call brings back the Error and Warning colors.
        if (m_colorProfilesArray.empty())
            loadDefaultColorProfiles();
    });
}

void LGTTYLogger::loadDefaultColorProfiles()
{
    // Both defaults apply to every context and set only a foreground color.
    const qint32 every = LGTTYLoggerColorProfile::kEveryContext;
    m_colorProfilesArray.emplace_back(LGColor::fromBytes(214, 57, 30), std::nullopt, qint32(LGLogFlag::Error), every,
                                      m_output.colorMode);
    m_colorProfilesArray.emplace_back(LGColor::fromBytes(204, 121, 32), std::nullopt, qint32(LGLogFlag::Warning), every,
                                      m_output.colorMode);
}

void LGTTYLogger::setForegroundColor(std::optional<LGColor> foreground, std::optional<LGColor> background, qint32 flag,
                                     qint32 context)
{
    performOnLoggerQueue([=, this] {
        LGTTYLoggerColorProfile profile(foreground, background, flag, context, m_output.colorMode);
        // A profile for the same exact mask and context is replaced in place, keeping its
        // precedence; a new pair is appended and so ranks after existing ones in profileFor.
        const auto same = std::find_if(m_colorProfilesArray.begin(), m_colorProfilesArray.end(),
                                       [&](const auto &p) { return p.mask == flag && p.context == context; });
        if (same != m_colorProfilesArray.end())
            *same = profile;
        else
            m_colorProfilesArray.push_back(profile);
    });
}

void LGTTYLogger::setForegroundColor(std::optional<LGColor> foreground, std::optional<LGColor> background,
                                     const QString &tag)
{
    performOnLoggerQueue([=, this] {
        // Mask and context are 0 because tag profiles are found only by tag; insert replaces an
        // earlier profile for the same tag.
        m_colorProfilesDict.insert(tag, LGTTYLoggerColorProfile(foreground, background, 0, 0, m_output.colorMode));
    });
}

void LGTTYLogger::clearColorsForFlag(qint32 flag, qint32 context)
{
    performOnLoggerQueue([=, this] {
        // Matches the exact mask, not any shared bit: clearing mask 2 leaves a profile with mask
        // 3.
        const auto same = std::find_if(m_colorProfilesArray.begin(), m_colorProfilesArray.end(),
                                       [&](const auto &p) { return p.mask == flag && p.context == context; });
        if (same != m_colorProfilesArray.end())
            m_colorProfilesArray.erase(same);
    });
}

void LGTTYLogger::clearColorsForTag(const QString &tag)
{
    performOnLoggerQueue([=, this] { m_colorProfilesDict.remove(tag); });
}

void LGTTYLogger::clearColorsForAllFlags()
{
    performOnLoggerQueue([this] { m_colorProfilesArray.clear(); });
}

void LGTTYLogger::clearColorsForAllTags()
{
    performOnLoggerQueue([this] { m_colorProfilesDict.clear(); });
}

void LGTTYLogger::clearAllColors()
{
    performOnLoggerQueue([this] {
        m_colorProfilesArray.clear();
        m_colorProfilesDict.clear();
    });
}

std::vector<LGTTYLoggerColorProfile> LGTTYLogger::colorProfiles()
{
    return readMember(m_colorProfilesArray);
}
