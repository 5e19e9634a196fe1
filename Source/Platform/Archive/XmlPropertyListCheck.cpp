#include "Platform/Archive/XmlPropertyListCheck.h"

#include <cstring>

namespace {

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
