// Shows a stored payment status ("overdue", "partial", "open", "paid", or empty) as the word a list's
// Payment column gives the user ("Overdue", "Partly Paid", "Open", "Paid"; nothing for the empty
// status). The words come from the "Internal" string table, as the document status words do. Read only:
// a status is computed, never typed.
#pragma once

#include "Platform/Foundation/Formatter.h"

class INPaymentStatusFormatter : public Formatter
{
public:
    QString stringForObjectValue(const QVariant &value) const override;
    bool getObjectValue(QVariant *value, const QString &text, QString *errorDescription = nullptr) const override;
};
