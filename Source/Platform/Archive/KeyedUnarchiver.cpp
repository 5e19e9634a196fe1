/*
 * Reads a keyed archive back into values and objects. The constructor parses the property list,
 * checks its top-level layout and keeps the object table and the top-level dictionary as the
 * current dictionary. Each decoder looks up its key in the current dictionary; a reference goes
 * through decodeReference and decodeEntry. Plain entries are checked and returned as they stand,
 * while object entries are decoded once per table index, cached, and dispatched to collection,
 * value-class or registered-class decoding. Every decode carries an Allowed set, and each Decoded
 * result records the kinds and classes it holds, so a cached entry is checked again against every
 * later caller. Registered objects are built by factories that call back into this unarchiver
 * while the current dictionary is swapped to the object's own entry. Only the first error is kept;
 * once one is set, decodes through decodeValue return nothing, and finish reports the error.
 */
#include "Platform/Archive/KeyedUnarchiver.h"

#include "Platform/Archive/GeometryStrings.h"
#include "Platform/Archive/KeyedArchiveFormat.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/Core/Assert.h"

#include <cmath>
#include <limits>

using namespace KeyedArchiveFormat;

namespace {

// Kinds of decoded value, as bits so that a collection can carry the kinds of everything inside it.
enum Kind : quint32 {
    // The bit order decides which refused kind Decoded::refusal names first, since it tests the
    // lowest bits first.
    String = 1u << 0,
    Number = 1u << 1,
    Data = 1u << 2,
    Date = 1u << 3,
    Array = 1u << 4,
    Dictionary = 1u << 5,
    Set = 1u << 6,
    Null = 1u << 7,
    Object = 1u << 8,
    RegisteredValue = 1u << 9, // a value class of ArchiveClassRegistry::registerValueClass
};
// Every kind except Object, so a property-list decode accepts any built-in value or collection, or
// a registered value class, but no object built by a factory.
constexpr quint32 kPlainKinds = String | Number | Data | Date | Array | Dictionary | Set | Null | RegisteredValue;

// Built once on first use. The mutable class names fold into the same kind as their immutable
// ones. Names missing here are treated as registered value classes or object classes by
// fromClassNames and decodeObjectEntry.
const QHash<QString, quint32> &valueClassKinds()
{
    static const QHash<QString, quint32> kinds {
        { QStringLiteral("NSString"), String },
        { QStringLiteral("NSMutableString"), String },
        { QStringLiteral("NSNumber"), Number },
        { QStringLiteral("NSData"), Data },
        { QStringLiteral("NSMutableData"), Data },
        { QStringLiteral("NSDate"), Date },
        { QStringLiteral("NSArray"), Array },
        { QStringLiteral("NSMutableArray"), Array },
        { QStringLiteral("NSDictionary"), Dictionary },
        { QStringLiteral("NSMutableDictionary"), Dictionary },
        { QStringLiteral("NSSet"), Set },
        { QStringLiteral("NSMutableSet"), Set },
        { QStringLiteral("NSNull"), Null },
    };
    return kinds;
}

// Takes a single kind bit for error messages; Object, and any value that is not one of the listed
// bits, reads as "an object".
QString kindName(quint32 kind)
{
    switch (kind) {
    case String:
        return QStringLiteral("a string");
    case Number:
        return QStringLiteral("a number");
    case Data:
        return QStringLiteral("data");
    case Date:
        return QStringLiteral("a date");
    case Array:
        return QStringLiteral("an array");
    case Dictionary:
        return QStringLiteral("a dictionary");
    case Set:
        return QStringLiteral("a set");
    case Null:
        return QStringLiteral("a null marker");
    case RegisteredValue:
        return QStringLiteral("a value of a registered value class");
    default:
        return QStringLiteral("an object");
    }
}

// References into the object table arrive as PropertyList::Uid; any other type under a key is an
// inline value.
bool isUid(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<PropertyList::Uid>();
}

// Property-list numbers arrive only as LongLong, Double or Bool, so other integer types are not
// counted as numbers.
bool isNumberEntry(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::LongLong || type == QMetaType::Double || type == QMetaType::Bool;
}

} // namespace

