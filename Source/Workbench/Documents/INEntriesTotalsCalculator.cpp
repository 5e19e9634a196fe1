#include "Workbench/Documents/INEntriesTotalsCalculator.h"

#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"

namespace {

QString codeOf(const MOEntry *entry)
{
    return entry->currency() ? entry->currency()->code() : QString();
}

} // namespace

void INEntriesTotalsCalculator::setContent(const QList<MOEntry *> &content, const QString &defaultCode)
{
    m_content = content;
    m_defaultCode = defaultCode;
    update(m_selectedCode.isEmpty() ? defaultCode : m_selectedCode);
}

void INEntriesTotalsCalculator::setSelectedCode(const QString &code)
{
    update(code);
}

void INEntriesTotalsCalculator::update(const QString &wanted)
{
    m_codes.clear();
    for (const MOEntry *entry : std::as_const(m_content)) {
        const QString code = codeOf(entry);
        if (!code.isEmpty() && !m_codes.contains(code))
            m_codes.append(code);
    }
    m_codes.sort();
    m_selectedCode = m_codes.contains(wanted) ? wanted : m_codes.value(0);
    m_entries.clear();
    m_net = Decimal::zero();
    m_gross = Decimal::zero();
    for (MOEntry *entry : std::as_const(m_content)) {
        if (codeOf(entry) != m_selectedCode)
            continue;
        m_entries.append(entry);
        m_net = m_net + entry->net();
        m_gross = m_gross + entry->gross();
    }
}
