// The editor of a line's description: a plain text edit that takes pasted and dropped data
// defensively. The clipboard's owner may serve a paste only once and go away, and the desktop's
// clipboard then deletes the data object while it is still being read; so the text is asked for once,
// the object is not touched again once it is gone, and only plain text is inserted. Main thread only.
#pragma once

#include <QPlainTextEdit>

class INPastedTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

    // The plain text of pasted or dropped data, asked for as few times as the data allows; empty when
    // the data went away before giving any.
    static QString plainText(const QMimeData *source);

signals:
    // The text was changed and the editor lost the focus.
    void editingFinished();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    // Asks nothing of the data: each question may be one more request to an owner that serves once.
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
