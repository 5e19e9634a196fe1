// Fuzzes keyed-archive reading: bytes in, objects and values or an Error out. A few archivable classes
// exercise every decoder, nested objects, arrays of objects and a class-name override scope; what was
// read is archived again and read back.
#include "Platform/Archive/ArchiveClassRegistry.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>

namespace {

// Archivable test class with one field per decoder kind, so a single object read from fuzz input
// calls every decoder once. The fields table, graphics and document are FuzzGraphic again, so
// input can nest objects as deep as the archive describes, and encodeWithCoder writes each field
// back under the key the constructor reads it from.
class FuzzGraphic : public Archivable
{
public:
    FuzzGraphic() = default;
    // Each key is decoded on its own, in the order the fields are declared. A missing or
    // wrong-typed key simply yields whatever the decoder returns. The color field passes an
    // allow-list of NSArray and NSNumber class names, and table and graphics recurse into this
    // same constructor.
    explicit FuzzGraphic(KeyedUnarchiver &u)
        : bounds(u.decodeRect(QStringLiteral("bounds")))
        , origin(u.decodePoint(QStringLiteral("origin")))
        , size(u.decodeSize(QStringLiteral("size")))
        , lineStyle(u.decodeInt32(QStringLiteral("lineStyle")))
        , tableIndex(u.decodeInt64(QStringLiteral("tableIndex")))
        , lineWidth(u.decodeFloat(QStringLiteral("lineWidth")))
        , angle(u.decodeDouble(QStringLiteral("angle")))
        , hidden(u.decodeBool(QStringLiteral("hidden")))
        , scope(u.decodeString(QStringLiteral("scope")))
        , imageData(u.decodeData(QStringLiteral("imageData")))
        , date(u.decodeDate(QStringLiteral("date")))
        , values(u.decodePropertyList(QStringLiteral("values")))
        , color(u.decodeObjectOfClasses(QStringLiteral("color"),
                                        {QStringLiteral("NSArray"), QStringLiteral("NSNumber")}))
        , table(u.decodeObject<FuzzGraphic>(QStringLiteral("table")))
        , graphics(u.decodeArrayOfObjects<FuzzGraphic>(QStringLiteral("graphics")))
    {
        // The document field is read only when its key exists. The ClassNameScope pairs
        // FuzzGraphic with FuzzProxy for this one decode and ends with the block, so later keys
        // use the registry's names. Inside the block, scope names that guard, not the QString
        // member.
        if (u.containsValueForKey(QStringLiteral("document"))) {
            KeyedUnarchiver::ClassNameScope scope(u, QStringLiteral("FuzzGraphic"), QStringLiteral("FuzzProxy"));
            document = u.decodeObject<FuzzGraphic>(QStringLiteral("document"));
        }
    }
    QString archiveClassName() const override { return QStringLiteral("FuzzGraphic"); }
    // Writes the same keys as the decoding constructor. Because of that, the second read in the
    // entry point sees every field the first read produced.
    void encodeWithCoder(KeyedArchiver &a) const override
    {
        a.encodeRect(bounds, QStringLiteral("bounds"));
        a.encodePoint(origin, QStringLiteral("origin"));
        a.encodeSize(size, QStringLiteral("size"));
        a.encodeInt32(lineStyle, QStringLiteral("lineStyle"));
        a.encodeInt64(tableIndex, QStringLiteral("tableIndex"));
        a.encodeFloat(lineWidth, QStringLiteral("lineWidth"));
        a.encodeDouble(angle, QStringLiteral("angle"));
        a.encodeBool(hidden, QStringLiteral("hidden"));
        a.encodeString(scope, QStringLiteral("scope"));
        a.encodeData(imageData, QStringLiteral("imageData"));
        a.encodeDate(date, QStringLiteral("date"));
        a.encodeObject(values, QStringLiteral("values"));
        a.encodeObject(color, QStringLiteral("color"));
        a.encodeObject(table, QStringLiteral("table"));
        a.encodeArrayOfObjects(graphics, QStringLiteral("graphics"));
        a.encodeObject(document, QStringLiteral("document"));
    }

    QRectF bounds;
    QPointF origin;
    QSizeF size;
    qint32 lineStyle = 0;
    qint64 tableIndex = 0;
    float lineWidth = 0;
    double angle = 0;
    bool hidden = false;
    QString scope;
    QByteArray imageData;
    QDateTime date;
    QVariant values;
    QVariant color;
    std::shared_ptr<FuzzGraphic> table;
    QList<std::shared_ptr<FuzzGraphic>> graphics;
    std::shared_ptr<FuzzGraphic> document;
};

// Adds no state. It exists so the override scope has a distinct registered class to name, and
// since it derives from FuzzGraphic, decodeObject<FuzzGraphic> can return it.
class FuzzProxy : public FuzzGraphic
{
public:
    explicit FuzzProxy(KeyedUnarchiver &u)
        : FuzzGraphic(u)
    {
    }
};

// Built on first call and kept in a static pointer that is never deleted, so it outlives every
// run. It also maps the archived name OldGraphic to FuzzGraphic, so archives using that name
// decode too.
const ArchiveClassRegistry &registry()
{
    static ArchiveClassRegistry *instance = [] {
        auto *r = new ArchiveClassRegistry;
        r->registerClass<FuzzGraphic>(QStringLiteral("FuzzGraphic"));
        r->registerClass<FuzzProxy>(QStringLiteral("FuzzProxy"));
        r->setClassNameForArchivedName(QStringLiteral("OldGraphic"), QStringLiteral("FuzzGraphic"));
        return r;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    Error error;
    const auto graphic = KeyedUnarchiver::unarchivedObject<FuzzGraphic>(bytes, &error, registry());
    // Rejected input is fine, but an empty Error with no object counts as a crash.
    if (!graphic && error.isNull())
        __builtin_trap(); // a failure must say why
    if (graphic) {
        // What was read archives again and reads back.
        const QByteArray again = KeyedArchiver::archivedData(*graphic);
        // The second read passes no Error, because only whether an object comes back is checked.
        if (again.isEmpty() || !KeyedUnarchiver::unarchivedObject<FuzzGraphic>(again, nullptr, registry()))
            __builtin_trap();
    }

    // Reads the same bytes as a plain property list, reusing error. The result is archived again
    // only to exercise the writer, and its output is discarded.
    const QVariant plain = KeyedUnarchiver::unarchivedPropertyList(bytes, &error);
    if (plain.isValid())
        KeyedArchiver::archivedData(plain);

    // A bare unarchiver reads the one key root as an int, a rect and an object from an allow-list.
    // This drives the decoders against values of the wrong type, and only surviving matters.
    KeyedUnarchiver top(bytes, registry());
    top.decodeInt32(QStringLiteral("root"));
    top.decodeRect(QStringLiteral("root"));
    top.decodeObjectOfClasses(QStringLiteral("root"), {QStringLiteral("NSDictionary"), QStringLiteral("NSSet"),
                                                       QStringLiteral("NSString"), QStringLiteral("FuzzGraphic")});
    return 0;
}
