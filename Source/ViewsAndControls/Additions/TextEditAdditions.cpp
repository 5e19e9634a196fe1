/*
 * Maps a viewport point to a character through the layout's exact hit test; selects by anchoring a
 * cursor and extending it by one.
 */
#include "ViewsAndControls/Additions/TextEditAdditions.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextEdit>

namespace TextEditAdditions {

int characterPositionAt(const QTextEdit *edit, const QPoint &point)
{
    // Adds the scroll offsets to turn viewport coordinates into document coordinates.
    const QPoint inDocument = point + QPoint(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
    return edit->document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
}

void selectCharacter(QTextEdit *edit, int position)
{
    QTextCursor cursor(edit->document());
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
}

} // namespace TextEditAdditions
