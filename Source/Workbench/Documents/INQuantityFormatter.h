// The formatter of a quantity field in a line-item row: formats and reads the quantity with the unit of
// the row it is shown in (the row's object's value for `unitKey`), so a time unit shows "2:30" where a
// piece unit shows "2.5". Without a unit the shared quantity formatter of units is used. Typed text is
// read as any quantity field reads it ("2,5", "2:30", "2h30m", …). Main thread only.
#pragma once

#include "Platform/Foundation/Formatter.h"

#include <functional>

class KeyValueCoding;
class MOUnit;

class INQuantityFormatter : public Formatter
{
public:
    // Answers the object of the row being formatted (the line item), or null.
    using RowObject = std::function<KeyValueCoding *()>;

    INQuantityFormatter(QString unitKey, RowObject rowObject);

    const QString &unitKey() const { return m_unitKey; }
    // The unit of the row's object, or null.
    MOUnit *unit() const;

    // The quantity as the row's unit writes it; empty for null or a value that is no number.
    QString stringForObjectValue(const QVariant &value) const override;
    // Empty text is no quantity (null).
    bool getObjectValue(QVariant *value, const QString &text, QString *errorDescription = nullptr) const override;

private:
    QString m_unitKey;
    RowObject m_rowObject;
};
