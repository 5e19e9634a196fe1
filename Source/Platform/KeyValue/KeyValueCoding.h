// Key-value coding: reading and writing values by key name and by dotted key path, the common language
// of stored objects, proxies, plain records, predicates, sort descriptors, placeholders and scripts.
// Thread rules are those of the object answering.
//
// Values travel as QVariant:
//   null              QVariant()  (an invalid QVariant; never a null QString inside a valid variant)
//   string            QString
//   integer, boolean  qint64, bool
//   real              double
//   decimal           Decimal     (amounts, quantities, rates)
//   date              QDateTime   (UTC)
//   binary            QByteArray
//   object            KeyValueCoding *  (QVariant::fromValue<KeyValueCoding *>(object)); identity counts
//   to-many           QVariantList of objects
//   record            QVariantMap (answers valueForKey by its keys)
// Other property-list values (QVariantList, QVariantMap) pass through unchanged.
#pragma once

#include <QString>
#include <QVariant>

class KeyValueCoding
{
public:
    virtual ~KeyValueCoding() = default;

    // The value for one key; a key the object does not know goes to valueForUndefinedKey.
    virtual QVariant valueForKey(const QString &key) const = 0;
    virtual void setValueForKey(const QVariant &value, const QString &key);

    // Walks "client.name", "lineItems.@sum.total", "@count" through to-one and to-many values.
    virtual QVariant valueForKeyPath(const QString &keyPath) const;
    virtual void setValueForKeyPath(const QVariant &value, const QString &keyPath);

    // Hooks for keys the object does not know: reading answers null, writing does nothing.
    virtual QVariant valueForUndefinedKey(const QString &key) const;
    virtual void setValueForUndefinedKey(const QVariant &value, const QString &key);
};

Q_DECLARE_METATYPE(KeyValueCoding *)

namespace KeyValue {

// The object a value holds, or null when it holds none.
KeyValueCoding *object(const QVariant &value);
QVariant fromObject(KeyValueCoding *object);

// valueForKey on anything that can answer it: an object, a QVariantMap record, or a list (which answers
// with the list of its elements' values, as to-many key paths do). Anything else answers null.
QVariant valueForKey(const QVariant &target, const QString &key);
// The same along a dotted key path, with the collection operators @count, @sum, @min, @max, @avg,
// @distinctUnionOfObjects and @unionOfObjects applied to lists.
QVariant valueForKeyPath(const QVariant &target, const QString &keyPath);

// Numeric view of a value: integers, reals, booleans and Decimals; anything else is not a number.
bool isNumber(const QVariant &value);
// Whole numbers only: the integer types, not booleans, reals or Decimals.
bool isWholeNumber(const QVariant &value);

// Notes, on the calling thread, the first key that reaches the default valueForUndefinedKey while it
// lives, so that a caller that must report bad key paths (placeholders of layouts) can tell "no such
// key" from "no value". Recorders nest; the innermost one notes. Not to be shared between threads.
class UndefinedKeyRecorder
{
public:
    UndefinedKeyRecorder();
    ~UndefinedKeyRecorder();
    UndefinedKeyRecorder(const UndefinedKeyRecorder &) = delete;
    UndefinedKeyRecorder &operator=(const UndefinedKeyRecorder &) = delete;

    bool hasUndefinedKey() const { return m_hasUndefinedKey; }
    // The first undefined key met; null when there was none.
    const QString &undefinedKey() const { return m_undefinedKey; }
    void clear();

    // Called by KeyValueCoding::valueForUndefinedKey.
    static void noteUndefinedKey(const QString &key);

private:
    UndefinedKeyRecorder *m_outer;
    bool m_hasUndefinedKey = false;
    QString m_undefinedKey;
};

} // namespace KeyValue
