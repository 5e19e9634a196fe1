/*
 * Answers the preview only for an object that is an MOEntry, checked by dynamic_cast in each
 * method; for any other object every method gives its empty answer: no layout, a null provider, an
 * empty file name and the scope "Entry".
 */
#include "Workbench/Sending/INPreviewViewControllerEntryDelegate.h"

#include "Layout/DataSources/INEntryLayoutSource.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"

QStringList INPreviewViewControllerEntryDelegate::supportedLayoutTypesForObject(ManagedObject &object)
{
    auto *entry = dynamic_cast<MOEntry *>(&object);
    // An entry without an entry type counts as not attachable, so it is offered the "Entry"
    // layouts.
    const bool attachable = entry && entry->entryType() && entry->entryType()->isAttachable();
    return { attachable ? QStringLiteral("Attachment") : QStringLiteral("Entry") };
}

MOLayout *INPreviewViewControllerEntryDelegate::layoutForObject(ManagedObject &object)
{
    auto *entry = dynamic_cast<MOEntry *>(&object);
    return entry ? entry->layout() : nullptr;
}

void INPreviewViewControllerEntryDelegate::setLayoutForObject(MOLayout *layout, ManagedObject &object)
{
    // Any other object is left as it is, without notice.
    if (auto *entry = dynamic_cast<MOEntry *>(&object))
        entry->setLayout(layout);
}

std::unique_ptr<INDataSourceProvider> INPreviewViewControllerEntryDelegate::dataSourceProviderForObject(
    ManagedObject &object)
{
    auto *entry = dynamic_cast<MOEntry *>(&object);
    if (!entry)
        return nullptr;
    return std::make_unique<INEntryLayoutSource>(*entry);
}

QString INPreviewViewControllerEntryDelegate::preferredFileNameForObject(ManagedObject &object)
{
    auto *entry = dynamic_cast<MOEntry *>(&object);
    return entry ? entry->preferredFileName() : QString();
}
