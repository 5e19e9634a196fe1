// The predicate-editor row that compares a document's type: its right-hand menu lists the database's
// document types that are not attachments, by label, and a row stores the chosen type's unique id (so a
// search keeps working when the type is renamed). The menu is read from the store when the template is
// made: editors make it again each time they show, so a type added meanwhile is offered. Main thread only.
#pragma once

#include "ViewsAndControls/PredicateEditor/PredicateRowTemplate.h"

#include <memory>

class ManagedObjectContext;

class INEntryTypeRowTemplate : public PredicateRowTemplate
{
public:
    static const QString kKeyPath; // "entryType.uniqueID"

    // The template with the database's types as they are now.
    static std::shared_ptr<const INEntryTypeRowTemplate> make(ManagedObjectContext &context);

    INEntryTypeRowTemplate(QVariantList uniqueIDs, QStringList labels);
};
