/*
 * Turns any key-value value into plain text by recursing through describe with a depth counter.
 * Nil becomes empty text, and scalar kinds are matched first by their exact meta-type, then
 * decimals and other numbers. Lists and maps are spelled out element by element, and key-value
 * objects are described through their "description" key. The public describe starts the recursion
 * at depth 0, and nothing is shared between calls.
 */
#include "Model/Scripting/ValueDescription.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

namespace {

// Records inside records are spelled out this deep, then abbreviated.
constexpr int kMaxDepth = 8;

// Checks run from the most specific kind to the most general, so a value that is both a number and
// convertible to text takes the number branch. Depth grows only inside lists and maps.
QString describe(const QVariant &value, int depth)
{
    if (ValueComparison::isNil(value))
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        // Truth values are written as 1 and 0, not as true and false.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest form that reads back to the same double, e.g. 0.1 gives "0.1" rather than
        // seventeen significant digits.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        // The date is converted to UTC first, so the fixed +0000 suffix holds; e.g. 14:00 at UTC+2
        // is written as 12:00:00 +0000.
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    case QMetaType::QByteArray:
        // Bytes are written as lowercase hex in angle brackets, e.g. the bytes 0x01 and 0xff give
        // "<01ff>".
        return QLatin1Char('<') + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('>');
    default:
        break;
    }
    if (ValueComparison::isDecimal(value))
        return value.value<Decimal>().toString();
    if (KeyValue::isNumber(value))
        return QString::number(value.toLongLong());
    // Scalars above are written at any depth; only lists, maps and objects nested past kMaxDepth
    // become "...".
    if (depth >= kMaxDepth)
        return QStringLiteral("...");
    if (value.metaType() == QMetaType::fromType<QVariantList>()
        || value.metaType() == QMetaType::fromType<QStringList>()) {
        QStringList parts;
        // A string list also goes through toList, so each string is described as a string: a list
        // of "a" and "b" gives (a, b).
        for (const QVariant &element : value.toList())
            parts.append(describe(element, depth + 1));
        return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QStringList parts;
        const QVariantMap map = value.toMap();
        // A QVariantMap iterates in key order, so b=1, a=2 gives {a = 2; b = 1}.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts.append(it.key() + QStringLiteral(" = ") + describe(it.value(), depth + 1));
        return QLatin1Char('{') + parts.join(QStringLiteral("; ")) + QLatin1Char('}');
    }
    if (KeyValueCoding *object = KeyValue::object(value)) {
        // An object that knows how to describe itself says so under "description".
        const QVariant description = object->valueForKey(QStringLiteral("description"));
        // An object whose description is not a string gives empty text rather than a converted
        // value.
        return description.metaType().id() == QMetaType::QString ? description.toString() : QString();
    }
    if (value.canConvert<QString>())
        return value.toString();
    return {};
}

} // namespace

namespace ValueDescription {

QString describe(const QVariant &value)
{
    return ::describe(value, 0);
}

} // namespace ValueDescription
