/*
 * Rewrites user-defaults settings left by earlier versions: fix first rewrites the client sort
 * keys of two lists for model 20, then sets the recent-documents flag. Each step reads the stored
 * value first, so a second run on a later launch changes nothing.
 */
#include "Storage/Launch/INApplicationMigrations.h"

#include "Additions/SortDefaultsKeys.h"
#include "Platform/Foundation/UserDefaults.h"

const QString INApplicationMigrations::kClearRecentDocumentsKey = QStringLiteral("INClearRecentDocuments");

void INApplicationMigrations::fix(UserDefaults &defaults)
{
    fix_20(defaults);
    fix_ClearRecentDocuments(defaults);
}

void INApplicationMigrations::fix_20(UserDefaults &defaults)
{
    fixClientSortKey_20(QStringLiteral("ClientList"), defaults);
    fixClientSortKey_20(QStringLiteral("PaymentClientList"), defaults);
}

void INApplicationMigrations::fixClientSortKey_20(const QString &listName, UserDefaults &defaults)
{
    const QString key = SortDefaultsKeys::forSortKey(listName);
    const QVariant stored = defaults.value(key);
    if (stored.typeId() != QMetaType::QString)
        return;
    const QString sortKey = stored.toString();
    // A rewritten value such as "defaultContact.lastName" matches neither name, so a later launch
    // leaves it as it is.
    if (sortKey == QLatin1String("firstName") || sortKey == QLatin1String("lastName"))
        defaults.setValue(QStringLiteral("defaultContact.") + sortKey, key);
}

void INApplicationMigrations::fix_ClearRecentDocuments(UserDefaults &defaults)
{
    if (!defaults.boolValue(kClearRecentDocumentsKey))
        defaults.setValue(true, kClearRecentDocumentsKey);
}
