/*
 * Builds each class's derived-property description from the table its declare function fills, and
 * keeps one per class name in a locked, process-wide registry. The constructor takes ownership of
 * every definition, numbers the cached ones into cache slots, then threads each key path into the
 * dependency tree under m_root.
 */
#include "Model/Derived/INDerivedEntityDescription.h"

#include <mutex>

void INDerivedPropertyTable::add(const QString &name, const QStringList &keyPaths, Caching caching,
                                 INDerivedPropertyDefinition::Compute compute)
{
    // Removing the earlier entry of the same name before appending lets a subclass's declaration
    // replace its parent's; the replacement moves to the end of the order.
    std::erase_if(m_definitions, [&](const INDerivedPropertyDefinition &d) { return d.name == name; });
    m_definitions.push_back({ name, keyPaths, caching, std::move(compute), -1 });
}

const INDerivedEntityDescription &INDerivedEntityDescription::entityDescriptionForClass(const QString &className,
                                                                                        Declare declare)
{
    // Objects of one class may live in contexts on different threads, so the registry is locked; each
    // description is built once and never changes afterwards.
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<const INDerivedEntityDescription>> registry;
    std::lock_guard lock(mutex);
    // For a new name, operator[] inserts a null pointer, so only the first request builds; later
    // calls get that description whatever `declare` they pass.
    auto &entry = registry[className];
    if (!entry)
        entry = std::make_shared<const INDerivedEntityDescription>(className, declare);
    return *entry;
}

INDerivedEntityDescription::INDerivedEntityDescription(const QString &className, Declare declare)
    : m_className(className)
{
    INDerivedPropertyTable table;
    if (declare)
        declare(table);
    for (INDerivedPropertyDefinition &definition : table.m_definitions) {
        auto owned = std::make_unique<INDerivedPropertyDefinition>(std::move(definition));
        // Slots follow declaration order: cached, uncached, cached gives slots 0, -1, 1 and a
        // count of 2.
        if (owned->isCached())
            owned->slot = m_cachedCount++;
        m_byName.insert(owned->name, owned.get());
        m_definitions.push_back(std::move(owned));
    }
    for (const auto &definition : m_definitions)
        addNodes(*definition);
}

void INDerivedEntityDescription::addNodes(const INDerivedPropertyDefinition &definition)
{
    for (const QString &keyPath : definition.keyPaths) {
        INDerivedDependencyNode *node = &m_root;
        for (const QString &component : keyPath.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
            // Paths share prefix nodes: "lineItems.total" and "lineItems.net" both pass through
            // one "lineItems" node.
            INDerivedDependencyNode *child = node->childForKey(component);
            if (!child)
                child = node->addChild(INDerivedDependencyNode::dependencyNodeWithKey(component));
            node = child;
        }
        // A path with no components ("" or "..") leaves the node at the root, which never gets
        // definitions.
        if (node != &m_root)
            node->addPropertyDefinition(&definition);
    }
}
