/*
 * Stores a sort descriptor in the user defaults as a two-entry map and reads it back, checking
 * types so that a malformed stored value reads as no order. The key-based functions wrap those two
 * conversions around one UserDefaults lookup or store.
 */
#include "Additions/UserDefaultsAdditions.h"

namespace UserDefaultsAdditions {

namespace {
const QString kKeyPath = QStringLiteral("keyPath");
const QString kAscending = QStringLiteral("ascending");
} // namespace

QVariantMap storedFormOfSortDescriptor(const SortDescriptor &descriptor)
{
    // These keys must match the ones sortDescriptorFromStoredForm reads back.
    return {{kKeyPath, descriptor.keyPath()}, {kAscending, descriptor.ascending()}};
}

std::optional<SortDescriptor> sortDescriptorFromStoredForm(const QVariant &storedValue)
{
    // Anything but a record (left by another version) counts as no stored order.
    if (storedValue.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap stored = storedValue.toMap();
    const QVariant keyPath = stored.value(kKeyPath);
    // The key path must be a non-empty string; a number or a value of any other type is not
    // converted.
    if (keyPath.typeId() != QMetaType::QString || keyPath.toString().isEmpty())
        return std::nullopt;
    // A missing "ascending" counts as true; a value of another type goes through QVariant::toBool.
    const QVariant ascending = stored.value(kAscending, true);
    // Document numbers such as "RE-2" and "RE-10" read naturally; every other key compares plainly.
    const auto comparison = keyPath.toString() == QLatin1String("nr") ? SortDescriptor::Comparison::Natural
                                                                       : SortDescriptor::Comparison::Compare;
    return SortDescriptor(keyPath.toString(), ascending.toBool(), comparison);
}

std::optional<SortDescriptor> sortDescriptorForKey(const UserDefaults &defaults, const QString &key)
{
    if (key.isEmpty())
        return std::nullopt;
    return sortDescriptorFromStoredForm(defaults.value(key));
}

std::optional<SortDescriptor> sortDescriptorForKey(const QString &key)
{
    return sortDescriptorForKey(UserDefaults::standard(), key);
}

void setSortDescriptor(UserDefaults &defaults, const std::optional<SortDescriptor> &descriptor, const QString &key)
{
    // An absent descriptor or an empty key is ignored, so it never erases an order that is already
    // stored.
    if (!descriptor || key.isEmpty())
        return;
    defaults.setValue(storedFormOfSortDescriptor(*descriptor), key);
}

} // namespace UserDefaultsAdditions
