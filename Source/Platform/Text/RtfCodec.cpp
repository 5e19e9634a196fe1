/*
 * Converts an AttributedString to and from RTF. The writer walks the text paragraph by paragraph
 * and emits each run as a brace group of character control words. Consecutive linked runs are
 * grouped into one HYPERLINK field, and attachments are written as ignorable groups just before
 * their U+FFFC. Fonts and colours are collected along the way, and their tables are prepended
 * last. The reader is a single-pass scanner with a stack of group states, copied on each '{' and
 * popped on '}', that routes characters to text, font table, colour table, field instruction or
 * attachment buffers; text is gathered per paragraph, so the paragraph properties in force at its
 * end cover all of it.
 */
#include "Platform/Text/RtfCodec.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <cmath>
#include <optional>

namespace {

// Points to twentieths of a point, rounded to the nearest: 12.5 pt gives 250, 36 pt gives 720.
int twips(double points)
{
    return int(std::lround(points * 20.0));
}

void appendEscaped(QByteArray &out, const QString &text)
{
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            out += '\\';
            out += char(unit);
        } else if (unit == u'\t') {
            out += "\\tab ";
        } else if (unit == u'\n') {
            out += "\\par ";
        } else if (unit == u'\u2028') {
            out += "\\line ";
        } else if (unit >= 0x20 && unit < 0x7f) {
            out += char(unit);
        } else {
            // Signed 16-bit, one '?' as the fallback for readers without Unicode.
            out += "\\u" + QByteArray::number(int(int16_t(unit))) + '?';
        }
    }
}

// Holds a reference to the text and a copy of its runs; m_nextRun only moves forward during
// write().
class RtfWriter
{
public:
    explicit RtfWriter(const AttributedString &text)
        : m_text(text)
        , m_runs(text.runs())
    {
    }

    QByteArray write()
    {
        // The body is written before the header because writeRun fills m_fonts and m_colours,
        // which the tables then list in order of first use.
        QByteArray body;
        const QString &string = m_text.string();
        int paragraphStart = 0;
        // The do-while makes an empty text still yield one empty paragraph. Example: "ab\ncd" is
        // written as [0,3), break included, then [3,5); a text ending in '\n' gets no empty
        // paragraph after it.
        do {
            const qsizetype lineBreak = string.indexOf(QChar(u'\n'), paragraphStart);
            // A paragraph's break belongs to it, so the break keeps its own character attributes.
            const int end = lineBreak < 0 ? int(string.size()) : int(lineBreak) + 1;
            writeParagraph(body, paragraphStart, end);
            // The raw newline between paragraphs is not text: the reader skips CR and LF that
            // follow no backslash.
            body += '\n';
            paragraphStart = end;
        } while (paragraphStart < string.size());

        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\n";
        if (!m_fonts.isEmpty()) {
            out += "{\\fonttbl";
            for (int i = 0; i < m_fonts.size(); ++i) {
                // Font numbers are list positions, matching the \fN that writeRun emits; \fnil
                // leaves the family kind unspecified.
                out += "{\\f" + QByteArray::number(i) + "\\fnil ";
                appendEscaped(out, m_fonts[i]);
                out += ";}";
            }
            out += "}\n";
        }
        if (!m_colours.isEmpty()) {
            // The leading ';' makes entry 0 the default colour, which is why writeRun emits \cf as
            // the list index plus one.
            out += "{\\colortbl;";
            for (const QRgb rgb : m_colours)
                out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb))
                    + "\\blue" + QByteArray::number(qBlue(rgb)) + ';';
            out += "}\n";
        }
        out += body;
        out += "}\n";
        return out;
    }

