/*
 * Holds the compose sheet's fields and a small state machine. Each transition goes through
 * setState, which emits stateChanged. Each action first checks the current state, so a call made
 * in the wrong state does nothing.
 */
#include "Mail/INMailComposeController.h"

#include "Platform/Core/Assert.h"
#include "Platform/Foundation/StringTables.h"

#include <QFileInfo>

namespace {

QString orEmpty(const QString &text)
{
    // A null text becomes the empty non-null string, so readers never see null; the file path does
    // not go through this.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

INMailComposeController::INMailComposeController(QObject *parent)
    : QObject(parent)
{ }

void INMailComposeController::setTo(const QString &to)
{
    m_to = orEmpty(to);
}

void INMailComposeController::setCc(const QString &cc)
{
    m_cc = orEmpty(cc);
}

void INMailComposeController::setSubject(const QString &subject)
{
    m_subject = orEmpty(subject);
}

void INMailComposeController::setBody(const QString &body)
{
    m_body = orEmpty(body);
}

void INMailComposeController::setFilePath(const QString &filePath)
{
    m_filePath = filePath;
}

QString INMailComposeController::fileName() const
{
    // Only the last path component is shown.
    return m_filePath.isEmpty() ? QStringLiteral("-") : QFileInfo(m_filePath).fileName();
}

void INMailComposeController::setFrom(const QString &from)
{
    m_from = orEmpty(from);
}

QString INMailComposeController::progressText() const
{
    return m_state == State::Sending ? localizedAppString(QStringLiteral("Sending Email...")) : QString();
}

QString INMailComposeController::missingInput() const
{
    // The fields are checked in this order, and whitespace alone counts as missing. A blank
    // recipient is reported even when the subject is blank too.
    if (m_to.trimmed().isEmpty())
        return localizedAppString(QStringLiteral("No recipient"));
    if (m_subject.trimmed().isEmpty())
        return localizedAppString(QStringLiteral("No Subject"));
    if (m_body.trimmed().isEmpty())
        return localizedAppString(QStringLiteral("No body"));
    return QString();
}

void INMailComposeController::send()
{
    // Repeated sends while sending, or after Sent or Cancelled, are ignored.
    if (m_state != State::Editing)
        return;
    const QString missing = missingInput();
    if (!missing.isEmpty()) {
        emit alertRequested(localizedAppString(QStringLiteral("Incomplete email")), missing);
        return;
    }
    AMBREL_ASSERT(m_sendHandler, "A compose sheet needs a sender");
    // The state becomes Sending before the handler runs, because the handler may fail at once and
    // sendDidFail acts only in Sending.
    setState(State::Sending);
    m_sendHandler(*this);
}

void INMailComposeController::cancel()
{
    if (m_state == State::Editing)
        setState(State::Cancelled);
}

void INMailComposeController::sendDidSucceed()
{
    if (m_state == State::Sending)
        setState(State::Sent);
}

void INMailComposeController::sendDidFail(const Error &error)
{
    if (m_state != State::Sending)
        return;
    // The state returns to Editing before the alert, so the fields are editable again when the
    // alert shows.
    setState(State::Editing);
    emit alertRequested(localizedAppString(QStringLiteral("Error")),
                        localizedAppString(QStringLiteral("Error: %1")).arg(error.localizedDescription()));
}

void INMailComposeController::setState(State state)
{
    // The state is stored before the signal, so slots that read state() see the new value.
    m_state = state;
    emit stateChanged(state);
}
