// The derived properties of one entity class and the dependency tree built from their key paths. Made
// once per class, on first request, from the class's table (its static declareDerivedProperties, which
// adds its parent's properties first), and kept for the life of the process in a registry keyed by the
// class name. Immutable once built; the registry is safe to use from any thread.
//
// A table names each property, its dependency key paths and its compute function:
//     void MOEntry::declareDerivedProperties(INDerivedPropertyTable &table)
//     {
//         MOAttributedEntity::declareDerivedProperties(table);
//         table.add("subtotal", {"lineItems.total"}, Caching::Uncached, &MOEntry::computeSubtotal);
//     }
#pragma once

#include "Model/Derived/INDerivedDependencyNode.h"
#include "Model/Derived/INDerivedPropertyDefinition.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class INDerivedPropertyTable
{
public:
    using Caching = INDerivedPropertyDefinition::Caching;

    // A later declaration of a name replaces an earlier one (a subclass redefining its parent's property).
    void add(const QString &name, const QStringList &keyPaths, Caching caching,
             INDerivedPropertyDefinition::Compute compute = {});
    // The same with a member function of the class as the compute function.
    template<class T>
    void add(const QString &name, const QStringList &keyPaths, Caching caching, QVariant (T::*compute)() const)
    {
        add(name, keyPaths, caching,
            [compute](const MOBase &object) { return (static_cast<const T &>(object).*compute)(); });
    }

private:
    friend class INDerivedEntityDescription;
    std::vector<INDerivedPropertyDefinition> m_definitions;
};

class INDerivedEntityDescription
{
public:
    using Declare = void (*)(INDerivedPropertyTable &);

    // The description of the class named `className`, built with `declare` on first request.
    static const INDerivedEntityDescription &entityDescriptionForClass(const QString &className, Declare declare);
    template<class T> static const INDerivedEntityDescription &entityDescriptionForClass(const QString &className)
    {
        return entityDescriptionForClass(className, &T::declareDerivedProperties);
    }

    INDerivedEntityDescription(const QString &className, Declare declare);
    INDerivedEntityDescription(const INDerivedEntityDescription &) = delete;
    INDerivedEntityDescription &operator=(const INDerivedEntityDescription &) = delete;

    const QString &className() const { return m_className; }
    // Null for a name that is not a derived property of the class.
    const INDerivedPropertyDefinition *definition(const QString &name) const { return m_byName.value(name); }
    const std::vector<std::unique_ptr<INDerivedPropertyDefinition>> &definitions() const { return m_definitions; }
    const INDerivedDependencyNode &derivedDependencyNode() const { return m_root; }
    // How many cache slots an instance needs.
    int cachedPropertyCount() const { return m_cachedCount; }

private:
    void addNodes(const INDerivedPropertyDefinition &definition);

    QString m_className;
    std::vector<std::unique_ptr<INDerivedPropertyDefinition>> m_definitions;
    QHash<QString, const INDerivedPropertyDefinition *> m_byName;
    INDerivedDependencyNode m_root;
    int m_cachedCount = 0;
};
