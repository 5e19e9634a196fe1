/*
 * Finishes the documents of the step to model 3 after every document has its destination instance,
 * so counterparts of created documents can be found wherever they fall in the mapping. For each
 * migrated document it links created documents through EntryLink objects, sets the currency,
 * composes header and footer, and moves counter custom-field values onto attributes. The three
 * counter fields are deleted only after the walk, because each document's values are matched to
 * their field by its name while it is processed.
 */
#include "Migration/Store/INEntryToEntryMigrationPolicy_3.h"

#include "Migration/Store/INMigrationCounters.h"
#include "Migration/Store/INMigrationLookups.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"
#include "Tokens/VQTokenParser.h"

bool INEntryToEntryMigrationPolicy_3::endEntityMapping(const EntityMapping &mapping, MigrationManager &manager,
                                                       Error *error)
{
    const VQTokenParser parser;
    // When the enumeration fails, false is returned before any counter field is removed.
    const bool done = manager.enumerateInstances(mapping, [&](ManagedObject &source,
                                                              const QList<ManagedObject *> &instances, Error *) {
        if (instances.isEmpty())
            return true;
        // The last instance stands for the document, as instanceOf chooses it too.
        ManagedObject &entry = *instances.last();
        ManagedObjectContext &destination = manager.destinationContext();
        // A created document that produced no destination object gets no link.
        for (const ManagedObject *created : source.relatedObjects(QStringLiteral("createdEntries"))) {
            ManagedObject *counterpart = INMigrationLookups::instanceOf(manager, mapping, *created);
            if (!counterpart)
                continue;
            ManagedObject *link = destination.insertNewObject(QStringLiteral("EntryLink"));
            link->setValueForKey(entry.toVariant(), QStringLiteral("sourceEntry"));
            link->setValueForKey(counterpart->toVariant(), QStringLiteral("destinationEntry"));
        }
        ManagedObject *currency
            = INMigrationLookups::currencyForCode(destination, source.valueForKey(QStringLiteral("currencyCode")).toString());
        // An empty or unknown currency code clears the currency instead of keeping a mapped value.
        entry.setValueForKey(currency ? currency->toVariant() : QVariant(), QStringLiteral("currency"));
        for (const char *key : { "header", "footer" }) {
            const QString text = entry.valueForKey(QString::fromLatin1(key)).toString();
            // Empty texts are left as they are instead of being composed.
            if (!text.isEmpty())
                entry.setValueForKey(parser.compose({ text }), QString::fromLatin1(key));
        }
        // Each call deletes the custom-field value it used; a value that is not a whole number
        // leaves that counter unset.
        INMigrationCounters::assignCounter(QStringLiteral("@counter"), entry, QStringLiteral("counterValue"));
        INMigrationCounters::assignCounter(QStringLiteral("@ccounter"), entry, QStringLiteral("ccounterValue"));
        INMigrationCounters::assignCounter(QStringLiteral("@pcounter"), entry, QStringLiteral("pcounterValue"));
        return true;
    }, error);
    if (!done)
        return false;
    // The fields go only after every document has read its values.
    for (const char *name : { "@counter", "@ccounter", "@pcounter" })
        INMigrationCounters::removeCounterField(manager.destinationContext(), QStringLiteral("Entry"),
                                                QString::fromLatin1(name));
    return EntityMigrationPolicy::endEntityMapping(mapping, manager, error);
}
