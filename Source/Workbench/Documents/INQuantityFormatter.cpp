/*
 * Turns a quantity into text using the unit of the row currently being formatted, and turns typed
 * text back into a quantity. The row object is requested anew on every call, so one formatter
 * serves every row. Parsing never consults the unit.
 */
#include "Workbench/Documents/INQuantityFormatter.h"

#include "Additions/DecimalAdditions.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/KeyValue/KeyValueCoding.h"

INQuantityFormatter::INQuantityFormatter(QString unitKey, RowObject rowObject)
    : m_unitKey(std::move(unitKey))
    , m_rowObject(std::move(rowObject))
{ }

MOUnit *INQuantityFormatter::unit() const
{
    // No callback, a callback that answers null, or an empty key each yield no unit, and
    // formatting then falls back to the shared formatter.
    KeyValueCoding *row = m_rowObject ? m_rowObject() : nullptr;
    if (!row || m_unitKey.isEmpty())
        return nullptr;
    return dynamic_cast<MOUnit *>(KeyValue::object(row->valueForKey(m_unitKey)));
}

QString INQuantityFormatter::stringForObjectValue(const QVariant &value) const
{
    const Decimal quantity = DecimalAdditions::decimalFromValue(value);
    // A value that gives no number formats as empty text rather than as a placeholder.
    if (quantity.isNaN())
        return {};
    if (const MOUnit *rowUnit = unit())
        return rowUnit->formattedQuantity(quantity);
    return MOUnit::sharedNumberFormatter().toString(quantity);
}

bool INQuantityFormatter::getObjectValue(QVariant *value, const QString &text, QString *errorDescription) const
{
    std::optional<Decimal> quantity;
    Error error;
    if (!MOUnit::parseQuantityString(text, &quantity, &error)) {
        if (errorDescription)
            *errorDescription = error.localizedDescription();
        return false;
    }
    if (value)
        *value = DecimalAdditions::valueFromOptionalDecimal(quantity);
    return true;
}