private:
    void writeParagraph(QByteArray &out, int start, int end)
    {
        // Paragraphs are written in order, so the runs are walked once: the first run that reaches into
        // this paragraph is where the previous one left off.
        while (m_nextRun < m_runs.size() && m_runs[m_nextRun].start + m_runs[m_nextRun].length <= start)
            ++m_nextRun;
        // The paragraph style is the one of its first character (or of the break before an empty one).
        ParagraphStyle style;
        // The run covering the paragraph start supplies the style; when every run lies before
        // start, the last run's style is used.
        if (m_nextRun < m_runs.size())
            style = m_runs[m_nextRun].attributes.paragraphStyle;
        else if (!m_runs.empty())
            style = m_runs.back().attributes.paragraphStyle;
        // \pard resets paragraph properties, so each paragraph states its own. Natural writes no
        // alignment word and reads back as the reset default.
        out += "\\pard";
        switch (style.alignment) {
        case ParagraphStyle::Left: out += "\\ql"; break;
        case ParagraphStyle::Right: out += "\\qr"; break;
        case ParagraphStyle::Center: out += "\\qc"; break;
        case ParagraphStyle::Justified: out += "\\qj"; break;
        case ParagraphStyle::Natural: break;
        }
        // Zero values are left out, since \pard has already reset them to zero.
        const auto number = [&out](const char *word, int value) {
            if (value != 0)
                out += QByteArray(word) + QByteArray::number(value);
        };
        number("\\li", twips(style.headIndent));
        // \fi is relative to \li: a first line at 54 pt over a head indent of 36 pt gives
        // \li720\fi360.
        number("\\fi", twips(style.firstLineHeadIndent) - twips(style.headIndent));
        // Only a negative tail indent, which is measured from the trailing edge, becomes an RTF
        // right indent: -18 pt gives \ri360, and zero or positive writes nothing.
        number("\\ri", style.tailIndent < 0 ? twips(-style.tailIndent) : 0);
        number("\\sb", twips(style.paragraphSpacingBefore));
        number("\\sa", twips(style.paragraphSpacing));
        // The space ends the last control word, so the run group's '{' or text that follows is not
        // read as part of it.
        out += ' ';

        // The link of the field now open; empty means none is open.
        QString openLink;
        for (size_t i = m_nextRun; i < m_runs.size() && m_runs[i].start < end; ++i) {
            const AttributedString::Run &run = m_runs[i];
            // Runs may span paragraphs; each is clipped to [start, end) and written as its own
            // group in each paragraph.
            const int from = std::max(run.start, start);
            const int to = std::min(run.start + run.length, end);
            if (from >= to)
                continue;
            const TextAttributes &attributes = run.attributes;
            // A change of link closes the open field (its fldrslt and field groups, hence two
            // braces) and opens one for the new link, so consecutive runs with the same link share
            // one field.
            if (attributes.link != openLink) {
                if (!openLink.isEmpty())
                    out += "}}";
                if (!attributes.link.isEmpty()) {
                    out += "{\\field{\\*\\fldinst{HYPERLINK \"";
                    appendEscaped(out, attributes.link);
                    out += "\"}}{\\fldrslt ";
                }
                openLink = attributes.link;
            }
            writeRun(out, attributes, m_text.string().mid(from, to - from));
        }
        // Fields are closed at the paragraph end, so none spans a \par.
        if (!openLink.isEmpty())
            out += "}}";
    }

    // Each run is a brace group, so its character properties end with it and need no reset words.
    void writeRun(QByteArray &out, const TextAttributes &attributes, const QString &text)
    {
        out += '{';
        if (!attributes.fontFamily.isEmpty()) {
            // Fonts and colours are numbered in order of first use; a repeated one reuses its
            // entry.
            qsizetype index = m_fonts.indexOf(attributes.fontFamily);
            if (index < 0) {
                index = m_fonts.size();
                m_fonts.append(attributes.fontFamily);
            }
            out += "\\f" + QByteArray::number(index);
        }
        if (attributes.fontSize > 0)
            out += "\\fs" + QByteArray::number(std::lround(attributes.fontSize * 2));
        if (attributes.bold)
            out += "\\b";
        if (attributes.italic)
            out += "\\i";
        if (attributes.underline)
            out += "\\ul";
        if (attributes.foregroundColor.isValid()) {
            const QRgb rgb = attributes.foregroundColor.rgb();
            qsizetype index = m_colours.indexOf(rgb);
            if (index < 0) {
                index = m_colours.size();
                m_colours.append(rgb);
            }
            out += "\\cf" + QByteArray::number(index + 1);
        }
        // With no control word written, the group still ends in '{', and a space there would
        // become text.
        if (!out.endsWith('{'))
            out += ' '; // ends the last control word
        // Each U+FFFC in an attached run is preceded by a \* group that names the file and holds
        // its bytes as hex. The reader keeps that file pending and gives it to the next U+FFFC it
        // reads as text; readers that don't know the word skip the group, since \* marks it
        // ignorable.
        if (attributes.attachment) {
            for (const QChar c : text) {
                if (c == QChar(AttributedString::kAttachmentCharacter)) {
                    out += "{\\*\\ambrelattachment{\\*\\ambrelfilename ";
                    appendEscaped(out, attributes.attachment->fileName);
                    out += "}{\\*\\ambrelfiledata " + attributes.attachment->contents.toHex() + "}}";
                }
                appendEscaped(out, QString(c));
            }
        } else {
            appendEscaped(out, text);
        }
        out += '}';
    }

    // Borrowed: the writer must not outlive the text.
    const AttributedString &m_text;
    const std::vector<AttributedString::Run> m_runs;
    size_t m_nextRun = 0; // the first run not wholly before the paragraph being written
    QStringList m_fonts;
    QList<QRgb> m_colours;
};

