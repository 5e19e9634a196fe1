// Reads a keyed archive (layout in KeyedArchiveFormat.h) back into values and objects. Every decode
// names what it accepts: plain values by their value-class names ("NSString", "NSNumber", "NSData",
// "NSDate", "NSArray", "NSDictionary", "NSSet", "NSNull"), objects by their registered class names
// or by the C++ type they must have. A damaged or hostile archive (wrong types, references out of
// range, objects containing themselves, nesting too deep, unknown classes) makes decoding fail with an
// Error, never a crash or a hang: after the first failure every decode answers an empty value, and the
// caller checks hasError() (the static helpers do it for them). One unarchiver reads one archive, on
// one thread; factories of the class registry decode their object's keys through it.
//
// What decodes as what:
//   string, data, number        QString, QByteArray, qint64 / double / bool
//   "NSDate"                    QDateTime (UTC)
//   "NSArray", "NSDictionary"   QVariantList, QVariantMap
//   "NSSet"                     QSet<QString> when every member is a string, else QVariantList
//   "NSNull"                    QVariant::fromValue(nullptr)
//   a registered value class    its own QVariant type (ArchiveClassRegistry::registerValueClass); a plain
//                               value, allowed by decodePropertyList and by its class name
//   a registered class          ArchivablePtr inside the QVariant; the same object for every reference
//   nil or a missing key        an invalid QVariant (scalars: 0, false; geometry: zero)
#pragma once

