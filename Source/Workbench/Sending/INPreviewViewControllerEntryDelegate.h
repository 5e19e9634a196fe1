// The preview's delegate for documents: layouts of scope "Attachment" for attachable document types,
// else "Entry"; the document's own layout; its data through INEntryLayoutSource; its preferred file
// name. Stateless; main thread only.
#pragma once

#include "Workbench/Sending/INPreviewDelegate.h"

class INPreviewViewControllerEntryDelegate : public INPreviewDelegate
{
public:
    QStringList supportedLayoutTypesForObject(ManagedObject &object) override;
    MOLayout *layoutForObject(ManagedObject &object) override;
    void setLayoutForObject(MOLayout *layout, ManagedObject &object) override;
    std::unique_ptr<INDataSourceProvider> dataSourceProviderForObject(ManagedObject &object) override;
    QString preferredFileNameForObject(ManagedObject &object) override;
};
