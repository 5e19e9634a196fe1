// A two-way conversion between a value and the text a field shows: time spans, prices, amounts in a
// currency. Text fields and table cells are bound through one (Binder); model code uses them headless.
// An instance is used by one thread at a time.
#pragma once

#include <QString>
#include <QVariant>

class Formatter
{
public:
    virtual ~Formatter() = default;

    // The text for a value; empty text for null or a value the formatter cannot show.
    virtual QString stringForObjectValue(const QVariant &value) const = 0;
    // Reads text a user typed into *value (null for empty text). Text that cannot be read answers false,
    // leaves *value alone and fills *errorDescription with a sentence the user understands.
    virtual bool getObjectValue(QVariant *value, const QString &text, QString *errorDescription = nullptr) const = 0;
};
