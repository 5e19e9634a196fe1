// Maps the class names of a model's entities ("MOEntry") to the C++ classes that represent their objects.
// Entity classes register themselves once at start-up; entities whose class is not registered get plain
// ManagedObjects. Safe to use from any thread.
#pragma once

#include <QString>

class EntityDescription;
class ManagedObject;

class ObjectClassRegistry
{
public:
    using Factory = ManagedObject *(*)();

    static void registerClass(const QString &className, Factory factory);
    template<class T> static void registerClass(const QString &className)
    {
        registerClass(className, []() -> ManagedObject * { return new T; });
    }
    // Null when no class of that name is registered.
    static Factory factory(const QString &className);
    // The class of an entity's objects: the entity's own registered class, else that of its nearest
    // ancestor that has one (so its objects keep the behaviour every object of the parent has); null for
    // plain ManagedObjects.
    static Factory factoryForEntity(const EntityDescription &entity);
    // An object of the entity's class that belongs to no context, made once and kept: queries ask it how
    // the class answers keys (ManagedObject::answersStoredKeyItself). Null for plain ManagedObjects.
    static const ManagedObject *prototypeForEntity(const EntityDescription &entity);

    // Orders of computed keys: objects of the class sort by `key` as by the stored attribute `storedKey`
    // wherever that is not nil, in a context that holds no unsaved change (a kept value the class reads
    // then, nil where unknown). Queries sort such keys in SQL unless a row to be sorted holds nil there.
    static void registerOrderEquivalent(const QString &className, const QString &key, const QString &storedKey);
    // The stored attribute registered for the class of an entity's objects (or of its nearest ancestor
    // that has one); empty when none.
    static QString orderEquivalentForEntity(const EntityDescription &entity, const QString &key);
};
