#include "Platform/ObjectStore/ObjectClassRegistry.h"

#include <QHash>

#include <mutex>

namespace {

struct Registry
{
    std::mutex mutex;
    QHash<QString, ObjectClassRegistry::Factory> factories;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void ObjectClassRegistry::registerClass(const QString &className, Factory factory)
{
    Registry &r = registry();
    std::lock_guard guard(r.mutex);
    r.factories.insert(className, factory);
}

ObjectClassRegistry::Factory ObjectClassRegistry::factory(const QString &className)
{
    Registry &r = registry();
    std::lock_guard guard(r.mutex);
    return r.factories.value(className, nullptr);
}
