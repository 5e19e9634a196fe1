#include "Additions/UserDefaultsAdditions.h"

namespace UserDefaultsAdditions {

std::optional<SortDescriptor> sortDescriptorForKey(const UserDefaults &defaults, const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    const QVariantMap stored = defaults.dictionaryValue(key);
    const QVariant keyPath = stored.value(QStringLiteral("keyPath"));
    if (keyPath.typeId() != QMetaType::QString || keyPath.toString().isEmpty())
        return std::nullopt;
    const QVariant ascending = stored.value(QStringLiteral("ascending"), true);
    // Document numbers such as "RE-2" and "RE-10" read naturally; every other key compares plainly.
    const auto comparison = keyPath.toString() == QLatin1String("nr") ? SortDescriptor::Comparison::Natural
                                                                       : SortDescriptor::Comparison::Compare;
    return SortDescriptor(keyPath.toString(), ascending.toBool(), comparison);
}

std::optional<SortDescriptor> sortDescriptorForKey(const QString &key)
{
    return sortDescriptorForKey(UserDefaults::standard(), key);
}

} // namespace UserDefaultsAdditions
