/*
 * Hands a message to the user's mail application by running an external program with its options
 * and the recipients as arguments. Each hand-over is a child QProcess kept in m_running. It is
 * started by emailFile and reported once by handOverFinished, which is reached either from
 * finished() or, for a program that never started, from errorOccurred(). Failures are logged and
 * shown as an alert when a user interface is set.
 */
#include "Mail/INScriptingDocumentSender.h"

#include "Mail/INMailUserInterface.h"
#include "Mail/MailLog.h"
#include "Mail/SMTP/SMTPAddress.h"
#include "Platform/Foundation/StringTables.h"

namespace {

// The exit codes of xdg-email.
enum HandOverExit { kSyntaxError = 1, kFileMissing = 2, kNoTool = 3, kActionFailed = 4, kNoPermission = 5 };

} // namespace

INScriptingDocumentSender::INScriptingDocumentSender(ManagedObjectContext &context, INMailServices services)
    : m_context(context)
    , m_services(std::move(services))
{
    // With no program named in the services, the program is looked up on PATH by its bare name.
    if (m_services.mailProgram.isEmpty())
        m_services.mailProgram = QString::fromLatin1(kMailProgram);
}

INScriptingDocumentSender::~INScriptingDocumentSender()
{
    // Detaches each hand-over that is still running: it stops signalling this sender, which its
    // finish lambda captures, and gets no parent, so it outlives the sender and deletes itself
    // once it exits.
    for (const QPointer<QProcess> &process : std::as_const(m_running)) {
        if (!process)
            continue;
        process->disconnect(this);
        // Without this, the parent's destruction would delete the QProcess, and deleting a running
        // QProcess kills the program.
        process->setParent(nullptr);
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
}

bool INScriptingDocumentSender::handOverArguments(const QString &filePath, const QString &recipient,
                                                  const QString &subject, const QString &content,
                                                  QStringList *arguments, Error *error)
{
    QList<SMTPAddress> addresses;
    // The recipients are parsed first, so an unparseable list fails before any argument is built.
    if (!SMTPAddress::parseList(recipient, &addresses, error))
        return false;
    QStringList result { QStringLiteral("--utf8") };
    // The program refuses an option with an empty value.
    if (!subject.isEmpty())
        result << QStringLiteral("--subject") << subject;
    if (!content.isEmpty())
        result << QStringLiteral("--body") << content;
    if (!filePath.isEmpty())
        result << QStringLiteral("--attach") << filePath;
    for (const SMTPAddress &address : std::as_const(addresses)) {
        // An address beginning with "-" would be read as an option of the program, so it is
        // refused with the same wording as an invalid address.
        if (address.address.startsWith(QLatin1Char('-')))
            return Error::set(
                error, QStringLiteral("SMTPMessageError"), -8,
                localizedAppString(QStringLiteral("“%1” is not a valid email address.")).arg(address.address));
        // Only the bare address goes on the command line; any display name is dropped.
        result << address.address;
    }
    *arguments = result;
    return true;
}

void INScriptingDocumentSender::emailFile(const QString &filePath, const QString &recipient, const QString &subject,
                                          const QString &content, Completion completion)
{
    QStringList arguments;
    Error error;
    // A bad recipient is shown and reported as false to the completion, and no process is started.
    if (!handOverArguments(filePath, recipient, subject, content, &arguments, &error)) {
        showError(error.localizedDescription());
        if (completion)
            completion(false);
        return;
    }
    // Parented to the sender, so it is deleted with the sender unless the destructor has detached
    // it first.
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    const auto finish = [this, process, filePath, completion = std::move(completion)] {
        const bool handedOver = handOverFinished(*process, filePath);
        if (completion)
            completion(handedOver);
    };
    connect(process, &QProcess::finished, this, finish);
    // Every other failure, such as a crash, is still followed by finished(), so calling finish
    // here too would report the hand-over twice.
    connect(process, &QProcess::errorOccurred, this, [finish](QProcess::ProcessError failure) {
        // Only a program that never ran is not followed by finished().
        if (failure == QProcess::FailedToStart)
            finish();
    });
    // Drops pointers that QPointer has nulled for processes already deleted, so the list does not
    // grow with every hand-over.
    m_running.removeAll(nullptr);
    m_running << process;
    MailLog::info(QStringLiteral("Handing %1 to the mail application").arg(filePath));
    process->start(m_services.mailProgram, arguments);
}

bool INScriptingDocumentSender::handOverFinished(QProcess &process, const QString &filePath)
{
    // Deferred because this runs inside one of the process's own signals.
    process.deleteLater();
    if (process.error() == QProcess::FailedToStart) {
        showError(localizedAppString(QStringLiteral("The program “%1” that hands messages to the mail application is "
                                                    "not installed."))
                      .arg(m_services.mailProgram));
        return false;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    // A crash maps to -1 and falls to the default message. Exit code 2, for example, shows that
    // the file does not exist.
    switch (process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1) {
    case kFileMissing:
        showError(localizedAppString(QStringLiteral("The file “%1” does not exist.")).arg(filePath));
        break;
    case kNoPermission:
        showError(localizedAppString(QStringLiteral("The file “%1” cannot be read.")).arg(filePath));
        break;
    case kNoTool:
        showError(localizedAppString(QStringLiteral("No mail application was found.")));
        break;
    case kSyntaxError:
    case kActionFailed:
    default:
        showError(localizedAppString(QStringLiteral("The mail application could not be opened.")));
        break;
    }
    return false;
}

void INScriptingDocumentSender::showError(const QString &description)
{
    MailLog::error(QStringLiteral("Error: %1").arg(description));
    if (m_services.userInterface)
        m_services.userInterface->showAlert(m_context, localizedAppString(QStringLiteral("Error")),
                                            localizedAppString(QStringLiteral("Error: %1")).arg(description));
}