// What one decode accepts.
struct KeyedUnarchiver::Allowed
{
    // A mask of Kind bits; a value or collection whose kind bit is absent is refused.
    quint32 kinds = 0;
    QSet<QString> classes; // registered (resolved) class names
    // Accepts an object of any class. It is set only by decodeArchivable with an empty class list
    // and by decodeArrayOfArchivables.
    bool anyObject = false;

    // Built-in names add their kind bit, registered value-class names add RegisteredValue, and any
    // other name adds Object and is kept as an allowed class. For example {"NSArray", "Shape"}
    // gives Array | Object with classes {"Shape"}. An array of Shape objects passes, but an array
    // of strings is refused because its kinds include String.
    static Allowed fromClassNames(const QStringList &names, const ArchiveClassRegistry &registry)
    {
        Allowed allowed;
        for (const QString &name : names) {
            const auto kind = valueClassKinds().constFind(name);
            if (kind != valueClassKinds().cend()) {
                allowed.kinds |= kind.value();
            } else if (registry.valueClassNamed(name)) {
                allowed.kinds |= RegisteredValue;
            } else {
                allowed.kinds |= Object;
                allowed.classes.insert(name);
            }
        }
        return allowed;
    }

    // Compared with names after classNameForArchivedName has resolved them in decodeRegistered.
    bool allowsClass(const QString &className) const { return anyObject || classes.contains(className); }
};

// A decoded value with the kinds and object classes it holds, so that a value shared by several
// references is checked against each decode's allowed classes without being decoded again.
struct KeyedUnarchiver::Decoded
{
    // Invalid with failed false means nil, as decodeEntry returns for a reference to entry 0.
    QVariant value;
    quint32 kinds = 0;
    QSet<QString> classes;
    bool failed = false;
    // Values in the tree once shared entries are counted at each reference; an object counts once.
    qint64 expandedSize = 1;

    // An expandedSize of 1 counts a plain value, a registered value or an object as one entry.
    static Decoded of(const QVariant &value, quint32 kind, QSet<QString> classes = {})
    {
        Decoded decoded;
        decoded.value = value;
        decoded.kinds = kind;
        decoded.classes = std::move(classes);
        return decoded;
    }
    static Decoded failure()
    {
        Decoded decoded;
        decoded.failed = true;
        return decoded;
    }

    // The first kind or class `allowed` does not accept, or empty when all are.
    QString refusal(const Allowed &allowed) const
    {
        const quint32 refused = kinds & ~allowed.kinds;
        if (refused) {
            for (quint32 bit = 1; bit <= Object; bit <<= 1) {
                if (refused & bit)
                    return kindName(bit);
            }
        }
        // Reached only when every kind passed; for example an object of class Circle under allowed
        // classes {"Shape"} is refused here.
        for (const QString &className : classes) {
            if (!allowed.allowsClass(className))
                return QStringLiteral("an object of class %1").arg(className);
        }
        return {};
    }
};

// The checks run in order and stop at the first failure. The current dictionary is assigned only
// after all of them pass.
KeyedUnarchiver::KeyedUnarchiver(const QByteArray &data, const ArchiveClassRegistry &registry)
    : m_registry(registry)
{
    Error readError;
    const QVariant root = PropertyList::fromData(data, &readError);
    if (!root.isValid()) {
        failDamaged(readError.localizedDescription());
        return;
    }
    if (root.metaType().id() != QMetaType::QVariantMap) {
        failDamaged(QStringLiteral("its root is not a dictionary."));
        return;
    }
    const QVariantMap map = root.toMap();
    // The type is checked as well as the text, so a non-string value that converts to the same
    // text is refused.
    if (map.value(key(kArchiverKey)).toString() != key(kArchiverName)
        || map.value(key(kArchiverKey)).metaType().id() != QMetaType::QString) {
        failDamaged(QStringLiteral("it is not a keyed archive."));
        return;
    }
    const QVariant version = map.value(key(kVersionKey));
    // Only an integer entry equal to kVersion passes; a double of the same value is refused.
    if (version.metaType().id() != QMetaType::LongLong || version.toLongLong() != kVersion) {
        failDamaged(QStringLiteral("its version is not %1.").arg(kVersion));
        return;
    }
    const QVariant objects = map.value(key(kObjectsKey));
    const QVariant top = map.value(key(kTopKey));
    if (objects.metaType().id() != QMetaType::QVariantList || top.metaType().id() != QMetaType::QVariantMap) {
        failDamaged(QStringLiteral("its object table or top level is missing."));
        return;
    }
    m_objects = objects.toList();
    // Entry 0 is the null placeholder: decodeEntry reads a reference to index 0 as nil without
    // looking at the entry.
    if (m_objects.isEmpty() || m_objects.first() != QVariant(key(kNull))) {
        failDamaged(QStringLiteral("its object table does not begin with $null."));
        return;
    }
    m_current = top.toMap();
}

