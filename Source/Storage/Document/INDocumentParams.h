// The document's key-value view of its database's parameters (named values stored in the database).
// INDocumentProxyParams gives the model's over the document's main context; the document reads and
// fills them through this interface only. Owned by the document; main thread only.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

class INDocumentParams
{
public:
    virtual ~INDocumentParams() = default;
    // The parameter's value; invalid when the database has none of that name.
    virtual QVariant valueForKey(const QString &key) const = 0;
    // Sets the parameter in the context, made when missing; saved with the context.
    virtual void setValueForKey(const QVariant &value, const QString &key) = 0;

    // Sets each default the database has no value for. Values it has, also ones the user set to the
    // default's opposite, are never overwritten.
    void fillMissingValues(const QVariantMap &defaults);
};
