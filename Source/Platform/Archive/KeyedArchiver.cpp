/*
 * Builds a keyed archive in memory. It keeps the "$objects" array as m_objects and a dictionary of
 * top-level values as m_top, then serialises both once as a binary property list. The encode calls
 * store a scalar inline, or a UID from referenceFor or referenceForObject, into the dictionary
 * m_current points at. referenceForObject points m_current at an object's own dictionary while
 * that object encodes itself, then points it back at the outer one. Only the first error is kept.
 * Once an error is recorded, later references become UID 0 and encodedData returns empty bytes.
 */
#include "Platform/Archive/KeyedArchiver.h"

#include "Platform/Archive/GeometryStrings.h"
#include "Platform/Archive/KeyedArchiveFormat.h"
#include "Platform/Archive/PropertyList.h"

#include <QDateTime>

#include <cmath>

using namespace KeyedArchiveFormat;

namespace {

QVariant uid(quint64 value)
{
    return QVariant::fromValue(PropertyList::Uid { value });
}

} // namespace

// Entry 0 is "$null", so UID 0 reads as nil and the first real entry gets UID 1.
KeyedArchiver::KeyedArchiver(const ArchiveClassRegistry &registry)
    : m_registry(registry)
{
    m_objects.append(key(kNull));
}

// The root goes under "root" in "$top". Any failure while encoding it surfaces only through
// encodedData.
QByteArray KeyedArchiver::archivedData(const Archivable &root, Error *error, const ArchiveClassRegistry &registry)
{
    KeyedArchiver archiver(registry);
    archiver.encodeObject(&root, key(kRootKey));
    return archiver.encodedData(error);
}

QByteArray KeyedArchiver::archivedData(const QVariant &root, Error *error, const ArchiveClassRegistry &registry)
{
    KeyedArchiver archiver(registry);
    archiver.encodeObject(root, key(kRootKey));
    return archiver.encodedData(error);
}

void KeyedArchiver::encodeObject(const QVariant &value, const QString &key)
{
    store(key, referenceFor(value));
}

void KeyedArchiver::encodeObject(const Archivable *object, const QString &key)
{
    store(key, referenceForObject(object));
}

void KeyedArchiver::encodeBool(bool value, const QString &key)
{
    store(key, value);
}

void KeyedArchiver::encodeInt32(qint32 value, const QString &key)
{
    // Both integer widths are stored as the same 64-bit kind, so a reader may decode either one
    // from it.
    store(key, qint64(value));
}

void KeyedArchiver::encodeInt64(qint64 value, const QString &key)
{
    store(key, value);
}

void KeyedArchiver::encodeFloat(float value, const QString &key)
{
    // Widening to double is exact, so the stored value reads back as the same float.
    store(key, double(value));
}

void KeyedArchiver::encodeDouble(double value, const QString &key)
{
    store(key, value);
}

void KeyedArchiver::encodeString(const QString &value, const QString &key)
{
    // A null string is archived as nil (UID 0), while an empty but non-null string becomes a
    // string entry.
    encodeObject(value.isNull() ? QVariant() : QVariant(value), key);
}

void KeyedArchiver::encodeData(const QByteArray &value, const QString &key)
{
    encodeObject(value.isNull() ? QVariant() : QVariant(value), key);
}

void KeyedArchiver::encodeDate(const QDateTime &value, const QString &key)
{
    encodeObject(value.isValid() ? QVariant(value) : QVariant(), key);
}

void KeyedArchiver::encodePoint(const QPointF &value, const QString &key)
{
    // A point that is not finite fails the whole archive. pointFromString refuses such text, so
    // writing it would produce an archive that cannot be read back.
    if (!std::isfinite(value.x()) || !std::isfinite(value.y()))
        return failWithError(QStringLiteral("The point under “%1” is not a finite number.").arg(key));
    encodeString(GeometryStrings::fromPoint(value), key);
}

void KeyedArchiver::encodeSize(const QSizeF &value, const QString &key)
{
    if (!std::isfinite(value.width()) || !std::isfinite(value.height()))
        return failWithError(QStringLiteral("The size under “%1” is not a finite number.").arg(key));
    encodeString(GeometryStrings::fromSize(value), key);
}

void KeyedArchiver::encodeRect(const QRectF &value, const QString &key)
{
    if (!std::isfinite(value.x()) || !std::isfinite(value.y()) || !std::isfinite(value.width())
        || !std::isfinite(value.height()))
        return failWithError(QStringLiteral("The rectangle under “%1” is not a finite number.").arg(key));
    encodeString(GeometryStrings::fromRect(value), key);
}

// A later error never replaces the first, which names the original cause.
void KeyedArchiver::failWithError(const QString &description)
{
    if (m_error.isNull())
        m_error = Error(Error::kAppDomain, Error::kAppCode,
                        QStringLiteral("The archive could not be written: %1").arg(description));
}

