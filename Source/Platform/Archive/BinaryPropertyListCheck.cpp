#include "Platform/Archive/BinaryPropertyListCheck.h"

#include <cstring>
#include <vector>

// Layout of a binary property list ("bplist00"):
//
//   | bytes                  | content                                                        |
//   |------------------------|----------------------------------------------------------------|
//   | 0..7                   | "bplist00"                                                     |
//   | 8..offsetTable-1       | objects, each a marker byte (high nibble kind, low nibble size) |
//   | offsetTable..          | numObjects offsets, offsetIntSize bytes each, big-endian        |
//   | last 32                | trailer: 6 unused, sort version, offsetIntSize, objectRefSize, |
//   |                        | numObjects (8), topObject (8), offsetTable (8), big-endian      |
//
// Object kinds: 0x0 null/bool/fill, 0x1 integer of 2^n bytes, 0x2 real of 2^n bytes, 0x33 date,
// 0x4 data, 0x5 ASCII string, 0x6 UTF-16 string, 0x8 UID of n+1 bytes, 0xA array, 0xC set,
// 0xD dictionary (count key references, then count value references). A size nibble of 0xF means the
// count follows as an integer object.

namespace {

constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;

class Checker
{
public:
    Checker(const QByteArray &data, qint64 maxNodes, int maxDepth)
        : m_bytes(reinterpret_cast<const unsigned char *>(data.constData()))
        , m_size(quint64(data.size()))
        , m_maxNodes(maxNodes)
        , m_maxDepth(maxDepth)
    { }

    bool run()
    {
        if (m_size < quint64(kHeaderSize + kTrailerSize) || memcmp(m_bytes, "bplist00", 8) != 0)
            return fail("the header or trailer is missing");
        const unsigned char *trailer = m_bytes + m_size - kTrailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        const quint64 count = readBigEndian(trailer + 8, 8);
        const quint64 top = readBigEndian(trailer + 16, 8);
        const quint64 tableOffset = readBigEndian(trailer + 24, 8);
        if (!validIntSize(m_offsetSize) || !validIntSize(m_refSize))
            return fail("the trailer names an invalid integer size");
        if (count == 0 || top >= count)
            return fail("the trailer names no valid top object");
        const quint64 tableEnd = m_size - kTrailerSize;
        if (tableOffset < quint64(kHeaderSize) || tableOffset > tableEnd
            || count > (tableEnd - tableOffset) / m_offsetSize)
            return fail("the offset table lies outside the file");
        m_objectsEnd = tableOffset;
        m_count = count;
        m_offsets.resize(count);
        for (quint64 i = 0; i < count; ++i) {
            m_offsets[i] = readBigEndian(m_bytes + tableOffset + i * m_offsetSize, m_offsetSize);
            if (m_offsets[i] < quint64(kHeaderSize) || m_offsets[i] >= m_objectsEnd)
                return fail("an object offset lies outside the object area");
        }
        m_state.assign(count, State::Unvisited);
        m_expanded.assign(count, 0);
        return visit(top, 0) >= 0;
    }

    QString problem;

private:
    enum class State : unsigned char { Unvisited, InProgress, Done };

    // Writers use the fewest bytes that hold the largest offset or reference: files past 64 KiB have
    // offsets of 3 bytes.
    static bool validIntSize(unsigned size) { return size >= 1 && size <= 8; }

    static quint64 readBigEndian(const unsigned char *p, unsigned size)
    {
        quint64 value = 0;
        for (unsigned i = 0; i < size; ++i)
            value = (value << 8) | p[i];
        return value;
    }

    // libplist keeps only the low 64 bits of a 16-byte integer and hands them out as signed: anything
    // beyond the signed 64-bit range would read back as another number.
    static bool sixteenByteIntegerFits(const unsigned char *p)
    {
        const quint64 high = readBigEndian(p, 8);
        const bool lowNegative = (p[8] & 0x80) != 0;
        return (high == 0 && !lowNegative) || (high == ~quint64(0) && lowNegative);
    }

    // libplist turns a date's seconds since 2001 into a 32-bit number; beyond that it reads some other date.
    static bool dateFits(const unsigned char *p)
    {
        const quint64 bits = readBigEndian(p, 8);
        double seconds = 0;
        static_assert(sizeof seconds == sizeof bits);
        memcpy(&seconds, &bits, sizeof seconds);
        return seconds >= -2147483648.0 && seconds < 2147483648.0; // false for NaN too
    }

    bool fail(const char *text)
    {
        if (problem.isEmpty())
            problem = QString::fromLatin1(text);
        return false;
    }

    qint64 bad(const char *text)
    {
        fail(text);
        return -1;
    }

    // Bytes available from `position` to the end of the object area.
    quint64 available(quint64 position) const { return position <= m_objectsEnd ? m_objectsEnd - position : 0; }

