/*
 * A tree of dependency key parts. Each node owns its children and lists the property definitions
 * attached to it, without owning them; description() prints the tree recursively.
 */
#include "Model/Derived/INDerivedDependencyNode.h"

#include <QStringList>

QString INDerivedPropertyDefinition::description() const
{
    // For example, a cached "total" prints as "(total:1)".
    return QStringLiteral("(%1:%2)").arg(name).arg(isCached() ? 1 : 0);
}

std::unique_ptr<INDerivedDependencyNode> INDerivedDependencyNode::dependencyNodeWithKey(const QString &key)
{
    return std::make_unique<INDerivedDependencyNode>(key);
}

INDerivedDependencyNode *INDerivedDependencyNode::addChild(std::unique_ptr<INDerivedDependencyNode> child)
{
    m_children.push_back(std::move(child));
    // The parent's vector owns the child; the returned pointer stays valid as long as the parent
    // does.
    return m_children.back().get();
}

INDerivedDependencyNode *INDerivedDependencyNode::childForKey(const QString &key) const
{
    // This is a linear search. addChild does not check for duplicate keys, so the first child with
    // the key wins.
    for (const auto &child : m_children) {
        if (child->key() == key)
            return child.get();
    }
    return nullptr;
}

void INDerivedDependencyNode::addPropertyDefinition(const INDerivedPropertyDefinition *definition)
{
    m_definitions.push_back(definition);
}

QString INDerivedDependencyNode::description() const
{
    QStringList children;
    for (const auto &child : m_children)
        children << child->description();
    QStringList definitions;
    for (const INDerivedPropertyDefinition *definition : m_definitions)
        definitions << definition->description();
    // Prints a leaf as, for example, "<price:():(total:1)>", with children nested inside the first
    // parentheses.
    return QStringLiteral("<%1:(%2):(%3)>")
        .arg(m_key, children.join(QLatin1Char(',')), definitions.join(QLatin1Char(',')));
}
