// The custom fields of one database for its placeholder catalogue: the names of the fields defined for
// a context, read from the database's object context on every question, so fields added later appear in
// the next menu. "Entry" stands for every document type, each of which has its own fields. Held by the
// catalogue of a database window; the context's thread only.
#pragma once

#include "Layout/Placeholders/ILPlaceholderAttributeProvider.h"

#include <QPointer>

class ManagedObjectContext;

class INPlaceholderAttributeProvider : public ILPlaceholderAttributeProvider
{
public:
    // The context of documents' custom fields in catalogue types ("@Entry").
    static const QString kEntryContext; // "Entry"

    explicit INPlaceholderAttributeProvider(ManagedObjectContext &context);

    // Null once the database has closed.
    ManagedObjectContext *managedObjectContext() const;

    // The names of the fields of the context, in the order the database answers them, each name once;
    // fields without a name and names beginning with "@" are left out. For "Entry" the fields of every
    // document type's context. Nothing once the database has closed.
    QStringList attributeNamesForContext(const QString &context) const override;

private:
    QPointer<ManagedObjectContext> m_context;
};
