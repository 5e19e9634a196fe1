// The hand-over to the user's mail application: `xdg-email --utf8 --subject S --body B --attach F
// address...` (a mailto: link cannot carry an attachment), which opens a new message there. A hand-over
// that fails is shown as an alert. Made once per open database by its document. Main thread only.
#pragma once

#include "Mail/INMailServices.h"
#include "Platform/Core/Error.h"
#include "Storage/Document/INDocumentSender.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>

class ManagedObjectContext;

class INScriptingDocumentSender : public QObject, public INDocumentSender
{
    Q_OBJECT

public:
    static constexpr const char *kMailProgram = "xdg-email";

    INScriptingDocumentSender(ManagedObjectContext &context, INMailServices services);
    // Hand-overs still running are left to finish: the program may be the mail application itself.
    ~INScriptingDocumentSender() override;

    ManagedObjectContext &managedObjectContext() const { return m_context; }

    // `completion` learns true once the program handed the message over (it exited with 0).
    void emailFile(const QString &filePath, const QString &recipient, const QString &subject, const QString &content,
                   Completion completion = {}) override;

    // The program's arguments: "--utf8", then "--subject", "--body" and "--attach" each with its value
    // when that is not empty, then the address of every recipient. False and *error when a recipient
    // is no address (nothing may be read as an option of the program).
    static bool handOverArguments(const QString &filePath, const QString &recipient, const QString &subject,
                                  const QString &content, QStringList *arguments, Error *error);

private:
    // Whether the hand-over succeeded; a failure is shown.
    bool handOverFinished(QProcess &process, const QString &filePath);
    void showError(const QString &description);

    ManagedObjectContext &m_context;
    INMailServices m_services;
    QList<QPointer<QProcess>> m_running;
};
