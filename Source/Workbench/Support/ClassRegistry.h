// Makes objects by class name, as the workbench names its panes and commands ("INWorkbenchEntryController",
// "INMakeDocumentAction"): C++ has no look-up of classes by name, so each class registers a factory under
// its name, once at start-up (or in a test). One registry per kind of product, process-wide.
// Main thread only.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

template<class Product, class... Arguments> class ClassRegistry
{
public:
    using Factory = std::function<Product(Arguments...)>;

    static ClassRegistry &shared()
    {
        static ClassRegistry registry;
        return registry;
    }

    // Replaces a factory registered earlier under the name.
    void registerClass(const QString &className, Factory factory) { m_factories.insert(className, std::move(factory)); }
    void unregisterClass(const QString &className) { m_factories.remove(className); }
    bool isRegistered(const QString &className) const { return m_factories.contains(className); }
    QStringList classNames() const { return m_factories.keys(); }

    // A new object of the class; an empty product when no class has the name.
    Product make(const QString &className, Arguments... arguments) const
    {
        const auto found = m_factories.constFind(className);
        if (found == m_factories.constEnd())
            return Product();
        return (*found)(arguments...);
    }

private:
    QHash<QString, Factory> m_factories;
};