QString KeyedUnarchiver::rootKey()
{
    return key(kRootKey);
}

// Uses the shared registry. Because a property-list decode never allows Object, an archive whose
// root holds a factory-built object fails.
QVariant KeyedUnarchiver::unarchivedPropertyList(const QByteArray &data, Error *error)
{
    KeyedUnarchiver unarchiver(data);
    const QVariant root = unarchiver.decodePropertyList(rootKey());
    // A nil root, from an absent key or a reference to entry 0, fails here, while nested decodes
    // of such a key just return nothing.
    if (!root.isValid() && !unarchiver.hasError())
        unarchiver.failWithError(QStringLiteral("the archive holds no root object."));
    return unarchiver.finish(error) ? root : QVariant();
}

QVariant KeyedUnarchiver::unarchivedObjectOfClasses(const QByteArray &data, const QStringList &allowedClasses,
                                                    Error *error, const ArchiveClassRegistry &registry)
{
    KeyedUnarchiver unarchiver(data, registry);
    const QVariant root = unarchiver.decodeObjectOfClasses(rootKey(), allowedClasses);
    if (!root.isValid() && !unarchiver.hasError())
        unarchiver.failWithError(QStringLiteral("the archive holds no root object."));
    return unarchiver.finish(error) ? root : QVariant();
}

// Looks only in the dictionary of the object now being decoded, and is true even when the key
// holds a nil reference.
bool KeyedUnarchiver::containsValueForKey(const QString &key) const
{
    return m_current.contains(key);
}

// Inline values are returned as they stand. A reference is decoded allowing a number or a null
// marker, so anything else it points to fails the archive.
QVariant KeyedUnarchiver::scalarForKey(const QString &key)
{
    const QVariant value = m_current.value(key);
    if (!value.isValid() || !isUid(value))
        return value;
    // A number written with encodeObject reads with the scalar decoders too.
    Allowed numbers;
    numbers.kinds = Number | Null;
    return decodeReference(value, numbers).value;
}

// An absent or null value yields false without an error, and an integer yields true when nonzero,
// so 2 reads as true. Any other type, such as a string, fails the archive.
bool KeyedUnarchiver::decodeBool(const QString &key)
{
    const QVariant value = scalarForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    default:
        if (value.isValid() && !value.isNull())
            failDamaged(QStringLiteral("the value under “%1” is not a boolean.").arg(key));
        return false;
    }
}

// A boolean reads as 1 or 0. An absent or null value yields 0 without an error.
qint64 KeyedUnarchiver::decodeInt64(const QString &key)
{
    const QVariant value = scalarForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        if (value.isValid() && !value.isNull())
            failDamaged(QStringLiteral("the value under “%1” is not an integer.").arg(key));
        return 0;
    }
}

qint32 KeyedUnarchiver::decodeInt32(const QString &key)
{
    const qint64 value = decodeInt64(key);
    // For example 2147483648 fails and yields 0, as does any value decodeInt64 could not read.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max()) {
        failDamaged(QStringLiteral("the integer under “%1” is out of range.").arg(key));
        return 0;
    }
    return qint32(value);
}

// Integers widen to double. Unlike decodeBool and decodeInt64, a boolean entry fails the archive
// here.
double KeyedUnarchiver::decodeDouble(const QString &key)
{
    const QVariant value = scalarForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::LongLong:
        return double(value.toLongLong());
    default:
        if (value.isValid() && !value.isNull())
            failDamaged(QStringLiteral("the value under “%1” is not a number.").arg(key));
        return 0;
    }
}

