/*
 * Keeps entries in insertion order and gives each a decimal identifier from a per-object counter.
 * Lookups by label or by the stored primary identifier scan the list from the front.
 */
#include "ViewsAndControls/AddressBook/ABMultiValue.h"

QString ABMultiValue::addValue(const QVariant &value, const QString &label)
{
    // Identifiers run 0, 1, 2 … within one object, and replacing a value keeps its entry's
    // identifier.
    const QString identifier = QString::number(m_nextIdentifier++);
    m_entries.append({identifier, label, value});
    return identifier;
}

void ABMultiValue::replaceValueAt(qsizetype index, const QVariant &value)
{
    // Indexes out of range are ignored.
    if (index >= 0 && index < m_entries.size())
        m_entries[index].value = value;
}

qsizetype ABMultiValue::primaryIndex() const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).identifier == m_primaryIdentifier)
            return i;
    }
    // An identifier that matches no entry falls back to the first entry.
    return m_entries.isEmpty() ? -1 : 0;
}

QVariant ABMultiValue::valueForLabel(const QString &label) const
{
    const qsizetype index = indexForLabel(label);
    return index < 0 ? QVariant() : m_entries.at(index).value;
}

QVariant ABMultiValue::valueForLabels(const QStringList &labels) const
{
    for (const QString &label : labels) {
        const QVariant value = valueForLabel(label);
        if (value.isValid())
            return value;
    }
    return {};
}

qsizetype ABMultiValue::indexForLabel(const QString &label) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).label == label)
            return i;
    }
    return -1;
}
