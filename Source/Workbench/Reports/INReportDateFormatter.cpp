/*
 * Turns a date value into the locale's short date-and-time text in local time, and never parses
 * text back.
 */
#include "Workbench/Reports/INReportDateFormatter.h"

#include <QDateTime>
#include <QLocale>

QString INReportDateFormatter::stringForObjectValue(const QVariant &value) const
{
    const QDateTime date = value.toDateTime();
    // A value that is not a valid date, null included, shows as empty text.
    return date.isValid() ? QLocale().toString(date.toLocalTime(), QLocale::ShortFormat) : QString();
}

bool INReportDateFormatter::getObjectValue(QVariant *value, const QString &text, QString *errorDescription) const
{
    Q_UNUSED(value);
    Q_UNUSED(text);
    if (errorDescription)
        *errorDescription = QStringLiteral("Report cells cannot be edited");
    return false;
}