    // Reads the count of a container, string or data object whose marker is at `position`; `*start` is
    // where its payload begins.
    bool readCount(quint64 position, quint64 *count, quint64 *start)
    {
        const unsigned info = m_bytes[position] & 0x0F;
        if (info != 0x0F) {
            *count = info;
            *start = position + 1;
            return true;
        }
        if (available(position + 1) < 1)
            return fail("an object's count is cut off");
        const unsigned char marker = m_bytes[position + 1];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3)
            return fail("an object's count is not an integer");
        const unsigned size = 1u << (marker & 0x0F);
        if (available(position + 2) < size)
            return fail("an object's count is cut off");
        *count = readBigEndian(m_bytes + position + 2, size);
        *start = position + 2 + size;
        return true;
    }

    // Whether the `count` characters of `unit` bytes each from `start` hold a NUL character.
    bool holdsNul(quint64 start, quint64 count, quint64 unit) const
    {
        for (quint64 i = 0; i < count; ++i) {
            if (m_bytes[start + i * unit] == 0 && (unit == 1 || m_bytes[start + i * unit + 1] == 0))
                return true;
        }
        return false;
    }

    // A string without NUL characters: libplist aborts on a dictionary key holding one.
    bool isKeyString(quint64 index)
    {
        const quint64 position = m_offsets[index];
        const unsigned kind = m_bytes[position] >> 4;
        if (kind != 0x5 && kind != 0x6)
            return false;
        quint64 count = 0;
        quint64 start = 0;
        const quint64 unit = kind == 0x6 ? 2 : 1;
        if (!readCount(position, &count, &start) || count > available(start) / unit)
            return false;
        return !holdsNul(start, count, unit);
    }

    // The number of values the object expands to, or -1 when the structure is unsound.
    qint64 visit(quint64 index, int depth)
    {
        if (depth > m_maxDepth)
            return bad("the objects are nested too deeply");
        if (m_state[index] == State::Done)
            return m_expanded[index];
        if (m_state[index] == State::InProgress)
            return bad("an object contains itself");
        m_state[index] = State::InProgress;

        const quint64 position = m_offsets[index];
        const unsigned char marker = m_bytes[position];
        const unsigned kind = marker >> 4;
        const unsigned info = marker & 0x0F;
        qint64 total = 1;
        switch (kind) {
        case 0x0:
            if (marker != 0x00 && marker != 0x08 && marker != 0x09 && marker != 0x0F)
                return bad("an object has an unknown marker");
            break;
        case 0x1:
            if (info > 4 || available(position + 1) < (1u << info))
                return bad("an integer is damaged");
            if (info == 4 && !sixteenByteIntegerFits(m_bytes + position + 1))
                return bad("an integer is too large to be read");
            break;
        case 0x2:
            if ((info != 2 && info != 3) || available(position + 1) < (1u << info))
                return bad("a real number is damaged");
            break;
        case 0x3:
            if (info != 3 || available(position + 1) < 8)
                return bad("a date is damaged");
            if (!dateFits(m_bytes + position + 1))
                return bad("a date lies outside the range that can be read (about 1933 to 2069)");
            break;
        case 0x4:
        case 0x5:
        case 0x6: {
            quint64 count = 0;
            quint64 start = 0;
            if (!readCount(position, &count, &start))
                return -1;
            const quint64 unit = kind == 0x6 ? 2 : 1;
            if (count > available(start) / unit)
                return bad("a string or data object runs past the end");
            // Property lists cannot store a text holding a NUL character (libplist keeps strings
            // NUL-terminated): one read would make everything it is part of impossible to save again.
            if (kind != 0x4 && holdsNul(start, count, unit))
                return bad("a text holds a NUL character");
            break;
        }
        case 0x8:
            if (info > 7 || available(position + 1) < info + 1)
                return bad("a reference is damaged");
            break;
        case 0xA:
        case 0xC:
        case 0xD: {
            quint64 count = 0;
            quint64 start = 0;
            if (!readCount(position, &count, &start))
                return -1;
            const quint64 references = kind == 0xD ? 2 : 1;
            if (count > available(start) / m_refSize / references)
                return bad("a container runs past the end");
            for (quint64 i = 0; i < count * references; ++i) {
                const quint64 child = readBigEndian(m_bytes + start + i * m_refSize, m_refSize);
                if (child >= m_count)
                    return bad("a container refers to a missing object");
                if (kind == 0xD && i < count && !isKeyString(child))
                    return bad("a dictionary key is not a string without NUL characters");
                const qint64 childTotal = visit(child, depth + 1);
                if (childTotal < 0)
                    return -1;
                total += childTotal;
                if (total > m_maxNodes)
                    return bad("the objects expand to too many values");
            }
            break;
        }
        default:
            return bad("an object has an unknown marker");
        }
        m_state[index] = State::Done;
        m_expanded[index] = total;
        return total;
    }

    const unsigned char *m_bytes;
    quint64 m_size;
    qint64 m_maxNodes;
    int m_maxDepth;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    quint64 m_count = 0;
    quint64 m_objectsEnd = 0;
    std::vector<quint64> m_offsets;
    std::vector<State> m_state;
    std::vector<qint64> m_expanded;
};

} // namespace

bool BinaryPropertyListCheck::check(const QByteArray &data, qint64 maxExpandedNodes, int maxDepth, QString *problem)
{
    Checker checker(data, maxExpandedNodes, maxDepth);
    if (checker.run())
        return true;
    if (problem)
        *problem = checker.problem;
    return false;
}
