/*
 * Resolves dotted key paths over KeyValueCoding objects, QVariantMap and QVariantList values. Each
 * step takes the head key, asks the current value for it and recurses on the rest; once an object
 * is reached, its own valueForKeyPath takes over. A head starting with "@" on a list runs a
 * collection operator over the values at the rest of the path. Unknown keys are reported to a
 * thread-local stack of UndefinedKeyRecorder objects, and the innermost recorder keeps the first
 * key reported until it is cleared.
 */
#include "Platform/KeyValue/KeyValueCoding.h"

#include "Platform/KeyValue/ValueComparison.h"

#include <QSet>

namespace {

// Objects travel in QVariant as KeyValueCoding pointers. object() recognises only this exact
// metatype, so a pointer stored under a subclass type is not treated as an object here.
const QMetaType kObjectType = QMetaType::fromType<KeyValueCoding *>();

// The innermost recorder on this thread; each recorder links to the one it hides.
thread_local KeyValue::UndefinedKeyRecorder *t_undefinedKeyRecorder = nullptr;

// Splits "a.b.c" into "a" and "b.c" (rest empty when there is no dot).
void splitHead(const QString &keyPath, QString &head, QString &rest)
{
    const qsizetype dot = keyPath.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        head = keyPath;
        rest.clear();
    } else {
        head = keyPath.left(dot);
        rest = keyPath.mid(dot + 1);
    }
}

QVariant valueAtRest(const QVariant &element, const QString &rest)
{
    return rest.isEmpty() ? element : KeyValue::valueForKeyPath(element, rest);
}

QVariantList valuesAtRest(const QVariantList &list, const QString &rest, bool skipNil)
{
    QVariantList values;
    values.reserve(list.size());
    for (const QVariant &element : list) {
        QVariant value = valueAtRest(element, rest);
        // Operators skip nil values, so "@avg" and "@min" see only real entries.
        if (skipNil && ValueComparison::isNil(value))
            continue;
        values.append(std::move(value));
    }
    return values;
}

// Sum of numbers: integers stay integers until they overflow, a real makes the sum real, a Decimal makes
// it a Decimal (amounts are never summed through double). Non-numbers are skipped.
QVariant sumOf(const QVariantList &values, qsizetype *counted)
{
    // A first pass picks the result type for the whole list. For example, [1, 2.5] sums as a
    // double and [1, a Decimal] sums as a Decimal, whatever the order.
    enum class Kind { Integer, Real, Exact } kind = Kind::Integer;
    for (const QVariant &value : values) {
        if (ValueComparison::isDecimal(value))
            kind = Kind::Exact;
        else if (kind == Kind::Integer && ValueComparison::isReal(value))
            kind = Kind::Real;
    }
    qint64 integerSum = 0;
    double realSum = 0;
    Decimal exactSum;
    bool overflowed = false;
    *counted = 0;
    for (const QVariant &value : values) {
        // Booleans pass isNumber and add 0 or 1. Only counted values feed the average.
        if (!KeyValue::isNumber(value))
            continue;
        ++*counted;
        if (kind == Kind::Real) {
            realSum += value.toDouble();
        } else if (kind == Kind::Exact || overflowed) {
            exactSum += ValueComparison::toDecimal(value);
        } else {
            qint64 next = 0;
            // On overflow, the partial sum and the current value move into a Decimal, and later
            // values are added there. For example, INT64_MAX plus 1 gives the Decimal
            // 9223372036854775808.
            if (__builtin_add_overflow(integerSum, value.toLongLong(), &next)) {
                overflowed = true;
                exactSum = Decimal(integerSum) + Decimal(value.toLongLong());
            } else {
                integerSum = next;
            }
        }
    }
    if (kind == Kind::Real)
        return realSum;
    if (kind == Kind::Exact || overflowed)
        return QVariant::fromValue(exactSum);
    return integerSum;
}

