/*
 * Keeps a placeholder text view to a single line. Wrapping and scroll bars are off, Tab moves the
 * focus, every change is normalised to one paragraph in the widget's font, and Return or losing
 * the focus emits editingFinished.
 */
#include "ViewsAndControls/Placeholders/ILPlaceholderTextField.h"

#include <QKeyEvent>
#include <QTextBlock>

ILPlaceholderTextField::ILPlaceholderTextField(QWidget *parent)
    : ILPlaceholderTextView(parent)
{
    setLineWrapMode(QTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    // Text arrives typed, pasted, dropped or set: each change is brought to one line in one font, as
    // part of the same undo step.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        // normalise edits the document and so fires contentsChanged again; the flag stops that
        // recursion.
        if (!m_normalising)
            normalise();
    });
}

QSize ILPlaceholderTextField::sizeHint() const
{
    const int frame = 2 * frameWidth();
    // Example: a 16-pixel font and margin 2 give 16 + 4 + 4 = 24, plus twice the frame width.
    const int line = fontMetrics().height() + 2 * int(document()->documentMargin()) + 4;
    return QSize(200, line + frame);
}

QSize ILPlaceholderTextField::minimumSizeHint() const
{
    return QSize(40, sizeHint().height());
}

void ILPlaceholderTextField::normalise()
{
    m_normalising = true;
    QTextCursor cursor(document());
    // Joining the previous edit block lets one undo revert both the user's change and this
    // clean-up.
    cursor.joinPreviousEditBlock();
    // Line breaks become spaces: a field is one line.
    while (document()->blockCount() > 1) {
        QTextBlock second = document()->begin().next();
        // Selects the separator that ends the first block and replaces it with a space: for the
        // blocks "a" and "b", the separator at 1 goes and "a b" remains.
        cursor.setPosition(second.position() - 1);
        cursor.setPosition(second.position(), QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral(" "));
    }
    cursor.select(QTextCursor::Document);
    QTextCharFormat font;
    font.setFont(this->font());
    cursor.mergeCharFormat(font);
    cursor.endEditBlock();
    m_normalising = false;
}

void ILPlaceholderTextField::keyPressEvent(QKeyEvent *event)
{
    // The key is swallowed, so no paragraph break is ever inserted.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit editingFinished();
        return;
    }
    ILPlaceholderTextView::keyPressEvent(event);
}

void ILPlaceholderTextField::focusOutEvent(QFocusEvent *event)
{
    ILPlaceholderTextView::focusOutEvent(event);
    emit editingFinished();
}
