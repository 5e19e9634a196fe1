// Characters that no installed font can draw. Qt falls back through the desktop's fonts (fontconfig)
// for a character the chosen font lacks; a character none of them has is drawn as nothing, so a text
// would print without it and nobody would know. A rendering collects such characters in a Scope, and
// whoever hands the PDF to the user says which were left out. A Scope belongs to the thread that made it.
#pragma once

#include <QString>
#include <QStringList>

class QFont;
class QTextDocument;

namespace UnprintableCharacters {

// The characters of `text` (each once, in order) that neither `font` nor any fallback font has.
// Spaces, controls, format characters and marks that only combine with the character before are not
// drawn on their own and never count.
QStringList in(const QString &text, const QFont &font);

// While a scope lives on a thread, the texts TextLayout draws there are checked: the characters that
// cannot print and the texts they stand in are kept, each once, in the order drawn. Scopes nest; an
// inner scope collects for itself only.
class Scope
{
public:
    Scope();
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

    const QStringList &characters() const { return m_characters; }
    const QStringList &texts() const { return m_texts; }
    bool isEmpty() const { return m_characters.isEmpty(); }

private:
    friend void note(Scope &scope, const QStringList &characters, const QString &text);
    Scope *m_previous;
    QStringList m_characters;
    QStringList m_texts;
};

// Called with each document or line of one font drawn; notes what cannot print in the thread's scope, if any.
void noteDrawn(const QTextDocument &document);
void noteDrawn(const QString &text, const QFont &font);

} // namespace UnprintableCharacters
