// The document's parameters as the model keeps them: Parameter objects of the document's main context,
// read and written through the model's INProxyParams (stored objects as "uuid://" references, names
// matched exactly). Owned by the document; main thread only.
#pragma once

#include "Model/Parameters/INProxyParams.h"
#include "Storage/Document/INDocumentParams.h"

class ManagedObjectContext;

class INDocumentProxyParams final : public INDocumentParams
{
public:
    explicit INDocumentProxyParams(ManagedObjectContext &context);

    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;

    // The key-value view itself, for key paths that go on from a parameter ("INDefaultTaxGroup.name").
    INProxyParams &proxy() { return m_proxy; }

private:
    INProxyParams m_proxy;
};
