// Supplies the custom-field names of a context ("Client", or a document type's context) to a
// placeholder catalogue, so that custom fields appear among its placeholders. The database's provider
// reads them from its object context; the catalogue asks on every look-up, so fields added later show.
#pragma once

#include <QString>
#include <QStringList>

class ILPlaceholderAttributeProvider
{
public:
    virtual ~ILPlaceholderAttributeProvider() = default;

    // The names of the context's custom fields, without unnamed fields and names beginning with "@".
    virtual QStringList attributeNamesForContext(const QString &context) const = 0;
};
