#include "Platform/Archive/BinaryPropertyListWriter.h"

#include "Platform/Archive/PropertyList.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since 1970.
constexpr qint64 kReferenceDateMSecs = 978307200000LL;

constexpr char kMarkerInteger = 0x10;
constexpr char kMarkerReal = 0x20;
constexpr char kMarkerDate = 0x33;
constexpr char kMarkerData = 0x40;
constexpr char kMarkerAscii = 0x50;
constexpr char kMarkerUtf16 = 0x60;
constexpr char kMarkerUid = char(0x80);
constexpr char kMarkerArray = char(0xA0);
constexpr char kMarkerDictionary = char(0xD0);

// Bytes needed for an offset or a reference: 1, 2, 3, 4 or 8.
int widthOf(quint64 value)
{
    if (value <= 0xFFu)
        return 1;
    if (value <= 0xFFFFu)
        return 2;
    if (value <= 0xFFFFFFu)
        return 3;
    if (value <= 0xFFFFFFFFu)
        return 4;
    return 8;
}

// Integers and UIDs have no 3-byte form.
int numberWidthOf(quint64 value)
{
    const int width = widthOf(value);
    return width == 3 ? 4 : width;
}

void appendBigEndian(QByteArray &out, quint64 value, int width)
{
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

int log2OfWidth(int width)
{
    return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

void appendInteger(QByteArray &out, quint64 value)
{
    const int width = numberWidthOf(value);
    out.append(char(kMarkerInteger | log2OfWidth(width)));
    appendBigEndian(out, value, width);
}

// A marker with its count: in the low nibble, or 0xF and an integer after it.
void appendHeader(QByteArray &out, char marker, quint64 count)
{
    if (count < 15) {
        out.append(char(marker | char(count)));
        return;
    }
    out.append(char(marker | 0x0F));
    appendInteger(out, count);
}

class Writer
{
public:
    // Which equal scalars share one object.
    enum class Identity { Value, Key, Own };

    explicit Writer(int maxDepth) : m_maxDepth(maxDepth) { }

    // The index of the value's object, made (with those of its children) when new; -1 on failure.
    qint64 add(const QVariant &value, int depth)
    {
        if (depth > m_maxDepth)
            return fail(QStringLiteral("The value is nested too deeply to be stored."));
        const int type = value.metaType().id();
        switch (type) {
        case QMetaType::QString:
            return addString(value.toString(), Identity::Value);
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            QByteArray encoded;
            appendHeader(encoded, kMarkerData, quint64(bytes.size()));
            encoded.append(bytes);
            return addScalar(encoded, Identity::Own);
        }
        case QMetaType::Bool:
            return addScalar(QByteArray(1, value.toBool() ? char(0x09) : char(0x08)), Identity::Value);
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            return addUnsigned(quint64(value.toLongLong()));
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar: {
            const quint64 unsignedValue = value.toULongLong();
            if (unsignedValue > quint64(std::numeric_limits<qint64>::max()))
                return fail(QStringLiteral("The number %1 is too large to be stored.").arg(unsignedValue));
            return addUnsigned(unsignedValue);
        }
        case QMetaType::Double:
        case QMetaType::Float:
            return addReal(value.toDouble());
        case QMetaType::QDateTime:
            return addDate(value.toDateTime());
        case QMetaType::QVariantList:
            return addList(value.toList(), depth);
        case QMetaType::QStringList: {
            QVariantList list;
            for (const QString &string : value.toStringList())
                list.append(string);
            return addList(list, depth);
        }
        case QMetaType::QVariantMap:
            return addMap(value.toMap(), depth);
        case QMetaType::QVariantHash: {
            const QVariantHash hash = value.toHash();
            QVariantMap map;
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                map.insert(it.key(), it.value());
            return addMap(map, depth);
        }
        default:
            break;
        }
        if (value.metaType() == QMetaType::fromType<PropertyList::Uid>()) {
            // As the format has it, a UID's marker counts its bytes less one.
            const quint64 uid = value.value<PropertyList::Uid>().value;
            const int width = numberWidthOf(uid);
            QByteArray encoded(1, char(kMarkerUid | char(width - 1)));
            appendBigEndian(encoded, uid, width);
            return addScalar(encoded, Identity::Value);
        }
        return fail(value.isValid() ? QStringLiteral("A value of type %1 cannot be stored in a property list.")
                                          .arg(QString::fromLatin1(value.metaType().name()))
                                    : QStringLiteral("An empty value cannot be stored in a property list."));
    }

    QByteArray finish()
    {
        const quint64 count = quint64(m_objects.size());
        const int refWidth = widthOf(count);
        QByteArray out("bplist00");
        std::vector<quint64> offsets;
        offsets.reserve(m_objects.size());
        for (const Object &object : m_objects) {
            offsets.push_back(quint64(out.size()));
            if (!object.collection) {
                out.append(m_scalars.constData() + object.start, object.length);
                continue;
            }
            // A dictionary's references are its keys' and then its values'.
            appendHeader(out, object.marker, quint64(object.marker == kMarkerDictionary ? object.length / 2 : object.length));
            for (qsizetype i = 0; i < object.length; ++i)
                appendBigEndian(out, m_refs[std::size_t(object.start + i)], refWidth);
        }
        const quint64 tableOffset = quint64(out.size());
        const int offsetWidth = widthOf(tableOffset);
        for (const quint64 offset : offsets)
            appendBigEndian(out, offset, offsetWidth);
        out.append(QByteArray(6, '\0'));
        out.append(char(offsetWidth));
        out.append(char(refWidth));
        appendBigEndian(out, count, 8);
        appendBigEndian(out, 0, 8); // the root is the first object
        appendBigEndian(out, tableOffset, 8);
        return out;
    }

    QString message;

private:
    // A scalar's encoded bytes in m_scalars, or a collection's references in m_refs.
    struct Object
    {
        bool collection = false;
        char marker = 0;
        qsizetype start = 0;
        qsizetype length = 0;
    };

    qint64 fail(const QString &text)
    {
        if (message.isEmpty())
            message = text;
        return -1;
    }

    // Equal scalars are one object, but a dictionary key is never the same object as an equal string
    // value, and data is written for each occurrence.
    qint64 addScalar(const QByteArray &encoded, Identity identity)
    {
        if (identity == Identity::Own)
            return appendScalar(encoded);
        // Numbers, dates and booleans (at most 9 bytes) are looked up by value: a keyed archive holds a
        // UID for nearly every entry, and a text key for each would cost more than the archive itself.
        if (identity == Identity::Value && encoded.size() <= 9) {
            std::pair<quint64, quint64> key { 0, quint64(encoded.size()) << 8 };
            for (qsizetype i = 0; i < std::min<qsizetype>(encoded.size(), 8); ++i)
                key.first |= quint64(uchar(encoded.at(i))) << (8 * i);
            if (encoded.size() == 9)
                key.second |= uchar(encoded.at(8));
            const auto found = m_numberIndexes.constFind(key);
            if (found != m_numberIndexes.cend())
                return found.value();
            const qint64 index = appendScalar(encoded);
            m_numberIndexes.insert(key, index);
            return index;
        }
        QByteArray shared;
        shared.reserve(encoded.size() + 1);
        shared.append(identity == Identity::Key ? 'k' : 'v');
        shared.append(encoded);
        const auto found = m_scalarIndexes.constFind(shared);
        if (found != m_scalarIndexes.cend())
            return found.value();
        const qint64 index = appendScalar(encoded);
        m_scalarIndexes.insert(shared, index);
        return index;
    }

    qint64 appendScalar(const QByteArray &encoded)
    {
        const qint64 index = qint64(m_objects.size());
        m_objects.push_back({ false, 0, m_scalars.size(), encoded.size() });
        m_scalars.append(encoded);
        return index;
    }

    qint64 addUnsigned(quint64 value)
    {
        QByteArray encoded;
        appendInteger(encoded, value);
        return addScalar(encoded, Identity::Value);
    }

    qint64 addReal(double value)
    {
        QByteArray encoded;
        const float narrow = float(value);
        if (double(narrow) == value) {
            quint32 bits = 0;
            std::memcpy(&bits, &narrow, sizeof bits);
            encoded.append(char(kMarkerReal | 2));
            appendBigEndian(encoded, bits, 4);
        } else {
            quint64 bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            encoded.append(char(kMarkerReal | 3));
            appendBigEndian(encoded, bits, 8);
        }
        return addScalar(encoded, Identity::Value);
    }

    qint64 addDate(const QDateTime &date)
    {
        if (!date.isValid())
            return fail(QStringLiteral("An invalid date cannot be stored in a property list."));
        const qint64 msecs = date.toMSecsSinceEpoch() - kReferenceDateMSecs;
        const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
        const qint64 usecs = (msecs - seconds * 1000) * 1000;
        // Readers hold dates as 32-bit seconds: about 1933 to 2069.
        if (seconds < std::numeric_limits<qint32>::min() || seconds > std::numeric_limits<qint32>::max())
            return fail(QStringLiteral("The date %1 is outside the range a property list can store.")
                            .arg(date.toString(Qt::ISODate)));
        const double value = double(seconds) + double(usecs) / 1000000;
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        QByteArray encoded(1, kMarkerDate);
        appendBigEndian(encoded, bits, 8);
        return addScalar(encoded, Identity::Value);
    }

    qint64 addString(const QString &string, Identity identity)
    {
        // Readers keep texts NUL-terminated: one with an embedded NUL would come back cut short.
        if (string.contains(QChar(0)))
            return fail(QStringLiteral("A text holding a NUL character cannot be stored in a property list."));
        const QByteArray utf8 = string.toUtf8();
        QByteArray encoded;
        const bool ascii = std::all_of(utf8.cbegin(), utf8.cend(), [](char c) { return uchar(c) < 0x80; });
        if (ascii) {
            appendHeader(encoded, kMarkerAscii, quint64(utf8.size()));
            encoded.append(utf8);
        } else {
            // Through UTF-8, so a lone surrogate is written as the replacement it became there.
            const QString normalised = QString::fromUtf8(utf8);
            appendHeader(encoded, kMarkerUtf16, quint64(normalised.size()));
            for (const QChar unit : normalised)
                appendBigEndian(encoded, unit.unicode(), 2);
        }
        return addScalar(encoded, identity);
    }

    // The collection's object comes before its children's, as a depth-first walk meets them.
    qint64 addCollection(char marker, qsizetype count, const std::function<bool(std::vector<quint64> &)> &children)
    {
        const qint64 index = qint64(m_objects.size());
        m_objects.push_back({ true, marker, 0, 0 });
        std::vector<quint64> refs;
        refs.reserve(std::size_t(count));
        if (!children(refs))
            return -1;
        m_objects[std::size_t(index)].start = qsizetype(m_refs.size());
        m_objects[std::size_t(index)].length = qsizetype(refs.size());
        m_refs.insert(m_refs.end(), refs.cbegin(), refs.cend());
        return index;
    }

    qint64 addList(const QVariantList &list, int depth)
    {
        return addCollection(kMarkerArray, list.size(), [&](std::vector<quint64> &refs) {
            for (const QVariant &element : list) {
                const qint64 child = add(element, depth + 1);
                if (child < 0)
                    return false;
                refs.push_back(quint64(child));
            }
            return true;
        });
    }

    // Written as the keys' references, then the values'; walked key, value, key, value.
    qint64 addMap(const QVariantMap &map, int depth)
    {
        return addCollection(kMarkerDictionary, map.size() * 2, [&](std::vector<quint64> &refs) {
            std::vector<quint64> values;
            values.reserve(std::size_t(map.size()));
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                const qint64 key = addString(it.key(), Identity::Key);
                const qint64 value = key < 0 ? -1 : add(it.value(), depth + 1);
                if (value < 0)
                    return false;
                refs.push_back(quint64(key));
                values.push_back(quint64(value));
            }
            refs.insert(refs.end(), values.cbegin(), values.cend());
            return true;
        });
    }

    int m_maxDepth;
    std::vector<Object> m_objects;
    QByteArray m_scalars;
    std::vector<quint64> m_refs;
    QHash<QByteArray, qint64> m_scalarIndexes; // texts and data, by kind and bytes
    QHash<std::pair<quint64, quint64>, qint64> m_numberIndexes; // the other scalars, by their bytes
};

} // namespace

QByteArray BinaryPropertyListWriter::write(const QVariant &value, int maxDepth, QString *message)
{
    Writer writer(maxDepth);
    if (writer.add(value, 0) < 0) {
        if (message)
            *message = writer.message;
        return {};
    }
    return writer.finish();
}
