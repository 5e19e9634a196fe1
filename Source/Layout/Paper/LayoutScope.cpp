/*
 * Holds the fixed tables for layout scopes: the scope list, the mapping from legacy layout keys
 * and English fallback names. Each table is built once as a function-local static. Display names
 * come from the "Internal" string table first, then from the fallback table, and are always
 * finally passed through localizedAppString.
 */
#include "Layout/Paper/LayoutScope.h"

#include "Platform/Foundation/StringTables.h"

#include <QHash>

namespace LayoutScope {

const QStringList &allLayoutScopes()
{
    static const QStringList scopes = {
        QStringLiteral("Entry"),          QStringLiteral("Attachment"),    QStringLiteral("StatementReport"),
        QStringLiteral("CatalogReport"),  QStringLiteral("PaymentsReport"), QStringLiteral("EntriesReport"),
        QStringLiteral("ClientReport"),
    };
    return scopes;
}

QString layoutScopeForLegacyLayoutKey(const QString &key)
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("_$(EntryLayout)"), QStringLiteral("Entry")},
        {QStringLiteral("_$(EntryReportLayout)"), QStringLiteral("EntriesReport")},
        {QStringLiteral("_$(CatalogReportLayout)"), QStringLiteral("CatalogReport")},
        {QStringLiteral("_$(PaymentListLayout)"), QStringLiteral("StatementReport")},
        {QStringLiteral("_$(PaymentReportLayout)"), QStringLiteral("PaymentsReport")},
    };
    // An unknown legacy key maps to "Entry", so every key gets some scope.
    return table.value(key, QStringLiteral("Entry"));
}

void enumerateLayoutScopes(const std::function<void(const QString &scope)> &block)
{
    // Calls `block` once per scope, in the order of allLayoutScopes.
    for (const QString &scope : allLayoutScopes())
        block(scope);
}

QString localizedLayoutScopeName(const QString &scope)
{
    // The English texts of the "Layout:<scope>" keys, used where the "Internal" table has none.
    static const QHash<QString, QString> names = {
        {QStringLiteral("Entry"), QStringLiteral("Documents")},
        {QStringLiteral("Attachment"), QStringLiteral("Attachments")},
        {QStringLiteral("StatementReport"), QStringLiteral("Account Statements")},
        {QStringLiteral("CatalogReport"), QStringLiteral("Catalog Reports")},
        {QStringLiteral("PaymentsReport"), QStringLiteral("Payment Reports")},
        {QStringLiteral("EntriesReport"), QStringLiteral("Document Reports")},
        {QStringLiteral("ClientReport"), QStringLiteral("Client Reports")},
    };
    const QString key = QStringLiteral("Layout:%1").arg(scope);
    QString text = StringTables::shared().localizedString(key, QStringLiteral("Internal"));
    // A result equal to the key is taken to mean that the table has no entry. A scope that is also
    // missing from `names` gives an empty string.
    if (text == key)
        text = names.value(scope);
    return localizedAppString(text);
}

} // namespace LayoutScope
