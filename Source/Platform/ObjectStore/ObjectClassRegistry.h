// Maps the class names of a model's entities ("MOEntry") to the C++ classes that represent their objects.
// Entity classes register themselves once at start-up; entities whose class is not registered get plain
// ManagedObjects. Safe to use from any thread.
#pragma once

#include <QString>

class ManagedObject;

class ObjectClassRegistry
{
public:
    using Factory = ManagedObject *(*)();

    static void registerClass(const QString &className, Factory factory);
    template <class T>
    static void registerClass(const QString &className)
    {
        registerClass(className, []() -> ManagedObject * { return new T; });
    }
    // Null when no class of that name is registered.
    static Factory factory(const QString &className);
};