QVariant averageOf(const QVariantList &values)
{
    qsizetype counted = 0;
    const QVariant sum = sumOf(values, &counted);
    // A list with no numbers averages to null rather than zero.
    if (counted == 0)
        return {};
    // A real sum gives a double average. Integer and Decimal sums are divided as Decimals, so an
    // average of integers is a Decimal.
    if (ValueComparison::isReal(sum))
        return sum.toDouble() / double(counted);
    return QVariant::fromValue(ValueComparison::toDecimal(sum) / Decimal(qint64(counted)));
}

QVariant extremeOf(const QVariantList &values, int wanted)
{
    QVariant best;
    for (const QVariant &value : values) {
        if (ValueComparison::isNil(value))
            continue;
        if (ValueComparison::isNil(best)) {
            best = value;
            continue;
        }
        const std::optional<int> order = ValueComparison::compare(value, best);
        // wanted is -1 for the minimum and 1 for the maximum. The first non-nil value starts as
        // best, and a pair that compare cannot order leaves best unchanged.
        if (order && *order * wanted > 0)
            best = value;
    }
    return best;
}

QVariantList distinct(const QVariantList &values)
{
    QVariantList result;
    for (const QVariant &value : values) {
        bool seen = false;
        // A linear scan with isEqual for each value; the first occurrence is kept and the original
        // order is preserved.
        for (const QVariant &kept : std::as_const(result)) {
            if (ValueComparison::isEqual(value, kept)) {
                seen = true;
                break;
            }
        }
        if (!seen)
            result.append(value);
    }
    return result;
}

QVariantList flattened(const QVariantList &values)
{
    QVariantList result;
    for (const QVariant &value : values) {
        // Only one level is flattened; elements that are not lists pass through unchanged.
        if (value.metaType() == QMetaType::fromType<QVariantList>())
            result.append(value.toList());
        else
            result.append(value);
    }
    return result;
}

// "@count", "@sum.total", ... applied to a list; `rest` is the key path after the operator.
QVariant applyOperator(const QVariantList &list, const QString &name, const QString &rest)
{
    // @count counts every element, nils included, and ignores any rest of the path.
    if (name == QLatin1String("@count"))
        return qint64(list.size());
    if (name == QLatin1String("@sum")) {
        qsizetype counted = 0;
        return sumOf(valuesAtRest(list, rest, true), &counted);
    }
    if (name == QLatin1String("@avg"))
        return averageOf(valuesAtRest(list, rest, true));
    if (name == QLatin1String("@min"))
        return extremeOf(valuesAtRest(list, rest, true), -1);
    if (name == QLatin1String("@max"))
        return extremeOf(valuesAtRest(list, rest, true), 1);
    if (name == QLatin1String("@unionOfObjects"))
        return valuesAtRest(list, rest, true);
    if (name == QLatin1String("@distinctUnionOfObjects"))
        return distinct(valuesAtRest(list, rest, true));
    if (name == QLatin1String("@unionOfArrays"))
        return flattened(valuesAtRest(list, rest, true));
    if (name == QLatin1String("@distinctUnionOfArrays"))
        return distinct(flattened(valuesAtRest(list, rest, true)));
    // An unknown operator gives null without reporting an undefined key.
    return {};
}

} // namespace

void KeyValueCoding::setValueForKey(const QVariant &value, const QString &key)
{
    // The base class sends every set to setValueForUndefinedKey, which ignores it.
    setValueForUndefinedKey(value, key);
}

QVariant KeyValueCoding::valueForKeyPath(const QString &keyPath) const
{
    QString head;
    QString rest;
    splitHead(keyPath, head, rest);
    const QVariant value = valueForKey(head);
    return rest.isEmpty() ? value : KeyValue::valueForKeyPath(value, rest);
}

