/*
 * Copies parameters through the base policy and then rewrites only "INLayoutEntry". When its value
 * is an object URI for a source layout that is not a document layout, the value becomes a
 * reference to the destination counterpart of the last document layout fetched from the source. If
 * there is no such layout or no counterpart, the value is cleared.
 */
#include "Migration/Store/IND2PDefaultLayoutMigrationPolicy.h"

#include "Layout/Paper/LayoutScope.h"
#include "Migration/Store/INMigrationLookups.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

namespace {

// Old layout records name their kind by a legacy key ("_$(EntryLayout)"); a document layout is one whose
// key stands for the scope "Entry".
bool isDocumentLayout(const ManagedObject &layout)
{
    return LayoutScope::layoutScopeForLegacyLayoutKey(layout.valueForKey(QStringLiteral("layoutType")).toString())
        == QLatin1String("Entry");
}

} // namespace

bool IND2PDefaultLayoutMigrationPolicy::createDestinationInstances(ManagedObject &source, const EntityMapping &mapping,
                                                                   MigrationManager &manager, Error *error)
{
    if (!INParameterToParameterMigrationPolicy::createDestinationInstances(source, mapping, manager, error))
        return false;
    // Any other parameter keeps exactly what the base policy produced.
    if (source.valueForKey(QStringLiteral("name")).toString() != QLatin1String("INLayoutEntry"))
        return true;
    ManagedObject *parameter = INMigrationLookups::instanceOf(manager, mapping, source);
    const QVariant value = source.valueForKey(QStringLiteral("value"));
    ManagedObject *layout = isObjectURI(value) ? manager.sourceObjectForURI(value.toString()) : nullptr;
    // A value that is not a URI, a URI that names no source layout, or a layout that is already a
    // document layout keeps the base's copy.
    if (!parameter || !layout || isDocumentLayout(*layout))
        return true;
    ManagedObject *documentLayout = nullptr;
    // Each match overwrites the last, so the result depends on the fetch's order.
    for (ManagedObject *candidate : manager.sourceContext().executeFetchRequest(FetchRequest(QStringLiteral("Layout")))) {
        if (isDocumentLayout(*candidate))
            documentLayout = candidate;
    }
    ManagedObject *counterpart = documentLayout ? manager.destinationInstanceForSourceInstance(*documentLayout) : nullptr;
    const QString reference = counterpart ? referenceToCounterpart(*counterpart) : QString();
    // An empty reference stores a null value instead of an empty string.
    parameter->setValueForKey(reference.isEmpty() ? QVariant() : QVariant(reference), QStringLiteral("value"));
    return true;
}
