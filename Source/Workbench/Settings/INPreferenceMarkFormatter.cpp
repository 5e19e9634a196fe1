/*
 * Shows a true flag as its localised mark and a false one as empty text; reading back turns any
 * non-empty text into true and never fails.
 */
#include "Workbench/Settings/INPreferenceMarkFormatter.h"

#include "Platform/Foundation/StringTables.h"

INPreferenceMarkFormatter::INPreferenceMarkFormatter(QString mark)
    : m_mark(std::move(mark))
{ }

QString INPreferenceMarkFormatter::stringForObjectValue(const QVariant &value) const
{
    return value.toBool() ? localizedAppString(m_mark) : QString();
}

bool INPreferenceMarkFormatter::getObjectValue(QVariant *value, const QString &text, QString *) const
{
    *value = !text.isEmpty();
    return true;
}
