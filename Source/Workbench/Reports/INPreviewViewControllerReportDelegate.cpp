#include "Workbench/Reports/INPreviewViewControllerReportDelegate.h"

#include "Additions/UserDefaultsAdditions.h"
#include "Layout/DataSources/INReportLayoutSource.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Reports/INReportKind.h"

INPreviewViewControllerReportDelegate::INPreviewViewControllerReportDelegate(UserDefaults &defaults)
    : m_defaults(defaults)
{ }

const INReportKind *INPreviewViewControllerReportDelegate::kindOf(ManagedObject &object)
{
    auto *collection = dynamic_cast<MOSmartCollection *>(&object);
    return collection ? INReportKind::forTargetEntityName(collection->targetEntityName()) : nullptr;
}

QStringList INPreviewViewControllerReportDelegate::supportedLayoutTypesForObject(ManagedObject &object)
{
    const INReportKind *kind = kindOf(object);
    return kind ? QStringList{ kind->layoutScope } : QStringList();
}

MOLayout *INPreviewViewControllerReportDelegate::layoutForObject(ManagedObject &object)
{
    const INReportKind *kind = kindOf(object);
    ManagedObjectContext *context = object.managedObjectContext();
    if (!kind || !context)
        return nullptr;
    return dynamic_cast<MOLayout *>(
        ManagedObject::fromVariant(ContextParameters::parameterObjectValueForName(*context, kind->paramKey)));
}

void INPreviewViewControllerReportDelegate::setLayoutForObject(MOLayout *layout, ManagedObject &object)
{
    const INReportKind *kind = kindOf(object);
    ManagedObjectContext *context = object.managedObjectContext();
    if (kind && context)
        ContextParameters::setParameterObjectValue(*context, layout ? layout->toVariant() : QVariant(), kind->paramKey);
}

std::unique_ptr<INDataSourceProvider> INPreviewViewControllerReportDelegate::dataSourceProviderForObject(
    ManagedObject &object)
{
    const INReportKind *kind = kindOf(object);
    ManagedObjectContext *context = object.managedObjectContext();
    if (!kind || !context)
        return nullptr;
    std::unique_ptr<INReportLayoutSource> source = kind->makeLayoutSource(*context);
    source->setSortDescriptor(UserDefaultsAdditions::sortDescriptorForKey(m_defaults, kind->userDefaultsSortingKey()));
    source->setCollection(dynamic_cast<MOSmartCollection *>(&object));
    return source;
}

QString INPreviewViewControllerReportDelegate::preferredFileNameForObject(ManagedObject &object)
{
    auto *collection = dynamic_cast<MOSmartCollection *>(&object);
    return collection ? QStringLiteral("%1.pdf").arg(collection->title()) : QString();
}

QStringList INPreviewViewControllerReportDelegate::availableSortDescriptorKeyPathsForObject(ManagedObject &object)
{
    const INReportKind *kind = kindOf(object);
    return kind ? kind->previewSortKeyPaths : QStringList();
}

QString INPreviewViewControllerReportDelegate::userDefaultsSortingKeyForObject(ManagedObject &object)
{
    const INReportKind *kind = kindOf(object);
    return kind ? kind->userDefaultsSortingKey() : QString();
}