#include "Platform/Archive/ArchiveClassRegistry.h"
#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class KeyedUnarchiver
{
public:
    // Nesting of objects and collections (references included) beyond this is refused.
    static constexpr int kMaxDepth = 256;
    // A tree of plain values may share entries, but expanded it stays below this, so that walking or
    // writing it again cannot hang.
    static constexpr qint64 kMaxExpandedValues = 4 * 1024 * 1024;

    explicit KeyedUnarchiver(const QByteArray &data,
                             const ArchiveClassRegistry &registry = ArchiveClassRegistry::shared());
    KeyedUnarchiver(const KeyedUnarchiver &) = delete;
    KeyedUnarchiver &operator=(const KeyedUnarchiver &) = delete;

    // The root object ("root" at the top level) of an archive, checked as decodeObject<T> checks it;
    // null and *error when the archive is damaged or holds no such root.
    template<class T>
    static std::shared_ptr<T> unarchivedObject(const QByteArray &data, Error *error = nullptr,
                                               const ArchiveClassRegistry &registry = ArchiveClassRegistry::shared())
    {
        KeyedUnarchiver unarchiver(data, registry);
        std::shared_ptr<T> root = unarchiver.decodeObject<T>(rootKey());
        if (!root && !unarchiver.hasError())
            unarchiver.failWithError(QStringLiteral("the archive holds no root object."));
        return unarchiver.finish(error) ? root : nullptr;
    }
    // The root of an archive of plain values (strings, numbers, data, dates, arrays, dictionaries,
    // sets, null markers), as the sync files and per-database values hold them.
    static QVariant unarchivedPropertyList(const QByteArray &data, Error *error = nullptr);
    // The root of an archive, allowed to be any of `allowedClasses`.
    static QVariant unarchivedObjectOfClasses(const QByteArray &data, const QStringList &allowedClasses,
                                              Error *error = nullptr,
                                              const ArchiveClassRegistry &registry = ArchiveClassRegistry::shared());

    bool containsValueForKey(const QString &key) const;

    // Scalars: a missing key gives 0 or false; a value of another kind, or out of range, fails.
    bool decodeBool(const QString &key);
    qint32 decodeInt32(const QString &key);
    qint64 decodeInt64(const QString &key);
    float decodeFloat(const QString &key);
    double decodeDouble(const QString &key);

    // A missing key or nil gives a null value; a value of another kind fails.
    QString decodeString(const QString &key);
    QByteArray decodeData(const QString &key);
    QDateTime decodeDate(const QString &key);
    QPointF decodePoint(const QString &key);
    QSizeF decodeSize(const QString &key);
    QRectF decodeRect(const QString &key);

    // Any tree of plain values, no objects.
    QVariant decodePropertyList(const QString &key);
    // A value whose kinds (and, inside collections, whose elements' kinds) are all among `allowedClasses`.
    QVariant decodeObjectOfClasses(const QString &key, const QStringList &allowedClasses);
    // An object of a registered class; when `allowedClasses` is given, only of those.
    ArchivablePtr decodeArchivable(const QString &key, const QStringList &allowedClasses = {});

    // An object that is a T (or derives from it).
    template<class T> std::shared_ptr<T> decodeObject(const QString &key)
    {
        const ArchivablePtr object = decodeArchivable(key);
        if (!object)
            return nullptr;
        std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(object);
        if (!typed)
            failWrongClass(key, object.get());
        return typed;
    }
    // An "NSArray" whose elements are all objects that are T.
    template<class T> QList<std::shared_ptr<T>> decodeArrayOfObjects(const QString &key)
    {
        QList<std::shared_ptr<T>> result;
        const QVariantList list = decodeArrayOfArchivables(key);
        result.reserve(list.size());
        for (const QVariant &element : list) {
            const ArchivablePtr object = element.value<ArchivablePtr>();
            if (!object) {
                // nil ("$null") stands in the array where an object belongs.
                failDamaged(QStringLiteral("the array under “%1” holds nothing where an object belongs.").arg(key));
                return {};
            }
            std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(object);
            if (!typed) {
                failWrongClass(key, object.get());
                return {};
            }
            result.append(std::move(typed));
        }
        return result;
    }

    // Makes decoding fail (a factory that finds a value it cannot accept).
    void failWithError(const QString &description);
    bool hasError() const { return !m_error.isNull(); }
    const Error &error() const { return m_error; }
    // True when nothing failed; otherwise fills *error.
    bool finish(Error *error) const;

    // Objects archived under `archivedName` decode as `className` in this unarchiver, before the
    // registry's aliases apply; an empty className removes the override.
    void setClassNameForArchivedName(const QString &archivedName, const QString &className);
    QString classNameForArchivedName(const QString &archivedName) const;

    // An override for the lifetime of the scope; the mapping in force before is restored afterwards.
    class ClassNameScope
    {
    public:
        ClassNameScope(KeyedUnarchiver &unarchiver, const QString &archivedName, const QString &className);
        ~ClassNameScope();
        ClassNameScope(const ClassNameScope &) = delete;
        ClassNameScope &operator=(const ClassNameScope &) = delete;

    private:
        KeyedUnarchiver &m_unarchiver;
        QString m_archivedName;
        std::optional<QString> m_previous;
    };

    static QString rootKey();

private:
    struct Allowed;
    struct Decoded;

    QVariant decodeValue(const QString &key, const Allowed &allowed);
    QVariantList decodeArrayOfArchivables(const QString &key);
    Decoded decodeReference(const QVariant &reference, const Allowed &allowed);
    Decoded decodeEntry(quint64 index, const Allowed &allowed);
    Decoded decodeObjectEntry(quint64 index, const QVariantMap &entry, const Allowed &allowed);
    Decoded decodeCollection(const QString &className, const QVariantMap &entry, const Allowed &allowed);
    Decoded decodeValueClass(const ArchiveClassRegistry::ValueClass &valueClass, const QVariantMap &entry,
                             const Allowed &allowed);
    Decoded decodeRegistered(const QString &archivedName, const QVariantMap &entry, const Allowed &allowed);
    QVariant scalarForKey(const QString &key);
    QString geometryString(const QString &key);
    void failWrongClass(const QString &key, const Archivable *object);
    void failDamaged(const QString &description);
    Decoded damaged(const QString &description);

    const ArchiveClassRegistry &m_registry;
    QVariantList m_objects;
    QVariantMap m_current;
    QHash<quint64, std::shared_ptr<const Decoded>> m_decoded;
    QSet<quint64> m_decoding;
    QHash<QString, QString> m_classOverrides;
    int m_depth = 0;
    Error m_error;
};
