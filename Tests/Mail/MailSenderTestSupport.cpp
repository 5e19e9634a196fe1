/*
 * Implements the sender test doubles. They are parameters held in a map, a user interface that
 * records alerts and the states of its compose sheets, and an in-memory password store keyed
 * "user@server" that can be told to refuse writes. A stub xdg-email script is placed on PATH for
 * as long as the object lives and writes its arguments to a file beside itself.
 */
#include "Mail/MailSenderTestSupport.h"

#include <QFile>

namespace MailTest {

void MapParams::setValueForKey(const QVariant &value, const QString &key)
{
    // A null value is inserted rather than removed, so valueForKey then returns that null
    // QVariant, which the tests read as cleared.
    values.insert(key, value);
}

void RecordingUserInterface::showAlert(ManagedObjectContext &, const QString &message, const QString &informativeText)
{
    alerts << message + QStringLiteral(" | ") + informativeText;
}

void RecordingUserInterface::beginComposeSheet(ManagedObjectContext &, INMailComposeController &controller)
{
    sheets << &controller;
    // The controller is the connection context, so these connections go away with the sheet, and
    // its QPointer in sheets becomes null.
    QObject::connect(&controller, &INMailComposeController::alertRequested, &controller,
                     [this](const QString &message, const QString &informativeText) {
                         alerts << message + QStringLiteral(" | ") + informativeText;
                     });
    QObject::connect(&controller, &INMailComposeController::stateChanged, &controller,
                     [this](INMailComposeController::State state) { states << state; });
}

QString MemoryPasswordStore::password(const QString &server, const QString &user) const
{
    return passwords.value(user + QLatin1Char('@') + server);
}

bool MemoryPasswordStore::setPassword(const QString &server, const QString &user, const QString &password, Error *error)
{
    // A refusing store reports an error through Error::set and writes nothing.
    if (refuses)
        return Error::set(error, QStringLiteral("Test"), 1, QStringLiteral("The store is locked."));
    passwords.insert(user + QLatin1Char('@') + server, password);
    return true;
}

StubMailProgram::StubMailProgram(int exitCode)
{
    // The original PATH is kept so the destructor can restore it; the stub's directory is then put
    // in front of it.
    m_path = qgetenv("PATH");
    QFile script(m_dir.filePath(QStringLiteral("xdg-email")));
    script.open(QIODevice::WriteOnly);
    // Each argument is written followed by a NUL into the "arguments" file in the script's own
    // directory, and the script then exits with the given code.
    script.write("#!/bin/sh\n"
                 "for argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > \"$(dirname \"$0\")/arguments\"\n"
                 "exit "
                 + QByteArray::number(exitCode) + "\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
}

StubMailProgram::~StubMailProgram()
{
    qputenv("PATH", m_path);
}

QStringList StubMailProgram::arguments() const
{
    QFile file(m_dir.filePath(QStringLiteral("arguments")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Splitting leaves an empty item after the final NUL, which removeLast drops. For example,
    // "a\0b\0" splits into "a", "b" and "", which becomes "a" and "b".
    QStringList arguments = QString::fromUtf8(file.readAll()).split(QChar(0));
    arguments.removeLast(); // after the last NUL
    return arguments;
}

} // namespace MailTest
