// Sort orders kept in the user defaults as records {"keyPath": string, "ascending": bool}, read back as
// sort descriptors (the document number "nr" in natural order). Safe on any thread.
#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Predicates/SortDescriptor.h"

#include <optional>

namespace UserDefaultsAdditions {

// The descriptor stored under `key`; nothing for an empty key or when no usable record is stored
// (no record, no key path). A record without "ascending" sorts ascending.
std::optional<SortDescriptor> sortDescriptorForKey(const UserDefaults &defaults, const QString &key);
std::optional<SortDescriptor> sortDescriptorForKey(const QString &key); // the standard defaults

// The record of a descriptor, and the descriptor a record gives (as sortDescriptorForKey reads it).
QVariantMap storedFormOfSortDescriptor(const SortDescriptor &descriptor);
std::optional<SortDescriptor> sortDescriptorFromStoredForm(const QVariant &stored);

// Stores the descriptor's record under `key`; nothing (no descriptor, an empty key) stores nothing.
void setSortDescriptor(UserDefaults &defaults, const std::optional<SortDescriptor> &descriptor, const QString &key);

} // namespace UserDefaultsAdditions