// A second call is an error unless one is already recorded. m_finished is set even on failure, so
// any later store also fails.
QByteArray KeyedArchiver::encodedData(Error *error)
{
    if (m_finished && m_error.isNull())
        failWithError(QStringLiteral("the archive was already finished."));
    m_finished = true;
    if (!m_error.isNull()) {
        Error::set(error, m_error);
        return {};
    }
    QVariantMap root;
    root.insert(key(kArchiverKey), key(kArchiverName));
    root.insert(key(kVersionKey), kVersion);
    root.insert(key(kTopKey), m_top);
    root.insert(key(kObjectsKey), m_objects);
    Error serialiseError;
    // An empty result means toData failed. Its description becomes the archive's error.
    QByteArray data = PropertyList::toData(root, PropertyList::Format::Binary, &serialiseError);
    if (data.isEmpty()) {
        failWithError(serialiseError.localizedDescription());
        Error::set(error, m_error);
    }
    return data;
}

// After finishing, the value is dropped and an error is recorded instead.
void KeyedArchiver::store(const QString &key, const QVariant &value)
{
    if (m_finished)
        return failWithError(QStringLiteral("a value was encoded after the archive was finished."));
    m_current->insert(key, value);
}

// The returned index is the UID that references the new entry.
quint64 KeyedArchiver::append(const QVariant &entry)
{
    m_objects.append(entry);
    return quint64(m_objects.size() - 1);
}

// Each class name gets one entry. The chain given the first time is kept for later calls, and an
// empty chain becomes just the class name.
quint64 KeyedArchiver::classEntry(const QString &className, const QStringList &chain)
{
    const auto found = m_classUids.constFind(className);
    if (found != m_classUids.cend())
        return found.value();
    QVariantMap entry;
    entry.insert(key(kClassNameKey), className);
    entry.insert(key(kClassesKey), chain.isEmpty() ? QStringList { className } : chain);
    const quint64 index = append(entry);
    m_classUids.insert(className, index);
    return index;
}

// Used for the built-in value classes, whose chain is the class and then NSObject. values is a
// copy, so the caller's map is not changed.
QVariant KeyedArchiver::collection(const char *className, QVariantMap values)
{
    const QString name = key(className);
    values.insert(key(kClassKey), uid(classEntry(name, { name, key(kObjectClass) })));
    return uid(append(values));
}

// An invalid value is nil even after an error. Every other path returns UID 0 once an error
// exists, so no entries are added after a failure.
QVariant KeyedArchiver::referenceFor(const QVariant &value)
{
    if (!value.isValid())
        return uid(0);
    if (!m_error.isNull())
        return uid(0);
    if (m_depth >= kMaxDepth) {
        failWithError(QStringLiteral("the values are nested too deeply."));
        return uid(0);
    }
    const QMetaType type = value.metaType();
    // The shared pointer is kept for the archiver's lifetime. The object's address keys
    // m_objectUids, and keeping it alive stops another object from reusing that address and being
    // mistaken for it.
    if (type == QMetaType::fromType<ArchivablePtr>()) {
        const ArchivablePtr object = value.value<ArchivablePtr>();
        return referenceForObject(object.get(), object);
    }
    if (type == QMetaType::fromType<std::nullptr_t>()) {
        // One null object however many values are cleared, as strings are written once: an archive of
        // many new objects clears most of their values.
        if (m_nullUid == 0)
            m_nullUid = collection(kNullClass, {}).value<PropertyList::Uid>().value;
        return uid(m_nullUid);
    }

    switch (type.id()) {
    // Equal strings share one entry through m_stringUids. Data, booleans, numbers and dates get a
    // new entry on each reference.
    case QMetaType::QString: {
        const QString string = value.toString();
        const auto found = m_stringUids.constFind(string);
        if (found != m_stringUids.cend())
            return uid(found.value());
        const quint64 index = append(string);
        m_stringUids.insert(string, index);
        return uid(index);
    }
    case QMetaType::QByteArray:
        return uid(append(value.toByteArray()));
    case QMetaType::Bool:
        return uid(append(value.toBool()));
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Every signed type and every unsigned type narrower than 64 bits fits in qint64.
        return uid(append(value.toLongLong()));
    case QMetaType::ULongLong:
        // Values of 2^63 and above have no signed 64-bit form and are refused.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
            failWithError(QStringLiteral("the number %1 is too large.").arg(value.toULongLong()));
            return uid(0);
        }
        return uid(append(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return uid(append(value.toDouble()));
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return uid(0);
        // Stored as an NSDate object holding the seconds in NS.time, not deduplicated.
        return collection(kDateClass, { { key(kTimeValueKey), PropertyList::secondsSinceReferenceDate(date) } });
    }
    default:
        break;
    }

    // Counts nested collections as well as objects, so both share the kMaxDepth bound.
    ++m_depth;
    QVariant result;
    if (type.id() == QMetaType::QVariantList || type.id() == QMetaType::QStringList) {
        QVariantList references;
        for (const QVariant &element : value.toList())
            references.append(referenceFor(element.isValid() ? element : QVariant::fromValue(nullptr)));
        result = collection(kArrayClass, { { key(kObjectsValueKey), references } });
    } else if (type.id() == QMetaType::QVariantMap || type.id() == QMetaType::QVariantHash) {
        QVariantList keys;
        QVariantList objects;
        // Each key and its value are appended together, so NS.keys[i] pairs with NS.objects[i].
        // The keys are deduplicated along with all other strings.
        const auto add = [&](const QString &mapKey, const QVariant &element) {
            keys.append(referenceFor(mapKey));
            objects.append(referenceFor(element.isValid() ? element : QVariant::fromValue(nullptr)));
        };
        // A QVariantMap is walked in key order. A QVariantHash is walked in its unspecified hash
        // order, so the archive's entry order follows it.
        if (type.id() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                add(it.key(), it.value());
        } else {
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                add(it.key(), it.value());
        }
        result = collection(kDictionaryClass, { { key(kKeysValueKey), keys }, { key(kObjectsValueKey), objects } });
    } else if (type == QMetaType::fromType<QSet<QString>>()) {
        QStringList members = value.value<QSet<QString>>().values();
        members.sort(); // a stable order keeps equal sets byte-equal in the archive
        QVariantList references;
        for (const QString &member : members)
            references.append(referenceFor(member));
        result = collection(kSetClass, { { key(kObjectsValueKey), references } });
    } else if (const auto valueClass = m_registry.valueClass(type)) {
        result = referenceForValueClass(value, *valueClass);
    } else {
        failWithError(QStringLiteral("a value of type %1 cannot be archived.").arg(QString::fromLatin1(type.name())));
        result = uid(0);
    }
    // Restored on every branch, including failures, so later siblings are checked at the right
    // depth.
    --m_depth;
    return result;
}

