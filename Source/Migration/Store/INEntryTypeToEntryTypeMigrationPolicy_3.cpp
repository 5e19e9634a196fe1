#include "Migration/Store/INEntryTypeToEntryTypeMigrationPolicy_3.h"

#include "Migration/Store/INMigrationLookups.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Tokens/VQTokenParser.h"

bool INEntryTypeToEntryTypeMigrationPolicy_3::createDestinationInstances(ManagedObject &source,
                                                                         const EntityMapping &mapping,
                                                                         MigrationManager &manager, Error *error)
{
    if (!EntityMigrationPolicy::createDestinationInstances(source, mapping, manager, error))
        return false;
    ManagedObject *type = INMigrationLookups::instanceOf(manager, mapping, source);
    if (!type)
        return true;
    if (source.valueForKey(QStringLiteral("isBuiltIn")).toBool())
        type->setValueForKey(
            MOEntry::balanceTypeForEntryTypeName(source.valueForKey(QStringLiteral("typeName")).toString()),
            QStringLiteral("balanceType"));
    // Every type's texts are read as composed token strings from now on, those of the user's own types too.
    // Composed, not wrapped: an ampersand or a "<" in the old text must stay text, not break the markup.
    for (const char *key : { "header", "footer" }) {
        const QString text = type->valueForKey(QString::fromLatin1(key)).toString();
        if (!text.isEmpty())
            type->setValueForKey(VQTokenParser().compose({ text }), QString::fromLatin1(key));
    }
    return true;
}
