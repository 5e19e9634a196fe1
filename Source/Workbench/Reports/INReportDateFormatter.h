// The date columns of a report: a date and time with the locale's short date and short time, as the
// table shows them and the CSV export writes them. Any thread.
#pragma once

#include "Platform/Foundation/Formatter.h"

class INReportDateFormatter : public Formatter
{
public:
    QString stringForObjectValue(const QVariant &value) const override;
    // Report cells are not edited: nothing is read back.
    bool getObjectValue(QVariant *value, const QString &text, QString *errorDescription = nullptr) const override;
};
