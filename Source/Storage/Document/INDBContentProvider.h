// Fills a new database with its default content (store owner, currencies, taxes, units, payment types,
// categories, layouts, document types, number formats) from the new-database preferences; the default
// content is INDBDefaultContent, tests give their own. Main thread only.
#pragma once

#include "Platform/Core/Error.h"

#include <QVariantMap>

class INPersistentDocument;

class INDBContentProvider
{
public:
    virtual ~INDBContentProvider() = default;
    // Inserts the content into the document's context without saving it; false and *error when the
    // preferences cannot be used.
    virtual bool populateDatabase(INPersistentDocument &document, const QVariantMap &preferences, Error *error) = 0;
};
