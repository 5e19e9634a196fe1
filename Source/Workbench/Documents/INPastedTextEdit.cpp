/*
 * A plain-text editor that takes pasted and dropped content as plain text only, and emits
 * editingFinished when focus leaves after a change.
 */
#include "Workbench/Documents/INPastedTextEdit.h"

#include <QMimeData>
#include <QPointer>

QString INPastedTextEdit::plainText(const QMimeData *source)
{
    // Plain text first: the desktop's clipboard serves it from the owner's best text type in one request.
    static const char *const formats[] = { "text/plain", "text/plain;charset=utf-8" };
    // The formats are tried in order and the first non-empty one is decoded as UTF-8; the QPointer
    // stops the loop if the data is deleted while a format is fetched.
    const QPointer<const QMimeData> data(source);
    for (const char *format : formats) {
        if (!data)
            break;
        const QByteArray bytes = data->data(QString::fromLatin1(format));
        if (!bytes.isEmpty())
            return QString::fromUtf8(bytes);
    }
    return {};
}

bool INPastedTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    // Any non-null source is accepted while the editor is editable, even without text;
    // insertFromMimeData then inserts nothing.
    return source != nullptr && !isReadOnly();
}

void INPastedTextEdit::insertFromMimeData(const QMimeData *source)
{
    const QString text = plainText(source);
    if (!text.isEmpty())
        insertPlainText(text);
}

void INPastedTextEdit::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (!document()->isModified())
        return;
    // Clearing the flag means the next focus-out without edits emits nothing.
    document()->setModified(false);
    emit editingFinished();
}
