/*
 * Before any entry is migrated, beginEntityMapping makes sure the destination has an entry type
 * for each built-in name. It fills these types from the old per-type parameters, defaults and name
 * rules, saves them with a flush, and records each type name's object ID in m_types.
 * createDestinationInstances then links every migrated entry to the type named by its source
 * "type" value, using that map. Because of this, the begin step must run before any instances are
 * created.
 */
#include "Migration/Store/INEntryToEntryMigrationPolicy_20.h"

#include "Migration/Store/INMigrationLookups.h"
#include "Migration/Store/INMigrationParameters.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

#include <QSet>

namespace {

const QString kEntryType = QStringLiteral("EntryType");
const QString kTypeName = QStringLiteral("typeName");

// Per-type parameter key formats and the document-type attribute each fills.
const std::pair<const char *, const char *> kTypeParameters[] = {
    { "INDocumentLabel%1", "label" },   { "INNumberFormat%1", "numberFormat" }, { "INCounter%1", "counter" },
    { "INDocumentHeader%1", "header" }, { "INDocumentFooter%1", "footer" },     { "INDocumentDue%1", "dueDays" },
    { "INEmailSubject%1", "emailSubject" }, { "INEmailBody%1", "emailBody" },
};

// Number format given to a type that has none, neither from an old parameter nor already stored.
const QString kDefaultNumberFormat = QStringLiteral("<t><counter_4>counter</counter_4></t>");

} // namespace

bool INEntryToEntryMigrationPolicy_20::beginEntityMapping(const EntityMapping &mapping, MigrationManager &manager,
                                                          Error *error)
{
    if (!EntityMigrationPolicy::beginEntityMapping(mapping, manager, error))
        return false;
    ManagedObjectContext &destination = manager.destinationContext();
    const QStringList &names = MOEntry::builtInEntryTypeNames();
    // The position in the built-in list becomes the type's sidebarOrder, starting at 0.
    for (int order = 0; order < names.size(); ++order) {
        const QString &name = names.at(order);
        // An existing type of the same name is reused, so no second type of that name is inserted.
        ManagedObject *type = INMigrationLookups::lastObjectWithValue(destination, kEntryType, kTypeName, name);
        if (!type) {
            type = destination.insertNewObject(kEntryType);
            type->setValueForKey(name, kTypeName);
        }
        type->setValueForKey(name, QStringLiteral("attributeContext"));
        // For a type named N, "INCounter%1" reads the old parameter "INCounterN". Invalid or null
        // values are skipped, so any value already on the type stays.
        for (const auto &[format, key] : kTypeParameters) {
            const QVariant value
                = INMigrationParameters::value(manager.sourceContext(), QString::fromLatin1(format).arg(name));
            if (value.isValid() && !value.isNull())
                type->setValueForKey(value, QString::fromLatin1(key));
        }
        type->setValueForKey(order, QStringLiteral("sidebarOrder"));
        type->setValueForKey(true, QStringLiteral("isBuiltIn"));
        // An empty label falls back to the name's localised text from the "Internal" table.
        if (type->valueForKey(QStringLiteral("label")).toString().isEmpty())
            type->setValueForKey(
                localizedAppString(StringTables::shared().localizedString(name, QStringLiteral("Internal"))),
                QStringLiteral("label"));
        if (type->valueForKey(QStringLiteral("numberFormat")).toString().isEmpty())
            type->setValueForKey(kDefaultNumberFormat, QStringLiteral("numberFormat"));
        // Reminder types can be attached and do not show in the sidebar; all other types show
        // there.
        const bool attachable = MOEntry::isReminderEntryTypeName(name);
        type->setValueForKey(attachable, QStringLiteral("isAttachable"));
        type->setValueForKey(!attachable, QStringLiteral("showsInSidebar"));
        type->setValueForKey(MOEntry::isBalancingEntryTypeName(name), QStringLiteral("acceptsPayment"));
        type->setValueForKey(MOEntry::isInvoiceEntryTypeName(name), QStringLiteral("showsFiltersInSidebar"));
        type->setValueForKey(MOEntry::balanceTypeForEntryTypeName(name), QStringLiteral("balanceType"));
        type->setValueForKey(MOEntry::stockModifierForEntryTypeName(name), QStringLiteral("stockModifier"));
        type->setValueForKey(MOEntry::isOrderConfirmationEntryTypeName(name), QStringLiteral("usesCostPrices"));
    }
    // Saved now, so that the documents can be given their types by ID in the batches to come (the flush
    // replaces the contexts: the objects above are gone, their saved rows stay).
    if (!manager.flush(error))
        return false;
    // Rebuilt from the saved store, so it holds object IDs that stay valid after the flush.
    m_types.clear();
    QSet<QString> builtIn;
    for (ManagedObject *type : manager.destinationContext().executeFetchRequest(FetchRequest(kEntryType))) {
        const QString name = type->valueForKey(kTypeName).toString();
        // A built-in type wins over any other type of its name; among the others the last one does.
        const bool isBuiltIn = type->valueForKey(QStringLiteral("isBuiltIn")).toBool();
        // If a non-built-in "X" comes first, the built-in "X" that follows overwrites it. If the
        // built-in one comes first, the later non-built-in one is skipped. Types with an empty
        // name are never mapped.
        if (name.isEmpty() || (builtIn.contains(name) && !isBuiltIn))
            continue;
        m_types.insert(name, type->objectID());
        if (isBuiltIn)
            builtIn.insert(name);
    }
    return true;
}

bool INEntryToEntryMigrationPolicy_20::createDestinationInstances(ManagedObject &source, const EntityMapping &mapping,
                                                                  MigrationManager &manager, Error *error)
{
    if (!EntityMigrationPolicy::createDestinationInstances(source, mapping, manager, error))
        return false;
    ManagedObject *entry = INMigrationLookups::instanceOf(manager, mapping, source);
    // A source type name with no entry in the map leaves entryType unset.
    const auto type = m_types.constFind(source.valueForKey(QStringLiteral("type")).toString());
    if (entry && type != m_types.constEnd()) {
        // Resolved in the current destination context, since the flush replaced the one the types
        // were created in.
        if (ManagedObject *object = manager.destinationContext().objectWithID(*type))
            entry->setValueForKey(object->toVariant(), QStringLiteral("entryType"));
    }
    return true;
}
