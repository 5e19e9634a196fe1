// The seven layout scopes (which kind of data a layout is made for), their display names and the
// scopes of old layout keys. Fixed tables; safe on any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace LayoutScope {

// In order: "Entry", "Attachment", "StatementReport", "CatalogReport", "PaymentsReport",
// "EntriesReport", "ClientReport".
const QStringList &allLayoutScopes();
QString layoutScopeForLegacyLayoutKey(const QString &key);
void enumerateLayoutScopes(const std::function<void(const QString &scope)> &block);
// The name shown for a scope ("Documents" for "Entry").
QString localizedLayoutScopeName(const QString &scope);

} // namespace LayoutScope
