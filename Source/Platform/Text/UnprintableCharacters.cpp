/*
 * Finds the characters of drawn text that no font can show and gathers them in the thread's
 * innermost Scope. Each Scope makes itself current on construction and restores the previous one
 * on destruction, so scopes must end in the reverse order they began. noteDrawn asks in() for the
 * missing characters. in() drops ASCII and characters not drawn on their own, then asks
 * printable(), which lays each character out once per family and thread and caches the answer.
 * note() then merges the result into the scope without duplicates.
 */
#include "Platform/Text/UnprintableCharacters.h"

#include "Platform/Text/PointDevice.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QStringView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace UnprintableCharacters {

namespace {

// The innermost live Scope of this thread, or null when no rendering is collecting.
thread_local Scope *t_scope = nullptr;

bool drawnOnItsOwn(char32_t character)
{
    // Characters rejected here are never reported, whatever the fonts have, since nothing visible
    // would be missing for them.
    switch (QChar::category(character)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Mark_NonSpacing: // variation selectors and accents join the character before
    case QChar::Mark_Enclosing:
        return false;
    default:
        // An attachment's stand-in is drawn as its picture.
        return character != QChar::ObjectReplacementCharacter && !QChar::isSpace(character);
    }
}

// Whether the font or one the desktop falls back to has the character: laid out alone, no glyph of it is
// the missing glyph (index 0). Asked once per family and character on each thread.
bool printable(char32_t character, const QFont &font)
{
    // Keyed by family only, so the bold, italic and size variants of a family share one answer;
    // being thread_local, each thread fills its own cache without locking.
    thread_local QHash<QString, QHash<char32_t, bool>> known;
    QHash<char32_t, bool> &ofFamily = known[font.family()];
    const auto found = ofFamily.constFind(character);
    if (found != ofFamily.cend())
        return *found;
    // A one-character layout lets Qt's font fallback pick a font; the glyphs it ends up with tell
    // whether any font had the character.
    QTextLayout layout(QString::fromUcs4(&character, 1), font, PointDevice::device());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // A layout with no glyph runs leaves this true, so such a character is not reported.
    bool has = true;
    for (const QGlyphRun &run : layout.glyphRuns())
        for (quint32 glyph : run.glyphIndexes())
            has = has && glyph != 0;
    ofFamily.insert(character, has);
    return has;
}

} // namespace

QStringList in(const QString &text, const QFont &font)
{
    QStringList missing;
    // Text made only of ASCII code units is taken as printable without laying anything out.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar character) { return character.unicode() < 0x80; }))
        return missing;
    // toUcs4 joins surrogate pairs, so a character beyond the Basic Multilingual Plane is checked
    // as one code point.
    for (char32_t character : QStringView(text).toUcs4()) {
        if (character < 0x80 || !drawnOnItsOwn(character) || printable(character, font))
            continue;
        const QString shown = QString::fromUcs4(&character, 1);
        // Keeps each character once, in the order first met: unprintable X, Y, X gives [X, Y].
        if (!missing.contains(shown))
            missing.append(shown);
    }
    return missing;
}

Scope::Scope()
    : m_previous(t_scope)
{
    // The destructor restores m_previous, so an inner scope hides the outer one until it ends, and
    // the outer one never sees the inner one's characters.
    t_scope = this;
}

Scope::~Scope()
{
    t_scope = m_previous;
}

void note(Scope &scope, const QStringList &characters, const QString &text)
{
    // A text with nothing missing is not recorded in texts().
    if (characters.isEmpty())
        return;
    for (const QString &character : characters) {
        if (!scope.m_characters.contains(character))
            scope.m_characters.append(character);
    }
    if (!scope.m_texts.contains(text))
        scope.m_texts.append(text);
}

void noteDrawn(const QTextDocument &document)
{
    Scope *scope = t_scope;
    if (!scope)
        return;
    QStringList missing;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextFragment part = fragment.fragment();
            // resolve fills the properties a fragment's format leaves unset from the document's
            // default font, so the check uses the font actually drawn; note removes duplicates
            // across fragments.
            missing += in(part.text(), part.charFormat().font().resolve(document.defaultFont()));
        }
    }
    if (!missing.isEmpty())
        note(*scope, missing, document.toPlainText());
}

void noteDrawn(const QString &text, const QFont &font)
{
    // The scope is read before in() runs, so with no scope nothing is laid out.
    if (Scope *scope = t_scope)
        note(*scope, in(text, font), text);
}

} // namespace UnprintableCharacters
