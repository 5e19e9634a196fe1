// A check of XML property-list bytes before libplist parses them: libplist 2.2 parses XML without a
// depth bound but frees its trees recursively (a deep file overflows the stack), aborts on a
// dictionary key holding a NUL character, and reads malformed integers, reals, dates and data, and
// dates beyond its 32-bit range, as some other value. Stateless; safe to use from any thread.
#pragma once

#include <QByteArray>
#include <QString>

class XmlPropertyListCheck
{
public:
    // True when the bytes are safe to hand to libplist; otherwise false and *problem says why. Markup
    // inside comments counts too, which only ever refuses odd files, never lets a bad one through.
    static bool check(const QByteArray &data, int maxDepth, QString *problem);
};
