/*
 * Shows a stored payment status as the word found for it in the Internal string table, passed
 * through localizedAppString; an empty status shows as empty text.
 */
#include "ViewsAndControls/Formatters/INPaymentStatusFormatter.h"

#include "Platform/Foundation/StringTables.h"

QString INPaymentStatusFormatter::stringForObjectValue(const QVariant &value) const
{
    const QString status = value.toString();
    return status.isEmpty() ? QString() : localizedAppString(StringTables::shared().localizedString(status, QStringLiteral("Internal")));
}

// Reading text back into a status always fails, with a message for the user.
bool INPaymentStatusFormatter::getObjectValue(QVariant *, const QString &, QString *errorDescription) const
{
    if (errorDescription)
        *errorDescription = localizedAppString(QStringLiteral("The payment status cannot be edited."));
    return false;
}
