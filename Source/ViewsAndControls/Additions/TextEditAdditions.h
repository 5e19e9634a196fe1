// What the editors with inline objects (token fields, placeholder text views) share: finding the
// character under a point and selecting one character, such as a token, whole. Main thread only.
#pragma once

#include <QPoint>

class QTextEdit;

namespace TextEditAdditions {

// The position of the character drawn under `point` (in the editor's viewport), or -1 between or
// beside characters.
int characterPositionAt(const QTextEdit *edit, const QPoint &point);
// Selects the one character at `position`.
void selectCharacter(QTextEdit *edit, int position);

} // namespace TextEditAdditions
