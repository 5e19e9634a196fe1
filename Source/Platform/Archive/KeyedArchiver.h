// Writes a graph of objects and values as a keyed archive (layout in KeyedArchiveFormat.h). Objects
// encode their values by key in Archivable::encodeWithCoder; an object reached twice is written once,
// so it comes back as one object. One archiver writes one archive, on one thread.
//
// Values encodeObject takes (in a QVariant or directly):
//   QString, QByteArray, bool, integers, float, double       a string, data or number entry
//   QDateTime                                                an "NSDate" object
//   QVariantList / QStringList                               an "NSArray" of the elements
//   QVariantMap / QVariantHash                               an "NSDictionary" with string keys
//   QSet<QString>                                            an "NSSet" of strings
//   QVariant::fromValue(nullptr)                             an "NSNull" object (a cleared value)
//   ArchivablePtr (QVariant::fromValue) or Archivable *      the object, written once however often reached
//   a type registered with ArchiveClassRegistry::registerValueClass   an object of its value class
//   an invalid QVariant or a null object                     nil (a key that decodes as nothing)
// Anything else, a date out of range, non-finite geometry or an object that contains itself makes
// the archive fail with an Error.
#pragma once

#include "Platform/Archive/ArchiveClassRegistry.h"
#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <memory>

class KeyedArchiver
{
public:
    // Nesting of objects and collections beyond this fails the archive rather than the stack.
    static constexpr int kMaxDepth = 256;

    explicit KeyedArchiver(const ArchiveClassRegistry &registry = ArchiveClassRegistry::shared());
    KeyedArchiver(const KeyedArchiver &) = delete;
    KeyedArchiver &operator=(const KeyedArchiver &) = delete;

    // The archive of one root object (under the top-level key "root"), or empty bytes and *error.
    static QByteArray archivedData(const Archivable &root, Error *error = nullptr,
                                   const ArchiveClassRegistry &registry = ArchiveClassRegistry::shared());
    static QByteArray archivedData(const QVariant &root, Error *error = nullptr,
                                   const ArchiveClassRegistry &registry = ArchiveClassRegistry::shared());

    // Encoders write into the object being encoded, or into the top level outside encodeWithCoder.
    // Objects are told apart by address, so an object passed by shared pointer is kept alive until the
    // archiver goes away (a temporary made inside encodeWithCoder cannot be mistaken for a later one at
    // the same address); one passed by raw pointer must outlive the archiver's use.
    void encodeObject(const QVariant &value, const QString &key);
    void encodeObject(const Archivable *object, const QString &key);
    template<class T> void encodeObject(const std::shared_ptr<T> &object, const QString &key)
    {
        store(key, referenceForObject(object.get(), std::shared_ptr<const Archivable>(object)));
    }
    // An "NSArray" of objects, in order.
    template<class T> void encodeArrayOfObjects(const QList<std::shared_ptr<T>> &objects, const QString &key)
    {
        QVariantList list;
        list.reserve(objects.size());
        for (const auto &object : objects)
            list.append(QVariant::fromValue(ArchivablePtr(object)));
        encodeObject(QVariant(list), key);
    }

    void encodeBool(bool value, const QString &key);
    void encodeInt32(qint32 value, const QString &key);
    void encodeInt64(qint64 value, const QString &key);
    void encodeFloat(float value, const QString &key);
    void encodeDouble(double value, const QString &key);
    // A null string or data is written as nil.
    void encodeString(const QString &value, const QString &key);
    void encodeData(const QByteArray &value, const QString &key);
    void encodeDate(const QDateTime &value, const QString &key);
    void encodePoint(const QPointF &value, const QString &key);
    void encodeSize(const QSizeF &value, const QString &key);
    void encodeRect(const QRectF &value, const QString &key);

    // Makes the archive fail (an object that finds it cannot be written).
    void failWithError(const QString &description);
    bool hasError() const { return !m_error.isNull(); }
    const Error &error() const { return m_error; }

    // The finished archive, or empty bytes and *error when anything failed. Ends the archiver's use.
    QByteArray encodedData(Error *error = nullptr);

private:
    QVariant referenceFor(const QVariant &value);
    QVariant referenceForObject(const Archivable *object, std::shared_ptr<const Archivable> keepAlive = nullptr);
    quint64 classEntry(const QString &className, const QStringList &chain);
    quint64 append(const QVariant &entry);
    QVariant collection(const char *className, QVariantMap values);
    void store(const QString &key, const QVariant &value);

    QVariant referenceForValueClass(const QVariant &value, const ArchiveClassRegistry::ValueClass &valueClass);

    const ArchiveClassRegistry &m_registry;
    QVariantList m_objects;
    QVariantMap m_top;
    QVariantMap *m_current = &m_top;
    QHash<const Archivable *, quint64> m_objectUids;
    QList<std::shared_ptr<const Archivable>> m_keptAlive; // what m_objectUids names by address
    QSet<const Archivable *> m_encoding;
    QHash<QString, quint64> m_stringUids;
    QHash<QString, quint64> m_classUids;
    quint64 m_nullUid = 0; // the null object's entry, once written
    int m_depth = 0;
    bool m_finished = false;
    Error m_error;
};
