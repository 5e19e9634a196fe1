// Formatter of decimal hours as "h:mm" text and back, for units that count time. Parses numbers in the
// current locale. One instance is used by one thread at a time (units share one on the main thread).
#pragma once

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Formatter.h"

#include <QString>
#include <QVariant>

#include <memory>

class DecimalFormatter;

class INTimeFormatter : public Formatter
{
public:
    INTimeFormatter();
    ~INTimeFormatter() override;
    INTimeFormatter(const INTimeFormatter &) = delete;
    INTimeFormatter &operator=(const INTimeFormatter &) = delete;

    // "h:mm" of the hours, the sign written once ("-1:30"), minutes rounded to the nearest minute.
    // A value that is not a number (or NaN) gives empty text.
    QString stringForObjectValue(const QVariant &value) const override;

    // Reads "h", "h:mm" or "-h:mm": hours in the current locale's notation, then minutes (a number,
    // divided by 60), the leading sign applying to both. Empty text reads as no value (null). Text that
    // cannot be read leaves *value alone, fills *errorDescription and answers false.
    bool getObjectValue(QVariant *value, const QString &text, QString *errorDescription = nullptr) const override;

private:
    const DecimalFormatter &numberFormatter() const;

    mutable std::unique_ptr<DecimalFormatter> m_numberFormatter;
};