// Windows-1252 differs from Latin-1 only in 0x80-0x9F.
char16_t fromCp1252(unsigned char byte)
{
    static const char16_t kHigh[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    // Bytes outside 0x80-0x9F are their own code point, so 0xE9 stays U+00E9.
    if (byte >= 0x80 && byte < 0xA0)
        return kHigh[byte - 0x80];
    return char16_t(byte);
}

// Where the current group's characters go. Skip drops them, and every nested group inherits it;
// Attachment itself takes no characters, only its name and data subgroups do.
enum class Destination {
    Text,
    Skip,
    FontTable,
    ColourTable,
    FieldInstruction,
    Attachment,
    AttachmentName,
    AttachmentData,
};

struct GroupState {
    Destination destination = Destination::Text;
    TextAttributes attributes; // the paragraph style lives in attributes.paragraphStyle
    int unicodeSkip = 1;
    int field = -1; // index into RtfReader::m_fields of the enclosing field
    // Stays true until the group's first control word. '\*' does not clear it, so in "{\*\word"
    // the word still counts as first.
    bool firstWord = true;
};

class RtfReader
{
public:
    explicit RtfReader(const QByteArray &rtf)
        : m_data(rtf)
    {
    }

    // Fails unless the input starts with "{\rtf"; on failure *result is left untouched. Reading
    // stops at the '}' that closes the outermost group, so any bytes after it are ignored.
    bool read(AttributedString *result, Error *error)
    {
        if (!m_data.startsWith("{\\rtf"))
            return fail(error, QStringLiteral("The text is not in rich text format."));
        // This base state is never popped: a '}' at depth 0 fails before endGroup runs.
        m_stack.push_back(GroupState{});
        int depth = 0;
        while (m_pos < m_data.size()) {
            const char c = m_data[m_pos];
            if (c == '{') {
                ++m_pos;
                // Depth is bounded by RtfCodec::kMaxGroupDepth, so the state stack cannot grow
                // without limit.
                if (++depth > RtfCodec::kMaxGroupDepth)
                    return fail(error, QStringLiteral("The rich text is nested too deeply."));
                GroupState state = m_stack.back();
                state.firstWord = true;
                m_stack.push_back(state);
                m_skip = 0;
            } else if (c == '}') {
                ++m_pos;
                if (depth == 0)
                    return fail(error, QStringLiteral("The rich text is damaged."));
                endGroup();
                --depth;
                m_skip = 0;
                if (depth == 0)
                    break;
            } else if (c == '\\') {
                controlWord();
            } else if (c == '\r' || c == '\n') {
                // Raw line ends are not text; this reader breaks a paragraph only on \par or
                // backslash-newline.
                ++m_pos;
            } else {
                ++m_pos;
                // Any other byte is read as Windows-1252; \ansicpg is not consulted.
                character(fromCp1252(uchar(c)));
            }
        }
        if (depth != 0)
            return fail(error, QStringLiteral("The rich text is damaged."));
        // Text after the last \par has no break but still forms a paragraph.
        finishParagraph();
        if (result)
            *result = m_result;
        return true;
    }

private:
    static bool fail(Error *error, const QString &message)
    {
        // Reports the failure through Error::set with RtfCodec::kErrorCodeDamaged, and its result
        // is what read() returns.
        return Error::set(error, Error::kAppDomain, RtfCodec::kErrorCodeDamaged, message);
    }

    GroupState &state() { return m_stack.back(); }

    // Finishes a destination only when the group leaving it returns to a parent with another
    // destination, so groups nested inside an instruction or file name don't end it early.
    // Example: in {\*\fldinst{HYPERLINK "x"}} the inner group ends inside the instruction and
    // nothing happens; the outer one stores the link.
    void endGroup()
    {
        GroupState ended = m_stack.back();
        m_stack.pop_back();
        if (ended.destination == Destination::AttachmentName && state().destination != Destination::AttachmentName)
            m_pendingName = m_buffer;
        if (ended.destination == Destination::AttachmentData && state().destination != Destination::AttachmentData)
            m_pendingData = QByteArray::fromHex(m_buffer.toLatin1());
        // The file is built from the name and data gathered by the subgroups and waits for the
        // next U+FFFC read as text.
        if (ended.destination == Destination::Attachment && state().destination != Destination::Attachment)
            m_pendingAttachment = std::make_shared<const FileWrapper>(FileWrapper{m_pendingName, m_pendingData});
        if (ended.destination == Destination::FieldInstruction
            && state().destination != Destination::FieldInstruction && ended.field >= 0)
            m_fields[ended.field] = linkFromInstruction(m_buffer);
    }

    // Takes the target of a HYPERLINK instruction, matched case-insensitively, and returns empty
    // for any other field. Leading switches are dropped up to their first space; a quoted target
    // runs to the last quote, and otherwise the first word is taken: HYPERLINK \l "a b" gives "a
    // b".
    static QString linkFromInstruction(const QString &instruction)
    {
        QString text = instruction.trimmed();
        if (!text.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
            return {};
        text = text.mid(9).trimmed();
        // Switches such as \l come before the target in some writers.
        while (text.startsWith(QLatin1Char('\\'))) {
            const qsizetype space = text.indexOf(QLatin1Char(' '));
            text = space < 0 ? QString() : text.mid(space + 1).trimmed();
        }
        if (text.startsWith(QLatin1Char('"'))) {
            const qsizetype close = text.lastIndexOf(QLatin1Char('"'));
            return close > 0 ? text.mid(1, close - 1) : text.mid(1);
        }
        return text.section(QLatin1Char(' '), 0, 0);
    }

    // Parses one backslash sequence. A non-letter makes a control symbol; otherwise it reads up to
    // kMaxWordLength letters, an optional signed number and one delimiting space.
    void controlWord()
    {
        ++m_pos; // the backslash
        if (m_pos >= m_data.size())
            return;
        const char c = m_data[m_pos];
        if (!std::isalpha(uchar(c))) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        QByteArray word;
        while (m_pos < m_data.size() && std::isalpha(uchar(m_data[m_pos])) && word.size() < kMaxWordLength)
            word += m_data[m_pos++];
        std::optional<int> parameter;
        bool negative = false;
        if (m_pos < m_data.size() && m_data[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        qint64 value = 0;
        int digits = 0;
        while (m_pos < m_data.size() && std::isdigit(uchar(m_data[m_pos]))) {
            // Only the first kMaxDigits digits accumulate, which fits in qint64, and further
            // digits are still consumed; the clamp to ±kMaxParameter keeps the value within an
            // int.
            if (digits++ < kMaxDigits)
                value = value * 10 + (m_data[m_pos] - '0');
            ++m_pos;
        }
        if (digits > 0)
            parameter = int(std::clamp<qint64>(negative ? -value : value, -kMaxParameter, kMaxParameter));
        // The single space after a control word is its delimiter, not text.
        if (m_pos < m_data.size() && m_data[m_pos] == ' ')
            ++m_pos;
        const bool first = state().firstWord;
        state().firstWord = false;
        if (m_skip > 0 && word != "u") {
            --m_skip;
            return;
        }
        handleWord(word, parameter, first);
    }

    void controlSymbol(char c)
    {
        if (c != '*')
            state().firstWord = false;
        switch (c) {
        case '\\':
        case '{':
        // Escaped braces and backslash are literal text.
        case '}': character(char16_t(c)); break;
        case '~': character(u'\u00A0'); break;
        case '_': character(u'\u2011'); break;
        // The optional hyphen is dropped.
        case '-': break;
        // '\*' marks the next control word as an ignorable destination and keeps firstWord, so it
        // returns before the flag is reset below.
        case '*':
            m_ignorable = true;
            return;
        case '\'': {
            if (m_pos + 2 <= m_data.size()) {
                bool ok = false;
                const int byte = m_data.mid(m_pos, 2).toInt(&ok, 16);
                m_pos += 2;
                if (ok)
                    character(fromCp1252(uchar(byte)));
            }
            break;
        }
        case '\n':
        // A backslash followed by a raw line end is a paragraph break.
        case '\r': paragraph(); break;
        default: break;
        }
        m_ignorable = false;
    }

    // Order matters. Nothing acts in a skipped group, and the destination words this codec knows
    // are taken before the ignorable test, so their \* forms are read. An unknown word right after
    // \* at a group's start, or a listed word first in its group, skips the whole group; only then
    // do font-table, colour-table and text words apply. A missing parameter counts as 1, so \b
    // turns bold on and \b0 turns it off.
    void handleWord(const QByteArray &word, std::optional<int> parameter, bool firstInGroup)
    {
        const bool ignorable = m_ignorable;
        m_ignorable = false;
        GroupState &s = state();
        const int value = parameter.value_or(1);
        TextAttributes &a = s.attributes;
        ParagraphStyle &p = a.paragraphStyle;

        if (s.destination == Destination::Skip)
            return;
        // Starting an attachment clears the name and data left from any previous one.
        if (word == "ambrelattachment") {
            s.destination = Destination::Attachment;
            m_pendingName.clear();
            m_pendingData.clear();
            return;
        }
        if (word == "ambrelfilename" || word == "ambrelfiledata") {
            // Name and data are buffered only directly under an attachment group; elsewhere the
            // group is skipped.
            if (s.destination == Destination::Attachment) {
                s.destination = word == "ambrelfilename" ? Destination::AttachmentName : Destination::AttachmentData;
                m_buffer.clear();
            } else {
                s.destination = Destination::Skip;
            }
            return;
        }
        if (word == "fldinst") {
            // Outside a \field the instruction is skipped; inside one, its text is gathered for
            // endGroup.
            s.destination = s.field >= 0 ? Destination::FieldInstruction : Destination::Skip;
            m_buffer.clear();
            return;
        }
        if (word == "fldrslt") {
            // The result group is text carrying the field's link; the link ends at the group's
            // '}', when its attributes are popped.
            s.destination = Destination::Text;
            if (s.field >= 0)
                a.link = m_fields[s.field];
            return;
        }
        if (word == "field") {
            // Each field gets a slot, inherited by its subgroups through GroupState::field; a
            // field that is not a link leaves its slot empty, so its result carries no link.
            s.field = int(m_fields.size());
            m_fields.append(QString());
            return;
        }
        if (word == "fonttbl") {
            s.destination = Destination::FontTable;
            m_buffer.clear();
            return;
        }
        if (word == "colortbl") {
            s.destination = Destination::ColourTable;
            // A colour entry builds up from \red, \green and \blue and is appended at each ';'.
            m_red = m_green = m_blue = 0;
            m_colourSet = false;
            return;
        }
        if (ignorable && firstInGroup) {
            s.destination = Destination::Skip;
            return;
        }
        static const QList<QByteArray> kSkipped = {
            "info",    "stylesheet", "pict",      "header",   "headerl",  "headerr",   "headerf",
            "footer",  "footerl",    "footerr",   "footerf",  "object",   "listtable", "listoverridetable",
            "revtbl",  "rsidtbl",    "xmlnstbl",  "themedata", "colorschememapping", "latentstyles",
            "datastore", "generator", "filetbl", "footnote", "annotation", "nonshppict"};
        if (firstInGroup && kSkipped.contains(word)) {
            s.destination = Destination::Skip;
            return;
        }

        if (s.destination == Destination::FontTable) {
            // \fN selects which font number the next name fills.
            if (word == "f")
                m_fontNumber = value;
            return;
        }
        if (s.destination == Destination::ColourTable) {
            if (word == "red")
                m_red = value, m_colourSet = true;
            else if (word == "green")
                m_green = value, m_colourSet = true;
            else if (word == "blue")
                m_blue = value, m_colourSet = true;
            return;
        }

        if (word == "par") {
            paragraph();
        } else if (word == "line") {
            character(u'\u2028');
        } else if (word == "tab") {
            character(u'\t');
        } else if (word == "u") {
            const int unit = value < 0 ? value + 65536 : value;
            if (m_skip > 0)
                m_skip = 0;
            character(char16_t(unit));
            m_skip = s.unicodeSkip;
        } else if (word == "uc") {
            s.unicodeSkip = std::max(0, value);
        } else if (word == "plain") {
            // \plain resets character properties but keeps the paragraph style and the link, so a
            // \plain inside a field result keeps the link.
            const ParagraphStyle keep = p;
            const QString link = a.link;
            a = TextAttributes{};
            a.paragraphStyle = keep;
            a.link = link;
        } else if (word == "pard") {
            p = ParagraphStyle{};
        } else if (word == "ql") {
            p.alignment = ParagraphStyle::Left;
        } else if (word == "qr") {
            p.alignment = ParagraphStyle::Right;
        } else if (word == "qc") {
            p.alignment = ParagraphStyle::Center;
        } else if (word == "qj") {
            p.alignment = ParagraphStyle::Justified;
        } else if (word == "li") {
            // \li keeps the first-line offset already set. With a first-line indent of 18 pt over
            // a head indent of 0, \li720 gives a head indent of 36 and a first line at 54, so \fi
            // and \li read right in either order.
            const double first = p.firstLineHeadIndent - p.headIndent;
            p.headIndent = value / 20.0;
            p.firstLineHeadIndent = p.headIndent + first;
        } else if (word == "fi") {
            p.firstLineHeadIndent = p.headIndent + value / 20.0;
        } else if (word == "ri") {
            // Tail indents are stored negative, measured from the trailing edge, as the writer
            // emits them.
            p.tailIndent = -value / 20.0;
        } else if (word == "sb") {
            p.paragraphSpacingBefore = value / 20.0;
        } else if (word == "sa") {
            p.paragraphSpacing = value / 20.0;
        } else if (word == "f") {
            // An unknown font number gives an empty family, which means the default.
            a.fontFamily = m_fonts.value(value);
        } else if (word == "fs") {
            a.fontSize = value / 2.0;
        } else if (word == "b") {
            a.bold = value != 0;
        } else if (word == "i") {
            a.italic = value != 0;
        } else if (word == "ul") {
            a.underline = value != 0;
        } else if (word == "ulnone") {
            a.underline = false;
        } else if (word == "cf") {
            // Index 0 and out-of-range indexes give an invalid colour, the default; entry 0 is the
            // table's leading empty slot.
            a.foregroundColor = value > 0 && value < m_colours.size() ? m_colours[value] : QColor();
        }
    }

    void character(char16_t unit)
    {
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        GroupState &s = state();
        switch (s.destination) {
        case Destination::Text: {
            TextAttributes attributes = s.attributes;
            // The pending file goes to the first U+FFFC read as text, and only once; no other
            // character ever carries one.
            if (unit == AttributedString::kAttachmentCharacter && m_pendingAttachment) {
                attributes.attachment = std::move(m_pendingAttachment);
                m_pendingAttachment.reset();
            }
            appendToParagraph(QChar(unit), attributes);
            // The paragraph's style follows the latest text character, so properties set before
            // the \par count.
            m_paragraphStyle = s.attributes.paragraphStyle;
            break;
        }
        case Destination::FontTable:
            if (unit == u';') {
                // A ';' ends a font name, whose number is the last \fN seen; a repeated number
                // replaces the earlier name.
                m_fonts.insert(m_fontNumber, m_buffer.trimmed());
                m_buffer.clear();
            } else {
                m_buffer += QChar(unit);
            }
            break;
        case Destination::ColourTable:
            if (unit == u';') {
                // An entry without any component, like the leading empty one, is an invalid
                // colour; components are masked to 0-255.
                m_colours.append(m_colourSet ? QColor(m_red & 0xff, m_green & 0xff, m_blue & 0xff) : QColor());
                m_red = m_green = m_blue = 0;
                m_colourSet = false;
            }
            break;
        case Destination::FieldInstruction:
        case Destination::AttachmentName:
        case Destination::AttachmentData: m_buffer += QChar(unit); break;
        case Destination::Skip:
        case Destination::Attachment: break;
        }
    }

    // Breaks only in text. The break takes the group's character attributes but never an
    // attachment, then closes the paragraph.
    void paragraph()
    {
        if (state().destination != Destination::Text)
            return;
        TextAttributes attributes = state().attributes;
        attributes.attachment.reset();
        appendToParagraph(QChar(u'\n'), attributes);
        m_paragraphStyle = attributes.paragraphStyle;
        finishParagraph();
    }

    // The open paragraph is kept apart until it ends, so that its style is set once and the text
    // grows by whole runs: reading stays linear in the length of the text.
    void appendToParagraph(QChar character, const TextAttributes &attributes)
    {
        // Adds to the last piece while the attributes are equal; any change starts a new piece.
        if (m_paragraph.empty() || !(m_paragraph.back().attributes == attributes))
            m_paragraph.push_back({QString(), attributes});
        m_paragraph.back().text += character;
    }

    // Paragraph properties in force at the paragraph's end apply to all of it.
    void finishParagraph()
    {
        // Empty when nothing has been read since the last break, so a trailing \par adds nothing
        // further.
        for (Piece &piece : m_paragraph) {
            piece.attributes.paragraphStyle = m_paragraphStyle;
            m_result.append(piece.text, piece.attributes);
        }
        m_paragraph.clear();
    }

    // Limits on a control word's letters, on the digits kept and on the parameter's magnitude.
    static constexpr int kMaxWordLength = 32;
    static constexpr int kMaxDigits = 10;
    static constexpr qint64 kMaxParameter = 1 << 30;

    // Borrowed: the input must outlive the reader.
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    std::vector<GroupState> m_stack;
    struct Piece {
        QString text;
        TextAttributes attributes;
    };
    AttributedString m_result;
    std::vector<Piece> m_paragraph; // the open paragraph, in runs
    ParagraphStyle m_paragraphStyle;
    int m_skip = 0; // fallback characters still to skip after \uN
    // Set by '\*' and cleared by the next control word or symbol.
    bool m_ignorable = false;
    // Shared by the font table, field instruction and attachment subgroups; each clears it when it
    // starts.
    QString m_buffer;
    // Font number to name, filled from the font table.
    QHash<int, QString> m_fonts;
    int m_fontNumber = 0;
    // Indexed by \cf; entry 0 is the table's leading empty entry when the input has one.
    QList<QColor> m_colours;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colourSet = false;
    // One link per field, indexed by GroupState::field.
    QStringList m_fields;
    QString m_pendingName;
    QByteArray m_pendingData;
    std::shared_ptr<const FileWrapper> m_pendingAttachment;
};

} // namespace

namespace RtfCodec {

QByteArray write(const AttributedString &text)
{
    // A fresh writer per call, since it collects fonts and colours as it goes.
    return RtfWriter(text).write();
}

bool read(const QByteArray &rtf, AttributedString *text, Error *error)
{
    // A fresh reader per call; text is set only when reading succeeds.
    return RtfReader(rtf).read(text, error);
}

} // namespace RtfCodec
