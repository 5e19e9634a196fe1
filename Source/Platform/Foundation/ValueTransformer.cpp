/*
 * Keeps a process-wide table from name to transformer behind one mutex. Registering null removes a
 * name. A lookup returns a shared pointer, so the caller keeps the transformer alive even if it is
 * replaced in the meantime.
 */
#include "Platform/Foundation/ValueTransformer.h"

#include <QHash>

#include <mutex>

namespace {

struct TransformerRegistry
{
    std::mutex mutex;
    QHash<QString, std::shared_ptr<const ValueTransformer>> transformers;
};

TransformerRegistry &transformerRegistry()
{
    // This function-local static is built once, on first use, and the language makes that
    // initialization thread-safe.
    static TransformerRegistry instance;
    return instance;
}

} // namespace

void ValueTransformer::setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const QString &name)
{
    TransformerRegistry &r = transformerRegistry();
    const std::lock_guard lock(r.mutex);
    if (transformer)
        r.transformers.insert(name, std::move(transformer));
    else
        r.transformers.remove(name);
}

std::shared_ptr<const ValueTransformer> ValueTransformer::valueTransformerForName(const QString &name)
{
    TransformerRegistry &r = transformerRegistry();
    const std::lock_guard lock(r.mutex);
    return r.transformers.value(name);
}
