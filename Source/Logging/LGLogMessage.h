// One log message: the caller's text, level, flag, context and source position, with the time, thread
// and queue it was logged on. Built on the caller's thread, then read-only; safe to share across threads.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>

// The flags of the system: each a bit of a message's flag, a logger's level is a mask of them.
namespace LGLogFlag {
constexpr quint64 Error = 1;
constexpr quint64 Warning = 2;
constexpr quint64 Info = 4;
constexpr quint64 Detail = 8;     // further detail bits; the system-log capture maps onto them
constexpr quint64 FineDetail = 16;
} // namespace LGLogFlag

// The last path component of `path` without its extension; null for a null path. With `copy` the text is
// copied, otherwise the string refers to the caller's bytes, which must outlive it.
QString fileNameWithoutExtension(const char *path, bool copy);

class LGLogMessage
{
public:
    enum Option : qint32 {
        CopyFile = 1,     // keep a private copy of the file text instead of referring to it
        CopyFunction = 2, // likewise for the function text
    };

    // With a null timestamp the message takes the current time.
    LGLogMessage(const QString &logMsg, quint64 level, quint64 flag, qint32 context, const char *file,
                 const char *function, qint32 line, const QVariant &tag, qint32 options,
                 const QDateTime &timestamp = {});
    // Copies share referenced texts and duplicate those they own.
    LGLogMessage(const LGLogMessage &other);
    LGLogMessage &operator=(const LGLogMessage &other);
    ~LGLogMessage();

    // A copy with another text (used by formatters that chain).
    LGLogMessage withLogMsg(const QString &logMsg) const;

    quint64 logLevel() const { return m_logLevel; }
    quint64 logFlag() const { return m_logFlag; }
    qint32 logContext() const { return m_logContext; }
    const QString &logMsg() const { return m_logMsg; }
    const QDateTime &timestamp() const { return m_timestamp; }
    const char *file() const { return m_file; }
    const char *function() const { return m_function; }
    qint32 lineNumber() const { return m_lineNumber; }
    // The kernel id of the thread that logged.
    quint32 machThreadID() const { return m_machThreadID; }
    const QByteArray &queueLabel() const { return m_queueLabel; }
    const QString &threadName() const { return m_threadName; }
    const QVariant &tag() const { return m_tag; }
    qint32 options() const { return m_options; }

    // machThreadID in lower-case hexadecimal.
    QString threadID() const;
    QString fileName() const;
    // The function name, null when there is none.
    QString methodName() const;

    // The thread and queue of the caller, as a new message records them (exposed for tests).
    static quint32 currentThreadID();
    static QString currentThreadName();

private:
    // Takes the other message's texts: duplicates of those this one owns, references otherwise.
    void copyTexts(const LGLogMessage &other);
    void freeTexts();

    quint64 m_logLevel;
    quint64 m_logFlag;
    qint32 m_logContext;
    QString m_logMsg;
    QDateTime m_timestamp;
    const char *m_file = nullptr;
    const char *m_function = nullptr;
    qint32 m_lineNumber;
    quint32 m_machThreadID;
    QByteArray m_queueLabel;
    QString m_threadName;
    QVariant m_tag;
    qint32 m_options;
};
