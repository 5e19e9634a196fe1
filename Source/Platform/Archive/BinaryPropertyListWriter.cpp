#include "Platform/Archive/BinaryPropertyListWriter.h"

#include "Platform/Archive/PropertyList.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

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

// Writes `width` bytes at `out` and moves it past them.
void putBigEndian(char *&out, quint64 value, int width)
{
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        *out++ = char((value >> shift) & 0xFF);
}

int log2OfWidth(int width)
{
    return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

void putInteger(char *&out, quint64 value)
{
    const int width = numberWidthOf(value);
    *out++ = char(kMarkerInteger | log2OfWidth(width));
    putBigEndian(out, value, width);
}

// A marker with its count: in the low nibble, or 0xF and an integer after it.
void putHeader(char *&out, char marker, quint64 count)
{
    if (count < 15) {
        *out++ = char(marker | char(count));
        return;
    }
    *out++ = char(marker | 0x0F);
    putInteger(out, count);
}

// The bytes putHeader writes.
qsizetype headerSize(quint64 count)
{
    return count < 15 ? 1 : 2 + numberWidthOf(count);
}

// A scalar other than text and data: at most 9 bytes, encoded in place.
struct SmallScalar
{
    char bytes[9];
    int size = 0;
};

class BinaryWriter
{
public:
    // Which equal texts share one object: a dictionary key is never the same object as an equal value.
    enum class Identity { Value, Key };

    explicit BinaryWriter(int maxDepth)
        : m_maxDepth(maxDepth)
    { }

    // The index of the value's object, made (with those of its children) when new; -1 on failure.
    qint64 add(const QVariant &value, int depth)
    {
        if (depth > m_maxDepth)
            return fail(QStringLiteral("The value is nested too deeply to be stored."));
        const int type = value.metaType().id();
        switch (type) {
        case QMetaType::QString:
            return addString(value.toString(), Identity::Value);
        case QMetaType::QByteArray:
            return addData(value.toByteArray());
        case QMetaType::Bool: {
            SmallScalar scalar;
            scalar.bytes[scalar.size++] = value.toBool() ? char(0x09) : char(0x08);
            return addSmall(scalar);
        }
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
            SmallScalar scalar;
            char *out = scalar.bytes;
            *out++ = char(kMarkerUid | char(width - 1));
            putBigEndian(out, uid, width);
            scalar.size = int(out - scalar.bytes);
            return addSmall(scalar);
        }
        return fail(value.isValid() ? QStringLiteral("A value of type %1 cannot be stored in a property list.")
                                          .arg(QString::fromLatin1(value.metaType().name()))
                                    : QStringLiteral("An empty value cannot be stored in a property list."));
    }

    // The file: sized first, then written in one buffer.
    QByteArray finish()
    {
        const quint64 count = quint64(m_objects.size());
        const int refWidth = widthOf(count);
        std::vector<quint64> offsets;
        offsets.reserve(m_objects.size());
        quint64 position = 8;
        for (const Object &object : m_objects) {
            offsets.push_back(position);
            position += object.collection
                ? quint64(headerSize(collectionCount(object)) + object.length * refWidth)
                : quint64(object.length);
        }
        const quint64 tableOffset = position;
        const int offsetWidth = widthOf(tableOffset);
        QByteArray result(qsizetype(tableOffset + count * quint64(offsetWidth) + 32), Qt::Uninitialized);
        char *out = result.data();
        std::memcpy(out, "bplist00", 8);
        out += 8;
        for (const Object &object : m_objects) {
            if (!object.collection) {
                std::memcpy(out, m_scalars.constData() + object.start, std::size_t(object.length));
                out += object.length;
                continue;
            }
            putHeader(out, object.marker, collectionCount(object));
            for (qsizetype i = 0; i < object.length; ++i)
                putBigEndian(out, m_refs[std::size_t(object.start + i)], refWidth);
        }
        for (const quint64 offset : offsets)
            putBigEndian(out, offset, offsetWidth);
        std::memset(out, 0, 6);
        out += 6;
        *out++ = char(offsetWidth);
        *out++ = char(refWidth);
        putBigEndian(out, count, 8);
        putBigEndian(out, 0, 8); // the root is the first object
        putBigEndian(out, tableOffset, 8);
        return result;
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

    // A dictionary's references are its keys' and then its values'.
    static quint64 collectionCount(const Object &object)
    {
        return quint64(object.marker == kMarkerDictionary ? object.length / 2 : object.length);
    }

    qint64 fail(const QString &text)
    {
        if (message.isEmpty())
            message = text;
        return -1;
    }

    // Readers keep texts NUL-terminated: one with an embedded NUL would come back cut short.
    qint64 failOnNul() { return fail(QStringLiteral("A text holding a NUL character cannot be stored in a property list.")); }

    qint64 appendScalar(const char *bytes, qsizetype length)
    {
        const qint64 index = qint64(m_objects.size());
        m_objects.push_back({ false, 0, m_scalars.size(), length });
        m_scalars.append(bytes, length);
        return index;
    }

    // Numbers, dates, booleans and UIDs are looked up by value: a keyed archive holds a UID for nearly
    // every entry, and a text key for each would cost more than the archive itself.
    qint64 addSmall(const SmallScalar &scalar)
    {
        std::pair<quint64, quint64> key { 0, quint64(scalar.size) << 8 };
        for (int i = 0; i < std::min(scalar.size, 8); ++i)
            key.first |= quint64(uchar(scalar.bytes[i])) << (8 * i);
        if (scalar.size == 9)
            key.second |= uchar(scalar.bytes[8]);
        const auto found = m_numberIndexes.constFind(key);
        if (found != m_numberIndexes.cend())
            return found.value();
        const qint64 index = appendScalar(scalar.bytes, scalar.size);
        m_numberIndexes.insert(key, index);
        return index;
    }

    // Data is written for each occurrence.
    qint64 addData(const QByteArray &bytes)
    {
        char header[10];
        char *out = header;
        putHeader(out, kMarkerData, quint64(bytes.size()));
        const qint64 index = appendScalar(header, out - header);
        m_scalars.append(bytes);
        m_objects.back().length += bytes.size();
        return index;
    }

    qint64 addUnsigned(quint64 value)
    {
        SmallScalar scalar;
        char *out = scalar.bytes;
        putInteger(out, value);
        scalar.size = int(out - scalar.bytes);
        return addSmall(scalar);
    }

    qint64 addReal(double value)
    {
        SmallScalar scalar;
        char *out = scalar.bytes;
        const float narrow = float(value);
        if (double(narrow) == value) {
            quint32 bits = 0;
            std::memcpy(&bits, &narrow, sizeof bits);
            *out++ = char(kMarkerReal | 2);
            putBigEndian(out, bits, 4);
        } else {
            quint64 bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            *out++ = char(kMarkerReal | 3);
            putBigEndian(out, bits, 8);
        }
        scalar.size = int(out - scalar.bytes);
        return addSmall(scalar);
    }

    qint64 addDate(const QDateTime &date)
    {
        if (!date.isValid())
            return fail(QStringLiteral("An invalid date cannot be stored in a property list."));
        const qint64 msecs = date.toMSecsSinceEpoch() - PropertyList::kReferenceDateMSecs;
        const qint64 seconds = msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
        const qint64 usecs = (msecs - seconds * 1000) * 1000;
        // Readers hold dates as 32-bit seconds: about 1933 to 2069.
        if (seconds < std::numeric_limits<qint32>::min() || seconds > std::numeric_limits<qint32>::max())
            return fail(QStringLiteral("The date %1 is outside the range a property list can store.")
                            .arg(date.toString(Qt::ISODate)));
        const double value = double(seconds) + double(usecs) / 1000000;
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        SmallScalar scalar;
        char *out = scalar.bytes;
        *out++ = kMarkerDate;
        putBigEndian(out, bits, 8);
        scalar.size = int(out - scalar.bytes);
        return addSmall(scalar);
    }

    qint64 addString(const QString &string, Identity identity)
    {
        // Most texts are ASCII: their bytes are written straight from the text's units.
        QByteArray encoded;
        const qsizetype length = string.size();
        encoded.resize(headerSize(quint64(length)) + length);
        char *out = encoded.data();
        putHeader(out, kMarkerAscii, quint64(length));
        bool ascii = true;
        for (const QChar unit : string) {
            const char16_t code = unit.unicode();
            if (code == 0)
                return failOnNul();
            if (code >= 0x80) {
                ascii = false;
                break;
            }
            *out++ = char(code);
        }
        if (!ascii) {
            if (string.contains(QChar(0)))
                return failOnNul();
            // Through UTF-8, so a lone surrogate is written as the replacement it became there.
            const QString normalised = QString::fromUtf8(string.toUtf8());
            encoded.resize(headerSize(quint64(normalised.size())) + normalised.size() * 2);
            out = encoded.data();
            putHeader(out, kMarkerUtf16, quint64(normalised.size()));
            for (const QChar unit : normalised)
                putBigEndian(out, unit.unicode(), 2);
        }
        QHash<QByteArray, qint64> &indexes = identity == Identity::Key ? m_keyIndexes : m_textIndexes;
        const auto found = indexes.constFind(encoded);
        if (found != indexes.cend())
            return found.value();
        const qint64 index = appendScalar(encoded.constData(), encoded.size());
        indexes.insert(encoded, index);
        return index;
    }

    // The collection's object comes before its children's, as a depth-first walk meets them. The
    // children's references gather on m_pending above those of the collections being walked.
    qint64 beginCollection(char marker)
    {
        const qint64 index = qint64(m_objects.size());
        m_objects.push_back({ true, marker, 0, 0 });
        return index;
    }

    void endCollection(qint64 index, std::size_t first, bool keyValuePairs)
    {
        Object &object = m_objects[std::size_t(index)];
        object.start = qsizetype(m_refs.size());
        object.length = qsizetype(m_pending.size() - first);
        if (keyValuePairs) {
            // Gathered key, value, key, value; written as the keys' references, then the values'.
            for (std::size_t i = first; i < m_pending.size(); i += 2)
                m_refs.push_back(m_pending[i]);
            for (std::size_t i = first + 1; i < m_pending.size(); i += 2)
                m_refs.push_back(m_pending[i]);
        } else {
            m_refs.insert(m_refs.end(), m_pending.cbegin() + std::ptrdiff_t(first), m_pending.cend());
        }
        m_pending.resize(first);
    }

    qint64 addList(const QVariantList &list, int depth)
    {
        const qint64 index = beginCollection(kMarkerArray);
        const std::size_t first = m_pending.size();
        for (const QVariant &element : list) {
            const qint64 child = add(element, depth + 1);
            if (child < 0)
                return -1;
            m_pending.push_back(quint64(child));
        }
        endCollection(index, first, false);
        return index;
    }

    // Walked key, value, key, value.
    qint64 addMap(const QVariantMap &map, int depth)
    {
        const qint64 index = beginCollection(kMarkerDictionary);
        const std::size_t first = m_pending.size();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const qint64 key = addString(it.key(), Identity::Key);
            const qint64 value = key < 0 ? -1 : add(it.value(), depth + 1);
            if (value < 0)
                return -1;
            m_pending.push_back(quint64(key));
            m_pending.push_back(quint64(value));
        }
        endCollection(index, first, true);
        return index;
    }

    int m_maxDepth;
    std::vector<Object> m_objects;
    QByteArray m_scalars;
    std::vector<quint64> m_refs;
    std::vector<quint64> m_pending; // references of the collections being walked
    QHash<QByteArray, qint64> m_textIndexes; // text values, by their bytes
    QHash<QByteArray, qint64> m_keyIndexes; // dictionary keys, by their bytes
    QHash<std::pair<quint64, quint64>, qint64> m_numberIndexes; // the other scalars but data, by their bytes
};

} // namespace

QByteArray BinaryPropertyListWriter::write(const QVariant &value, int maxDepth, QString *message)
{
    BinaryWriter writer(maxDepth);
    if (writer.add(value, 0) < 0) {
        if (message)
            *message = writer.message;
        return {};
    }
    return writer.finish();
}
