// The parameters of one database as key-value properties: reading a key reads the parameter of that
// name, writing a key writes it, and longer key paths ("INDefaultTaxGroup.name") go on from the decoded
// value. The database document makes one per context; migrations make their own. The context pointer
// may be swapped from any thread; reading and writing parameters follow the context's thread.
#pragma once

#include "Platform/KeyValue/KeyValueCoding.h"

#include <QPointer>

#include <mutex>

class ManagedObjectContext;

class INProxyParams : public KeyValueCoding
{
public:
    explicit INProxyParams(ManagedObjectContext *context = nullptr);
    INProxyParams(const INProxyParams &) = delete;
    INProxyParams &operator=(const INProxyParams &) = delete;

    ManagedObjectContext *managedObjectContext() const;
    void setManagedObjectContext(ManagedObjectContext *context);

    // Null without a context or for a name that was never set.
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;

private:
    mutable std::mutex m_mutex;
    QPointer<ManagedObjectContext> m_context;
};
