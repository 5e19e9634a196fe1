// A text of one run and one paragraph that fits on one line at its width, laid out as that line alone.
// A rendering's cells (numbers, amounts, dates, names) are nearly all such texts, and a document per
// text costs several times as much to make, measure and draw as a line. Measured and drawn, such a text
// has the size and the place a document gives it. Main thread only (fonts), as TextLayout.
#pragma once

#include "Platform/Text/AttributedString.h"

#include <QColor>
#include <QTextLayout>

#include <memory>

class QPainter;

class OneLineText
{
public:
    // `text` laid out at `maxWidth`; null where a document is needed: several runs or paragraphs, an
    // attachment or a link, paragraph indents or spacing, justified, or more than one line at that width.
    static std::unique_ptr<OneLineText> make(const AttributedString &text, double maxWidth);

    // Places the line at another width without shaping it again (its glyphs do not depend on the width,
    // only where the alignment puts them); false, and the line unchanged, where it does not fit there. It
    // then draws as a line made at that width.
    bool fitTo(double maxWidth);

    // The width of the line's glyphs (its trailing spaces left out) and the line's height.
    double naturalWidth() const { return m_naturalWidth; }
    double height() const { return m_height; }

    // Draws the line with its top left corner of the layout width at `topLeft`; the painter's pen changes.
    // Characters no font has are noted for the thread's UnprintableCharacters scope.
    void draw(QPainter &painter, const QPointF &topLeft) const;

private:
    OneLineText(const QString &text, const QFont &font);

    QTextLayout m_layout;
    QColor m_colour;
    double m_naturalWidth = 0;
    double m_height = 0;
};
