// A structural check of binary property-list bytes before libplist parses them: every offset and length
// inside the file, no object that contains itself, dictionary keys that are strings, no text holding a NUL
// character (it could not be written again), and a bound on the nesting depth and on the number of values
// once shared objects are expanded (libplist copies a shared object for every reference to it). Values
// libplist would read as another value are refused too: integers beyond the signed 64-bit range and dates
// beyond its 32-bit seconds. Stateless; safe to use from any thread.
#pragma once

#include <QByteArray>
#include <QString>

class BinaryPropertyListCheck
{
public:
    // True when the bytes are safe to hand to libplist; otherwise false and *problem says why.
    static bool check(const QByteArray &data, qint64 maxExpandedNodes, int maxDepth, QString *problem);
};
