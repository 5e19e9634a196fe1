/*
 * Turns an old layout record's layout type into a LayoutScope value and renames its file to the
 * matching ".alayout" package.
 */
#include "Migration/Store/INLayoutToLayoutMigrationPolicy_3.h"

#include "Layout/Paper/LayoutScope.h"
#include "Migration/Store/INMigrationLookups.h"
#include "Platform/ObjectStore/ManagedObject.h"

#include <QFileInfo>

bool INLayoutToLayoutMigrationPolicy_3::createDestinationInstances(ManagedObject &source, const EntityMapping &mapping,
                                                                   MigrationManager &manager, Error *error)
{
    if (!EntityMigrationPolicy::createDestinationInstances(source, mapping, manager, error))
        return false;
    ManagedObject *layout = INMigrationLookups::instanceOf(manager, mapping, source);
    if (!layout)
        return true;
    layout->setValueForKey(
        LayoutScope::layoutScopeForLegacyLayoutKey(source.valueForKey(QStringLiteral("layoutType")).toString()),
        QStringLiteral("scope"));
    const QString fileName = source.valueForKey(QStringLiteral("fileName")).toString();
    // completeBaseName drops the folder and only the last suffix, so "/old/Invoice.v2.layout"
    // becomes "Invoice.v2.alayout". An empty file name leaves the attribute unset.
    layout->setValueForKey(fileName.isEmpty() ? QVariant() : QVariant(QFileInfo(fileName).completeBaseName()
                                                                      + QStringLiteral(".alayout")),
                           QStringLiteral("fileName"));
    return true;
}