float KeyedUnarchiver::decodeFloat(const QString &key)
{
    return float(decodeDouble(key));
}

// Goes through decodeValue with only String allowed, so an inline number fails. An absent key
// gives a null QString.
QString KeyedUnarchiver::decodeString(const QString &key)
{
    Allowed allowed;
    allowed.kinds = String;
    return decodeValue(key, allowed).toString();
}

QByteArray KeyedUnarchiver::decodeData(const QString &key)
{
    Allowed allowed;
    allowed.kinds = Data;
    return decodeValue(key, allowed).toByteArray();
}

QDateTime KeyedUnarchiver::decodeDate(const QString &key)
{
    Allowed allowed;
    allowed.kinds = Date;
    return decodeValue(key, allowed).toDateTime();
}

// Points, sizes and rectangles are stored as strings that GeometryStrings parses.
QString KeyedUnarchiver::geometryString(const QString &key)
{
    return decodeString(key);
}

// An absent key or a nil string yields (0, 0) without an error. A string that does not parse fails
// the archive, and what pointFromString returned is still returned.
QPointF KeyedUnarchiver::decodePoint(const QString &key)
{
    const QString text = geometryString(key);
    if (text.isNull())
        return {};
    bool ok = false;
    const QPointF point = GeometryStrings::pointFromString(text, &ok);
    if (!ok)
        failDamaged(QStringLiteral("the value under “%1” is not a point.").arg(key));
    return point;
}

QSizeF KeyedUnarchiver::decodeSize(const QString &key)
{
    const QString text = geometryString(key);
    // Given explicitly because a default QSizeF is the invalid (-1, -1), not a zero size.
    if (text.isNull())
        return QSizeF(0, 0);
    bool ok = false;
    const QSizeF size = GeometryStrings::sizeFromString(text, &ok);
    if (!ok)
        failDamaged(QStringLiteral("the value under “%1” is not a size.").arg(key));
    return ok ? size : QSizeF(0, 0);
}

QRectF KeyedUnarchiver::decodeRect(const QString &key)
{
    const QString text = geometryString(key);
    if (text.isNull())
        return {};
    bool ok = false;
    const QRectF rect = GeometryStrings::rectFromString(text, &ok);
    if (!ok)
        failDamaged(QStringLiteral("the value under “%1” is not a rectangle.").arg(key));
    return rect;
}

// Allows every built-in kind and registered value classes but no factory-built object.
QVariant KeyedUnarchiver::decodePropertyList(const QString &key)
{
    Allowed allowed;
    allowed.kinds = kPlainKinds;
    return decodeValue(key, allowed);
}

// Only the kinds that the class names produce are allowed. With an empty list nothing but nil
// passes, and inline numbers pass only when "NSNumber" is listed.
QVariant KeyedUnarchiver::decodeObjectOfClasses(const QString &key, const QStringList &allowedClasses)
{
    return decodeValue(key, Allowed::fromClassNames(allowedClasses, m_registry));
}

// The kinds are reset to Object alone, dropping any value-class bits the names added. A nil,
// refused or failed decode yields a null pointer.
ArchivablePtr KeyedUnarchiver::decodeArchivable(const QString &key, const QStringList &allowedClasses)
{
    Allowed allowed = Allowed::fromClassNames(allowedClasses, m_registry);
    allowed.kinds = Object;
    allowed.anyObject = allowedClasses.isEmpty();
    return decodeValue(key, allowed).value<ArchivablePtr>();
}

// Array | Object with any class lets array elements be objects or nested arrays, but not strings
// or numbers. A lone object passes the decode and then fails the array check below.
QVariantList KeyedUnarchiver::decodeArrayOfArchivables(const QString &key)
{
    Allowed allowed;
    allowed.kinds = Array | Object;
    allowed.anyObject = true;
    const QVariant value = decodeValue(key, allowed);
    if (value.isValid() && value.metaType().id() != QMetaType::QVariantList) {
        failDamaged(QStringLiteral("the value under “%1” is not an array.").arg(key));
        return {};
    }
    return value.toList();
}