void KeyValueCoding::setValueForKeyPath(const QVariant &value, const QString &keyPath)
{
    // Splitting at the last dot resolves everything before it as a path and sets only the final
    // key. For example, "owner.address.city" reads "owner.address" and sets "city" on the result.
    const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        setValueForKey(value, keyPath);
        return;
    }
    const QString key = keyPath.mid(dot + 1);
    const QVariant target = valueForKeyPath(keyPath.left(dot));
    if (KeyValueCoding *object = KeyValue::object(target)) {
        object->setValueForKey(value, key);
    } else if (target.metaType() == QMetaType::fromType<QVariantList>()) {
        for (const QVariant &element : target.toList()) {
            if (KeyValueCoding *elementObject = KeyValue::object(element))
                elementObject->setValueForKey(value, key);
        }
    }
}

QVariant KeyValueCoding::valueForUndefinedKey(const QString &key) const
{
    // Returns null after reporting the key to the current recorder, if there is one.
    KeyValue::UndefinedKeyRecorder::noteUndefinedKey(key);
    return {};
}

void KeyValueCoding::setValueForUndefinedKey(const QVariant &, const QString &) {}

namespace KeyValue {

KeyValueCoding *object(const QVariant &value)
{
    return value.metaType() == kObjectType ? value.value<KeyValueCoding *>() : nullptr;
}

QVariant fromObject(KeyValueCoding *object)
{
    return object ? QVariant::fromValue(object) : QVariant();
}

QVariant valueForKey(const QVariant &target, const QString &key)
{
    if (KeyValueCoding *targetObject = object(target))
        return targetObject->valueForKey(key);
    const QMetaType type = target.metaType();
    if (type == QMetaType::fromType<QVariantMap>())
        return target.toMap().value(key);
    if (type == QMetaType::fromType<QVariantList>()) {
        // On a list, a key starting with "@" runs that operator over the elements themselves. Any
        // other key is asked of each element, and nulls are kept so positions still line up.
        if (key.startsWith(QLatin1Char('@')))
            return applyOperator(target.toList(), key, QString());
        const QVariantList list = target.toList();
        QVariantList values;
        values.reserve(list.size());
        for (const QVariant &element : list)
            values.append(valueForKey(element, key));
        return values;
    }
    // A string, number or date has no keys; asking one for a key is an unknown key, as on an object.
    if (!ValueComparison::isNil(target))
        UndefinedKeyRecorder::noteUndefinedKey(key);
    return {};
}

QVariant valueForKeyPath(const QVariant &target, const QString &keyPath)
{
    if (keyPath.isEmpty())
        return target;
    if (KeyValueCoding *targetObject = object(target))
        return targetObject->valueForKeyPath(keyPath);
    QString head;
    QString rest;
    splitHead(keyPath, head, rest);
    // Operators are recognised only on lists; on a map, "@sum" is an ordinary key.
    if (head.startsWith(QLatin1Char('@')) && target.metaType() == QMetaType::fromType<QVariantList>())
        return applyOperator(target.toList(), head, rest);
    const QVariant value = valueForKey(target, head);
    return rest.isEmpty() ? value : valueForKeyPath(value, rest);
}

bool isWholeNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    // Booleans count as numbers, so sums and averages include them.
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return isWholeNumber(value) || ValueComparison::isDecimal(value);
    }
}

// Construction pushes this recorder as the thread's innermost one and destruction pops it, so
// recorders must be destroyed in the reverse order of construction, as scoped locals are.
UndefinedKeyRecorder::UndefinedKeyRecorder()
    : m_outer(t_undefinedKeyRecorder)
{
    t_undefinedKeyRecorder = this;
}

UndefinedKeyRecorder::~UndefinedKeyRecorder()
{
    t_undefinedKeyRecorder = m_outer;
}

void UndefinedKeyRecorder::clear()
{
    m_hasUndefinedKey = false;
    m_undefinedKey.clear();
}

void UndefinedKeyRecorder::noteUndefinedKey(const QString &key)
{
    UndefinedKeyRecorder *recorder = t_undefinedKeyRecorder;
    // Only the first undefined key is kept, and later ones are dropped until clear() is called.
    // With no recorder on the thread, nothing is recorded.
    if (!recorder || recorder->m_hasUndefinedKey)
        return;
    recorder->m_hasUndefinedKey = true;
    recorder->m_undefinedKey = key;
}

} // namespace KeyValue
