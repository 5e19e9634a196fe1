/*
 * Maps a previewed object to its report kind and answers the preview's questions from that kind.
 * Only a smart collection has a kind, and it is found by the collection's target entity name.
 * shownAs and dataSourceProviderForObject both go through kindOf, so for any other object they
 * give nothing. preferredFileNameForObject needs only a smart collection and does not look up the
 * kind.
 */
#include "Workbench/Reports/INPreviewViewControllerReportDelegate.h"

#include "Additions/UserDefaultsAdditions.h"
#include "Layout/DataSources/INReportLayoutSource.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Reports/INReportKind.h"

INPreviewViewControllerReportDelegate::INPreviewViewControllerReportDelegate(UserDefaults &defaults)
    : m_defaults(defaults)
{ }

const INReportKind *INPreviewViewControllerReportDelegate::kindOf(ManagedObject &object)
{
    // A non-collection and a collection whose target entity name matches no kind both give null,
    // which the callers below treat as nothing to show.
    auto *collection = dynamic_cast<MOSmartCollection *>(&object);
    return collection ? INReportKind::forTargetEntityName(collection->targetEntityName()) : nullptr;
}

std::optional<INParameterLayoutPreviewDelegate::Shown> INPreviewViewControllerReportDelegate::shownAs(
    ManagedObject &object) const
{
    const INReportKind *kind = kindOf(object);
    if (!kind)
        return std::nullopt;
    return Shown { kind->layoutScope, kind->paramKey, kind->previewSortKeyPaths, kind->userDefaultsSortingKey() };
}

std::unique_ptr<INDataSourceProvider> INPreviewViewControllerReportDelegate::dataSourceProviderForObject(
    ManagedObject &object)
{
    const INReportKind *kind = kindOf(object);
    ManagedObjectContext *context = object.managedObjectContext();
    // Without a context the layout source has no database to read, so the object gets no provider.
    if (!kind || !context)
        return nullptr;
    std::unique_ptr<INReportLayoutSource> source = kind->makeLayoutSource(*context);
    // The sort order is read from the defaults on every call, so an order saved under the kind's
    // key applies to the next provider made.
    source->setSortDescriptor(UserDefaultsAdditions::sortDescriptorForKey(m_defaults, kind->userDefaultsSortingKey()));
    // kindOf returned a kind, so the object is a smart collection and this cast does not give
    // null.
    source->setCollection(dynamic_cast<MOSmartCollection *>(&object));
    return source;
}

QString INPreviewViewControllerReportDelegate::preferredFileNameForObject(ManagedObject &object)
{
    auto *collection = dynamic_cast<MOSmartCollection *>(&object);
    // A collection titled "Sales" gives "Sales.pdf", with the title used as it is; anything else
    // gets an empty name.
    return collection ? QStringLiteral("%1.pdf").arg(collection->title()) : QString();
}