// An absent key is nil without an error. A non-reference value passes only when it is a number and
// numbers are allowed.
QVariant KeyedUnarchiver::decodeValue(const QString &key, const Allowed &allowed)
{
    if (hasError())
        return {};
    const QVariant reference = m_current.value(key);
    if (!reference.isValid())
        return {};
    if (!isUid(reference)) {
        // Inline scalars are numbers; they pass where numbers are allowed.
        if (isNumberEntry(reference) && (allowed.kinds & Number))
            return reference;
        failDamaged(QStringLiteral("the value under “%1” is not of an allowed kind.").arg(key));
        return {};
    }
    Decoded decoded = decodeReference(reference, allowed);
    return decoded.failed ? QVariant() : decoded.value;
}

// Collection elements and scalarForKey come through here, so a non-reference there counts as
// damage.
KeyedUnarchiver::Decoded KeyedUnarchiver::decodeReference(const QVariant &reference, const Allowed &allowed)
{
    if (!isUid(reference)) {
        return damaged(QStringLiteral("a collection holds a value that is not a reference."));
    }
    return decodeEntry(reference.value<PropertyList::Uid>().value, allowed);
}

// Index 0 is nil. Plain entries are checked against the caller's allowed set every time, while
// object entries are decoded once and cached by index in m_decoded.
KeyedUnarchiver::Decoded KeyedUnarchiver::decodeEntry(quint64 index, const Allowed &allowed)
{
    if (hasError())
        return Decoded::failure();
    if (index == 0)
        return {};
    if (index >= quint64(m_objects.size())) {
        return damaged(QStringLiteral("a reference points to entry %1 of only %2.").arg(index).arg(m_objects.size()));
    }

    // Plain values are taken as they stand, not kept: most entries of a large archive are such, and
    // keeping each cost more than the rest of decoding it.
    const QVariant &entry = m_objects.at(qsizetype(index));
    quint32 plainKind = 0;
    switch (entry.metaType().id()) {
    case QMetaType::QString:
        plainKind = String;
        break;
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        plainKind = Number;
        break;
    case QMetaType::QByteArray:
        plainKind = Data;
        break;
    case QMetaType::QVariantMap:
        break;
    default:
        return damaged(QStringLiteral("entry %1 is neither a value nor an object.").arg(index));
    }
    if (plainKind) {
        Decoded plain = Decoded::of(entry, plainKind);
        if (const QString refusal = plain.refusal(allowed); !refusal.isEmpty())
            return damaged(QStringLiteral("it holds %1 where that is not allowed.").arg(refusal));
        return plain;
    }

    std::shared_ptr<const Decoded> decoded = m_decoded.value(index);
    if (!decoded) {
        // A cache miss for an index that is still being decoded means the entry is reached from
        // inside its own contents, as in an array that holds itself.
        if (m_decoding.contains(index)) {
            return damaged(QStringLiteral("entry %1 contains itself.").arg(index));
        }
        Decoded result = decodeObjectEntry(index, entry.toMap(), allowed);
        // Failed results are not cached; the error they set already stops every later decode.
        if (result.failed || hasError())
            return Decoded::failure();
        decoded = std::make_shared<const Decoded>(std::move(result));
        m_decoded.insert(index, decoded);
    }

    // Checked again on every reference, because the entry may have been decoded first under a
    // wider allowed set. For example an array cached under decodePropertyList is refused when
    // later read by decodeString.
    const QString refusal = decoded->refusal(allowed);
    if (!refusal.isEmpty()) {
        return damaged(QStringLiteral("it holds %1 where that is not allowed.").arg(refusal));
    }
    return *decoded;
}

