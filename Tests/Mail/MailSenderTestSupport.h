// Helpers of the sender tests: parameters kept in a map, a user interface that records its alerts and
// compose sheets, a password store in memory, and a stub of the hand-over program on PATH.
#pragma once

#include "Mail/INMailComposeController.h"
#include "Mail/INMailPasswordStore.h"
#include "Mail/INMailUserInterface.h"
#include "Storage/Document/INDocumentParams.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

namespace MailTest {

class MapParams : public INDocumentParams
{
public:
    QVariant valueForKey(const QString &key) const override { return values.value(key); }
    void setValueForKey(const QVariant &value, const QString &key) override;

    QVariantMap values;
};

class RecordingUserInterface : public INMailUserInterface
{
public:
    void showAlert(ManagedObjectContext &context, const QString &message, const QString &informativeText) override;
    void beginComposeSheet(ManagedObjectContext &context, INMailComposeController &controller) override;

    // "message | informative text", from the sender and from its compose sheets.
    QStringList alerts;
    QList<QPointer<INMailComposeController>> sheets;
    // The states the sheets went through (a sheet is let go once sent or cancelled).
    QList<INMailComposeController::State> states;
    bool isSending() const { return !states.isEmpty() && states.last() == INMailComposeController::State::Sending; }
};

class MemoryPasswordStore : public INMailPasswordStore
{
public:
    QString password(const QString &server, const QString &user) const override;
    bool setPassword(const QString &server, const QString &user, const QString &password, Error *error) override;

    QMap<QString, QString> passwords; // "user@server"
    bool refuses = false;
};

// A stand-in for xdg-email first on PATH while it lives: it writes its arguments, one per line with
// NUL between them, and exits with the code given.
class StubMailProgram
{
public:
    explicit StubMailProgram(int exitCode = 0);
    ~StubMailProgram();
    StubMailProgram(const StubMailProgram &) = delete;
    StubMailProgram &operator=(const StubMailProgram &) = delete;

    // The arguments of the last run; empty before it ran.
    QStringList arguments() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

} // namespace MailTest
