/*
 * Formats points, sizes and rectangles as brace-wrapped number pairs and parses them back. The
 * from functions join shortest-form numbers through number and pair. Each FromString function runs
 * one GeometryReader through the tokens its shape needs and stops at the first mismatch. It then
 * requires atEnd so trailing text fails, and finish turns the outcome into the value, or a zero
 * value, with *ok set.
 */
#include "Platform/Archive/GeometryStrings.h"

#include <QLocale>

#include <cmath>

namespace {

QString number(qreal value)
{
    // Uses the fewest digits that read back to the same double, so 0.1 is written as "0.1" and not
    // with seventeen digits.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString pair(qreal a, qreal b)
{
    return QLatin1Char('{') + number(a) + QLatin1String(", ") + number(b) + QLatin1Char('}');
}

// A small recursive-descent reader over the text.
class GeometryReader
{
public:
    explicit GeometryReader(QStringView text)
        : m_text(text)
    { }

    bool expect(QChar c)
    {
        skipSpaces();
        if (m_position >= m_text.size() || m_text[m_position] != c)
            return false;
        ++m_position;
        return true;
    }

    bool number(qreal *value)
    {
        skipSpaces();
        const qsizetype start = m_position;
        while (m_position < m_text.size()) {
            const QChar c = m_text[m_position];
            if (!(c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.')
                  || c == QLatin1Char('e') || c == QLatin1Char('E')))
                break;
            ++m_position;
        }
        bool ok = false;
        *value = m_text.mid(start, m_position - start).toDouble(&ok);
        return ok && std::isfinite(*value);
    }

    bool pair(qreal *a, qreal *b)
    {
        return expect(QLatin1Char('{')) && number(a) && expect(QLatin1Char(',')) && number(b)
            && expect(QLatin1Char('}'));
    }

    // Trailing spaces are allowed; any other character left over makes the caller fail.
    bool atEnd()
    {
        skipSpaces();
        return m_position == m_text.size();
    }

private:
    void skipSpaces()
    {
        while (m_position < m_text.size() && m_text[m_position].isSpace())
            ++m_position;
    }

    QStringView m_text;
    qsizetype m_position = 0;
};

// On failure the numbers already read are dropped and T's zero value is returned, so a half-read
// "{1, x}" gives QPointF() and not (1, 0).
template<class T> T finish(bool good, T value, bool *ok)
{
    if (ok)
        *ok = good;
    return good ? value : T();
}

} // namespace

namespace GeometryStrings {

QString fromPoint(const QPointF &point)
{
    return pair(point.x(), point.y());
}

QString fromSize(const QSizeF &size)
{
    return pair(size.width(), size.height());
}

QString fromRect(const QRectF &rect)
{
    return QLatin1Char('{') + pair(rect.x(), rect.y()) + QLatin1String(", ") + pair(rect.width(), rect.height())
        + QLatin1Char('}');
}

QPointF pointFromString(QStringView text, bool *ok)
{
    GeometryReader reader(text);
    qreal x = 0, y = 0;
    const bool good = reader.pair(&x, &y) && reader.atEnd();
    return finish(good, QPointF(x, y), ok);
}

QSizeF sizeFromString(QStringView text, bool *ok)
{
    GeometryReader reader(text);
    qreal width = 0, height = 0;
    const bool good = reader.pair(&width, &height) && reader.atEnd();
    return finish(good, QSizeF(width, height), ok);
}

QRectF rectFromString(QStringView text, bool *ok)
{
    GeometryReader reader(text);
    qreal x = 0, y = 0, width = 0, height = 0;
    // The outer braces wrap two pairs: "{{1, 2}, {3, 4}}" gives x 1, y 2, width 3 and height 4.
    const bool good = reader.expect(QLatin1Char('{')) && reader.pair(&x, &y) && reader.expect(QLatin1Char(','))
        && reader.pair(&width, &height) && reader.expect(QLatin1Char('}')) && reader.atEnd();
    return finish(good, QRectF(x, y, width, height), ok);
}

} // namespace GeometryStrings