// The entry's class key must reference a dictionary entry that holds a non-empty class name
// string. The name decides the path: built-in names go to decodeCollection, registered value
// classes to decodeValueClass, and the rest to decodeRegistered.
KeyedUnarchiver::Decoded KeyedUnarchiver::decodeObjectEntry(quint64 index, const QVariantMap &entry,
                                                            const Allowed &allowed)
{
    const QVariant classReference = entry.value(key(kClassKey));
    const quint64 classIndex = isUid(classReference) ? classReference.value<PropertyList::Uid>().value : 0;
    if (classIndex == 0 || classIndex >= quint64(m_objects.size())) {
        return damaged(QStringLiteral("object %1 has no valid class.").arg(index));
    }
    const QVariant classEntry = m_objects.at(qsizetype(classIndex));
    const QVariant className = classEntry.toMap().value(key(kClassNameKey));
    if (classEntry.metaType().id() != QMetaType::QVariantMap || className.metaType().id() != QMetaType::QString
        || className.toString().isEmpty()) {
        return damaged(QStringLiteral("object %1 has no valid class.").arg(index));
    }
    // Each nested object entry adds one level, so an archive nested deeper than kMaxDepth fails
    // rather than exhausting the stack.
    if (m_depth >= kMaxDepth) {
        return damaged(QStringLiteral("its objects are nested too deeply."));
    }

    // m_decoding and m_depth bracket the dispatch, which decodes the entry's contents recursively.
    m_decoding.insert(index);
    ++m_depth;
    const QString archivedName = className.toString();
    Decoded result;
    if (valueClassKinds().contains(archivedName))
        result = decodeCollection(archivedName, entry, allowed);
    else if (const auto valueClass = m_registry.valueClassNamed(archivedName))
        result = decodeValueClass(*valueClass, entry, allowed);
    else
        result = decodeRegistered(archivedName, entry, allowed);
    --m_depth;
    m_decoding.remove(index);
    return result;
}

KeyedUnarchiver::Decoded KeyedUnarchiver::decodeCollection(const QString &className, const QVariantMap &entry,
                                                           const Allowed &allowed)
{
    const quint32 kind = valueClassKinds().value(className);
    // Refused before the contents are read, so that a disallowed collection costs nothing.
    if (!(allowed.kinds & kind)) {
        return damaged(QStringLiteral("it holds %1 where that is not allowed.").arg(kindName(kind)));
    }
    Decoded result;
    result.kinds = kind;
    // Reads the reference list stored under the given key; a missing or non-list value fails the
    // archive.
    const auto references = [&](const char *name, QVariantList *list) {
        const QVariant value = entry.value(key(name));
        if (value.metaType().id() != QMetaType::QVariantList) {
            failDamaged(QStringLiteral("%1 has no %2.").arg(kindName(kind), key(name)));
            return false;
        }
        *list = value.toList();
        return true;
    };
    // Dictionary keys are strings whatever the caller allows, so their kind is not added to the result's.
    const auto element
        = [&](const QVariant &reference, const Allowed &elementAllowed, QVariant *value, bool isKey = false) {
              const Decoded decoded = decodeReference(reference, elementAllowed);
              if (decoded.failed)
                  return false;
              if (!decoded.value.isValid()) {
                  failDamaged(QStringLiteral("%1 holds nil.").arg(kindName(kind)));
                  return false;
              }
              if (!isKey) {
                  result.kinds |= decoded.kinds;
                  result.classes.unite(decoded.classes);
              }
              result.expandedSize += decoded.expandedSize;
              if (result.expandedSize > kMaxExpandedValues) {
                  failDamaged(QStringLiteral("its values expand to more than %1 entries.").arg(kMaxExpandedValues));
                  return false;
              }
              *value = decoded.value;
              return true;
          };

    switch (kind) {
    case String:
    case Data: {
        // String and data objects hold their value inline rather than as a reference.
        const QVariant inner = entry.value(key(kind == String ? "NS.string" : "NS.data"));
        const int expected = kind == String ? QMetaType::QString : QMetaType::QByteArray;
        if (inner.metaType().id() != expected) {
            return damaged(QStringLiteral("%1 object holds no value.").arg(kindName(kind)));
        }
        result.value = inner;
        return result;
    }
    case Null:
        result.value = QVariant::fromValue(nullptr);
        return result;
    // The time must be an integer or double entry, not a boolean, and an invalid converted date
    // fails the archive.
    case Date: {
        const QVariant time = entry.value(key(kTimeValueKey));
        const QDateTime date = isNumberEntry(time) && time.metaType().id() != QMetaType::Bool
            ? PropertyList::dateFromSecondsSinceReferenceDate(time.toDouble())
            : QDateTime();
        if (!date.isValid()) {
            return damaged(QStringLiteral("a date has no valid time."));
        }
        result.value = date;
        return result;
    }
    case Array:
    case Set: {
        QVariantList list;
        if (!references(kObjectsValueKey, &list))
            return Decoded::failure();
        QVariantList values;
        values.reserve(list.size());
        // Starts true, so an empty set also comes back as a QSet<QString>.
        bool allStrings = true;
        for (const QVariant &reference : list) {
            QVariant value;
            if (!element(reference, allowed, &value))
                return Decoded::failure();
            allStrings = allStrings && value.metaType().id() == QMetaType::QString;
            values.append(std::move(value));
        }
        // A set of strings becomes a QSet<QString>, matching what the archiver accepts. Any other
        // set stays a QVariantList in archived order.
        if (kind == Set && allStrings) {
            QSet<QString> strings;
            for (const QVariant &value : values)
                strings.insert(value.toString());
            result.value = QVariant::fromValue(strings);
        } else {
            result.value = values;
        }
        return result;
    }
    // Keys and values are parallel lists of equal length. When a key repeats, QVariantMap::insert
    // keeps the later value.
    case Dictionary: {
        QVariantList keys;
        QVariantList objects;
        if (!references(kKeysValueKey, &keys) || !references(kObjectsValueKey, &objects))
            return Decoded::failure();
        if (keys.size() != objects.size()) {
            return damaged(
                QStringLiteral("a dictionary has %1 keys for %2 values.").arg(keys.size()).arg(objects.size()));
        }
        // Keys must be strings but add no kind to the result, so decodeObjectOfClasses with
        // {"NSDictionary", "NSNumber"} accepts a dictionary of numbers without listing "NSString".
        Allowed keyAllowed;
        keyAllowed.kinds = String;
        QVariantMap map;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QVariant mapKey;
            QVariant value;
            if (!element(keys.at(i), keyAllowed, &mapKey, true) || !element(objects.at(i), allowed, &value))
                return Decoded::failure();
            map.insert(mapKey.toString(), value);
        }
        result.value = map;
        return result;
    }
    default:
        break;
    }
    return damaged(QStringLiteral("it holds an object of an unknown kind."));
}

