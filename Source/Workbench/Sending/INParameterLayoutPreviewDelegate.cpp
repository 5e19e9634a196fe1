#include "Workbench/Sending/INParameterLayoutPreviewDelegate.h"

#include "Model/Entities/MOLayout.h"
#include "Model/Parameters/ContextParameters.h"
#include "Model/Support/DefaultObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

QStringList INParameterLayoutPreviewDelegate::supportedLayoutTypesForObject(ManagedObject &object)
{
    const std::optional<Shown> shown = shownAs(object);
    return shown ? QStringList { shown->layoutScope } : QStringList();
}

MOLayout *INParameterLayoutPreviewDelegate::layoutForObject(ManagedObject &object)
{
    const std::optional<Shown> shown = shownAs(object);
    ManagedObjectContext *context = object.managedObjectContext();
    return shown && context ? DefaultObject::get<MOLayout>(*context, shown->layoutParameter) : nullptr;
}

void INParameterLayoutPreviewDelegate::setLayoutForObject(MOLayout *layout, ManagedObject &object)
{
    const std::optional<Shown> shown = shownAs(object);
    if (ManagedObjectContext *context = object.managedObjectContext(); shown && context)
        ContextParameters::setParameterObjectValue(*context, layout ? layout->toVariant() : QVariant(),
                                                   shown->layoutParameter);
}

QStringList INParameterLayoutPreviewDelegate::availableSortDescriptorKeyPathsForObject(ManagedObject &object)
{
    const std::optional<Shown> shown = shownAs(object);
    return shown ? shown->sortKeyPaths : QStringList();
}

QString INParameterLayoutPreviewDelegate::userDefaultsSortingKeyForObject(ManagedObject &object)
{
    const std::optional<Shown> shown = shownAs(object);
    return shown ? shown->sortingKey : QString();
}
