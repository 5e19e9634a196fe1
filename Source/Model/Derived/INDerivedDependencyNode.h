// One node of a class's dependency tree of derived properties: the key observed at this depth, the
// nodes for the keys that follow it, and the properties whose key paths end here ("lineItems" has the
// child "total", which carries net and gross). Owned by its INDerivedEntityDescription; immutable once
// built, safe to read from any thread.
#pragma once

#include "Model/Derived/INDerivedPropertyDefinition.h"

#include <QString>

#include <memory>
#include <vector>

class INDerivedDependencyNode
{
public:
    explicit INDerivedDependencyNode(QString key = {})
        : m_key(std::move(key))
    { }
    INDerivedDependencyNode(const INDerivedDependencyNode &) = delete;
    INDerivedDependencyNode &operator=(const INDerivedDependencyNode &) = delete;

    static std::unique_ptr<INDerivedDependencyNode> dependencyNodeWithKey(const QString &key);

    // Empty at the root.
    const QString &key() const { return m_key; }
    const std::vector<std::unique_ptr<INDerivedDependencyNode>> &children() const { return m_children; }
    const std::vector<const INDerivedPropertyDefinition *> &propertyDefinitions() const { return m_definitions; }

    INDerivedDependencyNode *addChild(std::unique_ptr<INDerivedDependencyNode> child);
    // The first child with that key, or null.
    INDerivedDependencyNode *childForKey(const QString &key) const;
    void addPropertyDefinition(const INDerivedPropertyDefinition *definition);

    // "<key:(children):(definitions)>", for logs and tests.
    QString description() const;

private:
    QString m_key;
    std::vector<std::unique_ptr<INDerivedDependencyNode>> m_children;
    std::vector<const INDerivedPropertyDefinition *> m_definitions;
};
