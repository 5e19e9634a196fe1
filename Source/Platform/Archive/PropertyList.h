// Property lists: QVariant trees read from and written to XML and binary property-list bytes through
// libplist, and files written atomically. Stateless; safe to use from any thread.
//
// Value kinds and their QVariant types:
//   string      QString
//   integer     qint64 (any integral QVariant is accepted on writing; unsigned values above INT64_MAX are not)
//   real        double (float accepted on writing)
//   boolean     bool
//   date        QDateTime, stored as seconds since 2001-01-01 00:00:00 UTC (XML keeps whole seconds,
//               binary milliseconds), read back in UTC; libplist holds about 1933 to 2069
//   data        QByteArray
//   array       QVariantList (QStringList accepted on writing)
//   dictionary  QVariantMap (QVariantHash accepted on writing); keys are strings
//   uid         PropertyList::Uid, the object reference of keyed archives (binary form only)
// There is no null in a property list: an invalid QVariant is what a failed read returns.
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

class PropertyList
{
public:
    enum class Format { Xml, Binary };

    // A reference to an entry of a keyed archive's "$objects".
    struct Uid
    {
        quint64 value = 0;
        bool operator==(const Uid &other) const = default;
    };

    // Limits that keep damaged or hostile input from exhausting memory or the stack.
    static constexpr qsizetype kMaxBytes = 256 * 1024 * 1024;
    static constexpr int kMaxDepth = 512;
    static constexpr qint64 kMaxNodes = 16 * 1024 * 1024;

    // The serialised bytes of `value`, or empty bytes and *error when it holds a value no property list can
    // (a null, a pointer, a date out of range, nesting deeper than kMaxDepth).
    static QByteArray toData(const QVariant &value, Format format, Error *error = nullptr);

    // The value of XML or binary property-list bytes (the format is recognised from the bytes), or an
    // invalid QVariant and *error for bytes that are not a well-formed property list. *format, when
    // given, tells which form the bytes had.
    static QVariant fromData(const QByteArray &data, Error *error = nullptr, Format *format = nullptr);

    // Writes atomically: the file is replaced only once all of it is written, so a failed write leaves
    // the old file as it was.
    [[nodiscard]] static bool writeFile(const QVariant &value, const QString &path, Format format,
                                        Error *error = nullptr);
    static QVariant readFile(const QString &path, Error *error = nullptr, Format *format = nullptr);

    // 2001-01-01 00:00:00 UTC, the time base of property lists and keyed archives, in milliseconds since 1970.
    static constexpr qint64 kReferenceDateMSecs = 978307200000LL;
    // Seconds since the time base.
    static double secondsSinceReferenceDate(const QDateTime &date);
    // Invalid for NaN, infinities and times beyond what QDateTime holds.
    static QDateTime dateFromSecondsSinceReferenceDate(double seconds);
};

Q_DECLARE_METATYPE(PropertyList::Uid)
