/*
 * Reads a column's cell from an object, turns the value into display text and builds the sort a
 * header click asks for.
 */
#include "ViewsAndControls/Controllers/ArrangedColumn.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"

#include <QDateTime>
#include <QLocale>

QVariant ArrangedColumn::valueOf(const QVariant &object) const
{
    // A value function wins over the key path; with neither, the cell is the object itself.
    if (value)
        return value(object);
    return keyPath.isEmpty() ? object : KeyValue::valueForKeyPath(object, keyPath);
}

QString ArrangedColumn::displayText(const QVariant &value) const
{
    if (ValueComparison::isNil(value))
        return {};
    if (formatter)
        return formatter->stringForObjectValue(value);
    if (value.typeId() == qMetaTypeId<Decimal>())
        return value.value<Decimal>().toString();
    // Without a formatter, a date-time shows only its local date, in the locale's short format.
    if (value.typeId() == QMetaType::QDateTime)
        return QLocale().toString(value.toDateTime().toLocalTime().date(), QLocale::ShortFormat);
    return value.toString();
}

SortDescriptor ArrangedColumn::sortDescriptor(bool ascending) const
{
    // Only "nr" sorts naturally, so "9" comes before "10".
    const bool number = keyPath == QLatin1String("nr");
    return SortDescriptor(keyPath, ascending, number ? SortDescriptor::Comparison::Natural : SortDescriptor::Comparison::Compare);
}
