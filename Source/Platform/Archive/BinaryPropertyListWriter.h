// Writes a QVariant tree (the kinds PropertyList.h lists) as a binary property list ("bplist00") in time
// linear in its size. libplist's own writer looks up every value it has written in a table of fixed
// size whose hash puts all small integers and keyed-archive UIDs into one bucket, so a keyed archive of
// a few hundred thousand objects took minutes. This writer gives the same bytes: values in the order of
// a depth-first walk (a dictionary's keys and values in turn), every equal scalar but data written once
// (keys apart from string values), the narrowest integer (1, 2, 4 or 8 bytes), a real as 4 bytes when a
// float holds it exactly, and offsets and references as wide as the file needs (1, 2, 3, 4 or 8 bytes).
// Stateless; safe to use from any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

class BinaryPropertyListWriter
{
public:
    // The bytes of `value`; empty bytes and *message when it holds a value no property list can (see
    // PropertyList::toData), or nests deeper than `maxDepth`.
    static QByteArray write(const QVariant &value, int maxDepth, QString *message);
};