// Every field except the class key is gathered into a map for the value class's decode function.
// References may point to strings, numbers or data, and inline fields may only be numbers.
KeyedUnarchiver::Decoded KeyedUnarchiver::decodeValueClass(const ArchiveClassRegistry::ValueClass &valueClass,
                                                           const QVariantMap &entry, const Allowed &allowed)
{
    if (!(allowed.kinds & RegisteredValue))
        return damaged(
            QStringLiteral("it holds a value of class %1 where that is not allowed.").arg(valueClass.className));
    Allowed inner;
    inner.kinds = String | Number | Data;
    QVariantMap values;
    for (auto it = entry.cbegin(); it != entry.cend(); ++it) {
        if (it.key() == key(kClassKey))
            continue;
        // A nil reference stays in the map as an invalid QVariant.
        const Decoded decoded = isUid(it.value()) ? decodeReference(it.value(), inner)
            : isNumberEntry(it.value())
            ? Decoded::of(it.value(), Number)
            : damaged(QStringLiteral("a value of class %1 is damaged.").arg(valueClass.className));
        if (decoded.failed)
            return Decoded::failure();
        values.insert(it.key(), decoded.value);
    }
    // An invalid result from the value class's decode fails the archive.
    const QVariant value = valueClass.decode(values);
    if (!value.isValid())
        return damaged(QStringLiteral("a value of class %1 is damaged.").arg(valueClass.className));
    return Decoded::of(value, RegisteredValue);
}

