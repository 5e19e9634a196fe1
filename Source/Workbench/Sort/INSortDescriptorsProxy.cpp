/*
 * Answers a sort order for a key spelled in a small grammar; once a value has been stored,
 * valueForKey returns that value instead. sortDescriptorsForKey does the parsing that valueForKey
 * falls back on.
 */
#include "Workbench/Sort/INSortDescriptorsProxy.h"

INSortDescriptorsProxy &INSortDescriptorsProxy::shared()
{
    static INSortDescriptorsProxy proxy;
    return proxy;
}

QList<SortDescriptor> INSortDescriptorsProxy::sortDescriptorsForKey(const QString &key) const
{
    QString path = key;
    // Only the first "+" counts: "a+b+_name" leaves "b+_name", which sorts ascending on that
    // literal path.
    const qsizetype plus = path.indexOf(QLatin1Char('+'));
    if (plus >= 0)
        path = path.mid(plus + 1);
    bool ascending = true;
    if (path.startsWith(QLatin1Char('_'))) {
        ascending = false;
        path.remove(0, 1);
    }
    SortDescriptor::Comparison comparison = SortDescriptor::Comparison::Compare;
    if (path.startsWith(QLatin1Char('@'))) {
        comparison = SortDescriptor::Comparison::CaseInsensitive;
        path.remove(0, 1);
    }
    // The prefixes are already removed at this point, so every remaining "@" stands for a dot:
    // "@a@b" ends as "a.b", compared case-insensitively.
    path.replace(QLatin1Char('@'), QLatin1Char('.'));
    return { SortDescriptor(path, ascending, comparison) };
}

QVariant INSortDescriptorsProxy::valueForKey(const QString &key) const
{
    if (m_value)
        return *m_value;
    return QVariant::fromValue(sortDescriptorsForKey(key));
}

void INSortDescriptorsProxy::setValueForKey(const QVariant &value, const QString &key)
{
    Q_UNUSED(key);
    m_value = value;
}
