#include "Platform/Archive/XmlPropertyListCheck.h"

#include <QDateTime>
#include <QTimeZone>

#include <charconv>
#include <cstring>
#include <limits>

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr qint64 kReferenceDateSeconds = 978307200;

bool fail(QString *problem, const char *text)
{
    if (problem)
        *problem = QString::fromLatin1(text);
    return false;
}

// True when an element named `name` opens at `at` ("array" in "<array>", "<array/>", "<array >").
bool elementAt(const QByteArray &data, qsizetype at, const char *name)
{
    const qsizetype length = qsizetype(strlen(name));
    if (data.size() - at < length || memcmp(data.constData() + at, name, size_t(length)) != 0)
        return false;
    const char next = at + length < data.size() ? data.at(at + length) : '>';
    return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' || next == '\r';
}

// True for a character reference to U+0000 at `at` ("&#0;", "&#x00;").
bool nulReferenceAt(const QByteArray &data, qsizetype at)
{
    qsizetype i = at + 2;
    const bool hex = i < data.size() && (data.at(i) == 'x' || data.at(i) == 'X');
    if (hex)
        ++i;
    const qsizetype digits = i;
    while (i < data.size() && data.at(i) == '0')
        ++i;
    return i > digits && i < data.size() && data.at(i) == ';';
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Decimal digits with an optional sign, or "0x" and hexadecimal digits, within the signed 64-bit range.
bool isInteger(const QByteArray &text)
{
    const char *begin = text.constData();
    const char *end = begin + text.size();
    const bool negative = begin != end && *begin == '-';
    if (begin != end && (*begin == '-' || *begin == '+'))
        ++begin;
    int base = 10;
    if (!negative && end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        begin += 2;
        base = 16;
    }
    if (begin == end || *begin == '-' || *begin == '+')
        return false;
    quint64 magnitude = 0;
    const auto [stop, error] = std::from_chars(begin, end, magnitude, base);
    if (error != std::errc() || stop != end)
        return false;
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    return magnitude <= limit;
}

// A finite number, or one of the words property lists use for the others.
bool isReal(const QByteArray &text)
{
    static const char *const kWords[] = {"nan", "inf", "+inf", "-inf", "infinity", "+infinity", "-infinity"};
    for (const char *word : kWords) {
        if (text.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    const char *begin = text.constData();
    const char *end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Out of range still reads as a defined value (infinity, zero or a subnormal number).
    return (error == std::errc() || error == std::errc::result_out_of_range) && stop == end && begin != end;
}

// "2001-01-01T00:00:00Z", within the 32-bit seconds around 2001 that libplist holds.
bool isDate(const QByteArray &text)
{
    static const char kPattern[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != qsizetype(sizeof kPattern - 1))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool digit = text.at(i) >= '0' && text.at(i) <= '9';
        if (kPattern[i] == 'd' ? !digit : text.at(i) != kPattern[i])
            return false;
    }
    const QDateTime date = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    if (!date.isValid())
        return false;
    const qint64 seconds = date.toSecsSinceEpoch() - kReferenceDateSeconds;
    return seconds >= std::numeric_limits<qint32>::min() && seconds <= std::numeric_limits<qint32>::max();
}

// Base64 in groups of four, white space allowed between characters, "=" only as padding at the end.
bool isBase64(const QByteArray &text)
{
    qsizetype count = 0;
    qsizetype padding = 0;
    for (const char c : text) {
        if (isAsciiSpace(c))
            continue;
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '/';
        if (c == '=')
            ++padding;
        else if (!letter || padding > 0)
            return false;
        ++count;
    }
    return count % 4 == 0 && padding <= 2;
}

// libplist reads malformed numbers, dates and data as some other value (0, 1970, empty data, a date
// of 1932, a negative number) instead of refusing them; their text is checked here.
struct ValueElement
{
    const char *name;
    bool (*isValid)(const QByteArray &);
    const char *problem;
};

const ValueElement kValueElements[] = {
    {"integer", isInteger, "an integer is not a whole number within the 64-bit range"},
    {"real", isReal, "a real number is not written as a number"},
    {"date", isDate, "a date is not of the form 2001-01-01T00:00:00Z or lies outside the range that can be read "
                     "(about 1933 to 2069)"},
    {"data", isBase64, "a data value is not base64"},
};

} // namespace

bool XmlPropertyListCheck::check(const QByteArray &data, int maxDepth, QString *problem)
{
    if (data.contains('\0'))
        return fail(problem, "the XML holds a NUL byte");
    int depth = 0;
    for (qsizetype i = 0; i + 1 < data.size(); ++i) {
        const char c = data.at(i);
        if (c == '&' && data.at(i + 1) == '#' && nulReferenceAt(data, i))
            return fail(problem, "the XML refers to a NUL character");
        if (c != '<')
            continue;
        if (data.at(i + 1) == '/') {
            if (elementAt(data, i + 2, "array") || elementAt(data, i + 2, "dict"))
                --depth;
            continue;
        }
        const ValueElement *valueElement = nullptr;
        for (const ValueElement &candidate : kValueElements) {
            if (elementAt(data, i + 1, candidate.name))
                valueElement = &candidate;
        }
        if (valueElement) {
            const qsizetype end = data.indexOf('>', i);
            if (end < 0)
                break;
            // The text up to the next markup; an empty element (<integer/>) has none.
            QByteArray text;
            if (data.at(end - 1) != '/') {
                const qsizetype close = data.indexOf('<', end + 1);
                text = data.mid(end + 1, (close < 0 ? data.size() : close) - end - 1).trimmed();
            }
            if (!valueElement->isValid(text))
                return fail(problem, valueElement->problem);
            continue;
        }
        if (!elementAt(data, i + 1, "array") && !elementAt(data, i + 1, "dict"))
            continue;
        const qsizetype end = data.indexOf('>', i);
        if (end < 0)
            break;
        if (data.at(end - 1) != '/' && ++depth > maxDepth)
            return fail(problem, "the values are nested too deeply");
    }
    return true;
}
