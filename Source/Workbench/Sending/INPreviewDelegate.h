// What a preview asks about the object it shows: which layouts fit it, which one it uses, how its data
// are read for the layout, and the name of its PDF. One preview serves documents and reports alike
// through this; INPreviewViewControllerEntryDelegate answers for documents. Main thread only.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class INDataSourceProvider;
class ManagedObject;
class MOLayout;

class INPreviewDelegate
{
public:
    virtual ~INPreviewDelegate() = default;

    // The layout scopes usable for the object ("Entry", "Attachment", a report's scope).
    virtual QStringList supportedLayoutTypesForObject(ManagedObject &object) = 0;
    virtual MOLayout *layoutForObject(ManagedObject &object) = 0;
    virtual void setLayoutForObject(MOLayout *layout, ManagedObject &object) = 0;
    // A fresh provider of the object's data for one rendering.
    virtual std::unique_ptr<INDataSourceProvider> dataSourceProviderForObject(ManagedObject &object) = 0;
    virtual QString preferredFileNameForObject(ManagedObject &object) = 0;

    // Sorting of the rows, for objects that allow it: the key paths offered and the user-default key
    // the choice is kept under. A delegate that gives no key and no key path shows no sort pop-up.
    virtual QStringList availableSortDescriptorKeyPathsForObject(ManagedObject &) { return {}; }
    virtual QString userDefaultsSortingKeyForObject(ManagedObject &) { return {}; }
};