// Checks run in order. A null object or an existing error gives nil. An object still being encoded
// is a cycle. An object already written returns its existing UID, so shared objects are stored
// once.
QVariant KeyedArchiver::referenceForObject(const Archivable *object, std::shared_ptr<const Archivable> keepAlive)
{
    if (!object || !m_error.isNull())
        return uid(0);
    if (m_encoding.contains(object)) {
        failWithError(QStringLiteral("an object of class %1 contains itself.").arg(object->archiveClassName()));
        return uid(0);
    }
    const auto found = m_objectUids.constFind(object);
    if (found != m_objectUids.cend())
        return uid(found.value());
    if (m_depth >= kMaxDepth) {
        failWithError(QStringLiteral("the objects are nested too deeply."));
        return uid(0);
    }

    // The entry is reserved first so that the object's UID precedes those of the values it holds.
    const quint64 index = append(QVariant());
    const QString className = object->archiveClassName();
    const quint64 classIndex = classEntry(className, object->archiveClassChain());
    QVariantMap values;
    values.insert(key(kClassKey), uid(classIndex));

    // While the object encodes itself, its encode calls land in values. m_encoding holds every
    // object still in progress so a reference back to one of them is caught.
    QVariantMap *outer = m_current;
    m_current = &values;
    m_encoding.insert(object);
    ++m_depth;
    object->encodeWithCoder(*this);
    --m_depth;
    m_encoding.remove(object);
    m_current = outer;

    // The placeholder is filled only now. m_objectUids gets the object only after encoding, so
    // during encoding it is found through m_encoding as a cycle.
    m_objects[qsizetype(index)] = values;
    m_objectUids.insert(object, index);
    if (keepAlive)
        m_keptAlive.append(std::move(keepAlive));
    return uid(index);
}

QVariant KeyedArchiver::referenceForValueClass(const QVariant &value,
                                               const ArchiveClassRegistry::ValueClass &valueClass)
{
    // Each encoded value must be a string, data, bool, Int, LongLong or Double; any other kind
    // fails the whole archive. Values are stored as UIDs, not inline. The entry is appended after
    // them, so its UID follows theirs, unlike an object's.
    const QVariantMap values = valueClass.encode(value);
    QVariantMap entry;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int type = it.value().metaType().id();
        if (type != QMetaType::QString && type != QMetaType::QByteArray && type != QMetaType::LongLong
            && type != QMetaType::Int && type != QMetaType::Double && type != QMetaType::Bool) {
            failWithError(QStringLiteral("a value of class %1 holds a value that is not a string, number or data.")
                              .arg(valueClass.className));
            return uid(0);
        }
        entry.insert(it.key(), referenceFor(it.value()));
    }
    const QString name = valueClass.className;
    // The chain is the class name and then NSObject, as for the built-in collections.
    entry.insert(key(kClassKey), uid(classEntry(name, { name, key(kObjectClass) })));
    return uid(append(entry));
}