// The archived name is resolved through class-name overrides and the registry before it is checked
// against the allowed classes and used to look up a factory.
KeyedUnarchiver::Decoded KeyedUnarchiver::decodeRegistered(const QString &archivedName, const QVariantMap &entry,
                                                           const Allowed &allowed)
{
    const QString className = classNameForArchivedName(archivedName);
    if (!(allowed.kinds & Object) || !allowed.allowsClass(className)) {
        return damaged(QStringLiteral("it holds an object of class %1 where that is not allowed.").arg(className));
    }
    const ArchiveClassRegistry::Factory factory = m_registry.factory(className);
    if (!factory) {
        return damaged(QStringLiteral("it holds an object of the unknown class %1.").arg(className));
    }

    // The factory reads its values through this unarchiver, so the current dictionary is swapped
    // to the object's entry and restored on every way out.
    const QVariantMap outer = m_current;
    m_current = entry;
    ArchivablePtr object;
    // An AssertionFailure is rethrown after restoring the dictionary; any other std::exception
    // becomes this archive's error.
    try {
        object = factory(*this);
    } catch (const AssertionFailure &) {
        m_current = outer;
        throw;
    } catch (const std::exception &exception) {
        failWithError(QStringLiteral("an object of class %1 could not be read (%2).")
                          .arg(className, QString::fromLocal8Bit(exception.what())));
    }
    m_current = outer;

    if (hasError())
        return Decoded::failure();
    // A factory that returns null without setting an error still fails the archive.
    if (!object) {
        failWithError(QStringLiteral("an object of class %1 could not be read.").arg(className));
        return Decoded::failure();
    }
    // The resolved class is recorded so that later references to this cached object are checked
    // against their own allowed classes.
    return Decoded::of(QVariant::fromValue(object), Object, { className });
}

// A null object means the key held something that is not an object; otherwise the message names
// the object's actual class.
void KeyedUnarchiver::failWrongClass(const QString &key, const Archivable *object)
{
    if (!object)
        return failDamaged(QStringLiteral("the value under “%1” holds something that is not an object.").arg(key));
    failDamaged(
        QStringLiteral("the object under “%1” is of the unexpected class %2.").arg(key, object->archiveClassName()));
}

KeyedUnarchiver::Decoded KeyedUnarchiver::damaged(const QString &description)
{
    failDamaged(description);
    return Decoded::failure();
}

// Only the first error is kept, so the message describes the earliest failure. This prefix marks
// damaged data, and failWithError's prefix marks a value that could not be read.
void KeyedUnarchiver::failDamaged(const QString &description)
{
    if (m_error.isNull())
        m_error = Error(Error::kAppDomain, Error::kAppCode,
                        QStringLiteral("The archive is damaged or of an unknown kind: %1").arg(description));
}

void KeyedUnarchiver::failWithError(const QString &description)
{
    if (m_error.isNull())
        m_error = Error(Error::kAppDomain, Error::kAppCode,
                        QStringLiteral("The archive could not be read: %1").arg(description));
}

// True when nothing failed; otherwise the kept error is passed to Error::set, whose result is
// returned.
bool KeyedUnarchiver::finish(Error *error) const
{
    if (m_error.isNull())
        return true;
    return Error::set(error, m_error);
}

// An empty class name removes the override, so the registry's mapping applies again.
void KeyedUnarchiver::setClassNameForArchivedName(const QString &archivedName, const QString &className)
{
    if (className.isEmpty())
        m_classOverrides.remove(archivedName);
    else
        m_classOverrides.insert(archivedName, className);
}

// An override set on this unarchiver takes precedence over the registry.
QString KeyedUnarchiver::classNameForArchivedName(const QString &archivedName) const
{
    const auto found = m_classOverrides.constFind(archivedName);
    if (found != m_classOverrides.cend())
        return found.value();
    return m_registry.classNameForArchivedName(archivedName);
}

// Keeps the override in force before the scope, if any, and restores it on destruction, so nested
// scopes for the same name unwind in reverse order. No override can be empty, because the setter
// removes empty names, so an empty previous value means none existed and destruction removes the
// override.
KeyedUnarchiver::ClassNameScope::ClassNameScope(KeyedUnarchiver &unarchiver, const QString &archivedName,
                                                const QString &className)
    : m_unarchiver(unarchiver)
    , m_archivedName(archivedName)
{
    const auto found = unarchiver.m_classOverrides.constFind(archivedName);
    if (found != unarchiver.m_classOverrides.cend())
        m_previous = found.value();
    unarchiver.setClassNameForArchivedName(archivedName, className);
}

KeyedUnarchiver::ClassNameScope::~ClassNameScope()
{
    m_unarchiver.setClassNameForArchivedName(m_archivedName, m_previous.value_or(QString()));
}
