/*
 * Adds custom-field attributes to the store owner once the StoreOwner mapping ends. It fetches
 * StoreOwner from both the source and destination contexts. When both fetches return objects, it
 * makes two Attribute objects in the "StoreOwner" context, named by the localized "Custom 1" and
 * "Custom 2". For each attribute it makes an AttributeValue that holds the matching old field and
 * points at the destination owner. The base class's endEntityMapping runs afterwards either way.
 */
#include "Migration/Store/INStoreOwnerToStoreOwnerMigrationPolicy_3.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

bool INStoreOwnerToStoreOwnerMigrationPolicy_3::endEntityMapping(const EntityMapping &mapping,
                                                                 MigrationManager &manager, Error *error)
{
    const QString entity = QStringLiteral("StoreOwner");
    const QList<ManagedObject *> sources = manager.sourceContext().executeFetchRequest(FetchRequest(entity));
    const QList<ManagedObject *> owners = manager.destinationContext().executeFetchRequest(FetchRequest(entity));
    // If either fetch is empty, no attributes are made at all. Otherwise only the last object of
    // each list is used, so any other owners get no values.
    if (!sources.isEmpty() && !owners.isEmpty()) {
        ManagedObjectContext &destination = manager.destinationContext();
        const std::pair<const char *, const char *> fields[] = { { "Custom 1", "custom1" }, { "Custom 2", "custom2" } };
        for (const auto &[title, key] : fields) {
            ManagedObject *attribute = destination.insertNewObject(QStringLiteral("Attribute"));
            attribute->setValueForKey(entity, QStringLiteral("context"));
            attribute->setValueForKey(localizedAppString(QString::fromLatin1(title)), QStringLiteral("name"));
            ManagedObject *value = destination.insertNewObject(QStringLiteral("AttributeValue"));
            value->setValueForKey(attribute->toVariant(), QStringLiteral("attribute"));
            // Each title pairs with its old key, so "Custom 1" carries the source owner's custom1
            // value.
            value->setValueForKey(sources.last()->valueForKey(QString::fromLatin1(key)), QStringLiteral("value"));
            value->setValueForKey(owners.last()->toVariant(), QStringLiteral("owner"));
        }
    }
    // The base result is returned whether or not attributes were added.
    return EntityMigrationPolicy::endEntityMapping(mapping, manager, error);
}
