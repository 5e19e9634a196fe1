/*
 * Maps model-file type names to AttributeType and back, and converts values of any kind into the
 * form an attribute's type stores. coerced keeps a nil value null, then branches on the
 * attribute's type. Decimal values are handled before generic QVariant conversion, and values that
 * cannot be read as the type become null. All three integer types produce qint64, whatever their
 * width.
 */
#include "Platform/ObjectStore/AttributeDescription.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/ValueComparison.h"

#include <QDateTime>

#include <array>
#include <utility>

namespace {

// One table serves both lookups, so a type added here is known in both directions; each lookup
// scans it linearly.
constexpr std::array<std::pair<AttributeType, const char *>, 10> kTypeNames { {
    { AttributeType::String, "string" },
    { AttributeType::Integer16, "int16" },
    { AttributeType::Integer32, "int32" },
    { AttributeType::Integer64, "int64" },
    { AttributeType::Decimal, "decimal" },
    { AttributeType::Double, "double" },
    { AttributeType::Boolean, "bool" },
    { AttributeType::Date, "date" },
    { AttributeType::Binary, "binary" },
    { AttributeType::PropertyList, "plist" },
} };

// Bool counts as an integer, so true and false coerce exactly to 1 and 0 rather than going through
// a double.
bool hasIntegerType(const QVariant &value)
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
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<AttributeType> AttributeDescription::typeFromName(const QString &name)
{
    for (const auto &[type, text] : kTypeNames) {
        if (name == QLatin1String(text))
            return type;
    }
    // Names must match exactly, so "String" or "Int16" gives nullopt.
    return std::nullopt;
}

QString AttributeDescription::typeName(AttributeType type)
{
    for (const auto &[candidate, text] : kTypeNames) {
        if (candidate == type)
            return QString::fromLatin1(text);
    }
    return {};
}

QVariant AttributeDescription::coerced(const QVariant &value) const
{
    // Nil is settled first, so no branch below sees a null value.
    if (ValueComparison::isNil(value))
        return {};
    switch (type) {
    case AttributeType::String:
        if (value.metaType() == QMetaType::fromType<QString>())
            return value;
        if (ValueComparison::isDecimal(value))
            return value.value<Decimal>().toString();
        return value.canConvert<QString>() ? QVariant(value.toString()) : QVariant();
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64: {
        if (ValueComparison::isDecimal(value))
            return value.value<Decimal>().toInt64();
        if (hasIntegerType(value))
            return value.toLongLong();
        bool ok = false;
        const double real = value.toDouble(&ok);
        if (ok)
            return qint64(real);
        return {};
    }
    case AttributeType::Decimal: {
        if (ValueComparison::isDecimal(value))
            return value;
        if (hasIntegerType(value))
            return QVariant::fromValue(Decimal(value.toLongLong()));
        // A string is parsed straight into a Decimal, so its digits are not first rounded to a
        // double.
        if (value.metaType() == QMetaType::fromType<QString>()) {
            bool ok = false;
            const Decimal parsed = Decimal::fromString(value.toString(), &ok);
            return ok ? QVariant::fromValue(parsed) : QVariant();
        }
        bool ok = false;
        const double real = value.toDouble(&ok);
        return ok ? QVariant::fromValue(Decimal::fromDouble(real)) : QVariant();
    }
    case AttributeType::Double: {
        if (ValueComparison::isDecimal(value))
            return value.value<Decimal>().toDouble();
        bool ok = false;
        const double real = value.toDouble(&ok);
        return ok ? QVariant(real) : QVariant();
    }
    case AttributeType::Boolean:
        // A Decimal is true unless it is zero; other values use QVariant's own truth rules.
        if (ValueComparison::isDecimal(value))
            return !value.value<Decimal>().isZero();
        return value.toBool();
    case AttributeType::Date: {
        const QDateTime date = value.toDateTime();
        // Valid dates are kept in UTC so that equal instants from different zones store alike; an
        // unreadable date becomes null.
        return date.isValid() ? QVariant(date.toUTC()) : QVariant();
    }
    case AttributeType::Binary:
        if (value.metaType() == QMetaType::fromType<QByteArray>())
            return value;
        return value.canConvert<QByteArray>() ? QVariant(value.toByteArray()) : QVariant();
    case AttributeType::PropertyList:
        // Property-list values pass through unchanged, with no check of their contents.
        return value;
    }
    return {};
}
