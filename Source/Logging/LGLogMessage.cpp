/*
 * Builds and copies log messages. The constructor records the time, kernel thread id, queue label
 * and thread name at the moment of logging, and keeps the file and function texts either as the
 * caller's pointers or as private strdup copies, as CopyFile and CopyFunction say. Copying,
 * assignment and destruction keep that choice: owned texts are duplicated on copy and freed on
 * destruction, referenced ones are shared.
 */
#include "Logging/LGLogMessage.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace {
// A private copy of a C text; null when there is none or memory cannot be had.
char *duplicate(const char *text)
{
    return text ? ::strdup(text) : nullptr;
}
} // namespace

QString fileNameWithoutExtension(const char *path, bool copy)
{
    if (!path)
        return {};
    // For "src/Logging/LGLog.cpp" the name is "LGLog.cpp" and the result "LGLog"; a path without
    // '/' is taken whole, only the last dot counts ("a.tar.gz" gives "a.tar"), and ".profile"
    // gives an empty string.
    const char *name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const char *dot = std::strrchr(name, '.');
    const qsizetype length = dot ? dot - name : qsizetype(std::strlen(name));
    // QString always holds its own UTF-16 text, so the text is decoded (and so copied) either way; the
    // flag is kept for callers that state their intent.
    Q_UNUSED(copy);
    return QString::fromUtf8(name, length);
}

LGLogMessage::LGLogMessage(const QString &logMsg, quint64 level, quint64 flag, qint32 context, const char *file,
                           const char *function, qint32 line, const QVariant &tag, qint32 options,
                           const QDateTime &timestamp)
    : m_logLevel(level)
    , m_logFlag(flag)
    , m_logContext(context)
    , m_logMsg(logMsg)
    , m_timestamp(timestamp.isValid() ? timestamp : QDateTime::currentDateTime())
    , m_file((options & CopyFile) ? duplicate(file) : file)
    , m_function((options & CopyFunction) ? duplicate(function) : function)
    , m_lineNumber(line)
    , m_machThreadID(currentThreadID())
    , m_queueLabel(DispatchQueue::currentLabel())
    , m_threadName(currentThreadName())
    , m_tag(tag)
    , m_options(options)
{
}

LGLogMessage::LGLogMessage(const LGLogMessage &other)
    : m_logLevel(other.m_logLevel)
    , m_logFlag(other.m_logFlag)
    , m_logContext(other.m_logContext)
    , m_logMsg(other.m_logMsg)
    , m_timestamp(other.m_timestamp)
    , m_lineNumber(other.m_lineNumber)
    , m_machThreadID(other.m_machThreadID)
    , m_queueLabel(other.m_queueLabel)
    , m_threadName(other.m_threadName)
    , m_tag(other.m_tag)
    , m_options(other.m_options)
{
    // Runs in the body, after m_options is copied, because copyTexts reads this message's options
    // to decide what to duplicate.
    copyTexts(other);
}

LGLogMessage &LGLogMessage::operator=(const LGLogMessage &other)
{
    // Without this check freeTexts would release the very texts copyTexts is about to duplicate.
    if (this == &other)
        return *this;
    // Freed before m_options is overwritten, so the texts are released under the options they were
    // made with.
    freeTexts();
    m_logLevel = other.m_logLevel;
    m_logFlag = other.m_logFlag;
    m_logContext = other.m_logContext;
    m_logMsg = other.m_logMsg;
    m_timestamp = other.m_timestamp;
    m_lineNumber = other.m_lineNumber;
    m_machThreadID = other.m_machThreadID;
    m_queueLabel = other.m_queueLabel;
    m_threadName = other.m_threadName;
    m_tag = other.m_tag;
    m_options = other.m_options;
    copyTexts(other);
    return *this;
}

LGLogMessage::~LGLogMessage()
{
    freeTexts();
}

void LGLogMessage::freeTexts()
{
    if (m_options & CopyFile)
        std::free(const_cast<char *>(m_file));
    if (m_options & CopyFunction)
        std::free(const_cast<char *>(m_function));
    m_file = nullptr;
    m_function = nullptr;
}

void LGLogMessage::copyTexts(const LGLogMessage &other)
{
    m_file = (m_options & CopyFile) ? duplicate(other.m_file) : other.m_file;
    m_function = (m_options & CopyFunction) ? duplicate(other.m_function) : other.m_function;
}

LGLogMessage LGLogMessage::withLogMsg(const QString &logMsg) const
{
    LGLogMessage copy(*this);
    copy.m_logMsg = logMsg;
    return copy;
}

QString LGLogMessage::threadID() const
{
    // Thread 4660 gives "1234".
    return QString::number(m_machThreadID, 16);
}

QString LGLogMessage::fileName() const
{
    return fileNameWithoutExtension(m_file, false);
}

QString LGLogMessage::methodName() const
{
    return m_function ? QString::fromUtf8(m_function) : QString();
}

quint32 LGLogMessage::currentThreadID()
{
    return quint32(::gettid());
}

QString LGLogMessage::currentThreadName()
{
    // pthread_getname_np needs at least 16 bytes on Linux; a failure gives a null name rather than
    // an error.
    char name[32] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return {};
    return QString::fromUtf8(name);
}
