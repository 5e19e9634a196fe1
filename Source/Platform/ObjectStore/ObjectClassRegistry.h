// Maps the class names of a model's entities ("MOEntry") to the C++ classes that represent their objects.
// Entity classes register themselves once at start-up; entities whose class is not registered get plain
// ManagedObjects. Safe to use from any thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class EntityDescription;
class ManagedObject;
class Predicate;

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

    // Computed keys the class answers from a few stored properties of the object's own row (attributes and
    // to-one relationships, by name) in a context that holds no unsaved change: a list showing `key` reads
    // only those of its rows (FetchRequest::propertiesToFetch). Where the class needs more (a kept figure
    // unknown, unsaved changes), the rest of the row is read as for any value not read yet.
    static void registerRowInputs(const QString &className, const QString &key, const QStringList &storedKeys);
    // Those registered for the class of an entity's objects (or of its nearest ancestor that has one);
    // empty when none.
    static QStringList rowInputsForEntity(const EntityDescription &entity, const QString &key);

    // Values of computed numbers in stored terms, so that queries compare, sum and sort them in SQL in any
    // context: `key` of the class's objects is the sum of its terms, each the product of its factors (key
    // paths of the object giving stored integers or decimals: attributes, to-one paths, "<to-many>.@sum.<key>"
    // where the key may be such a value of the members' class too), counted where `when` holds (null:
    // always), subtracted where `subtracted`. A term whose condition holds but a factor is nil makes the
    // value nil. The class's own getter must give exactly this, as a Decimal, for every object.
    struct ValueTerm
    {
        QStringList factors;
        std::shared_ptr<const Predicate> when;
        bool subtracted = false;
    };
    // `keptKey`, where given, is a stored decimal the class keeps equal to the terms over its stored values
    // in every saved row, nil where unknown: queries read it instead of the terms where it is not nil.
    static void registerValueEquivalent(const QString &className, const QString &key, QList<ValueTerm> terms,
                                        const QString &keptKey = {});
    // The terms registered for the class of an entity's objects (or of its nearest ancestor that has one);
    // empty when none.
    static QList<ValueTerm> valueEquivalentForEntity(const EntityDescription &entity, const QString &key);
    // The kept attribute registered with them; empty when none.
    static QString keptValueForEntity(const EntityDescription &entity, const QString &key);

    // Texts of computed keys in stored terms, so that queries compare and sort them in SQL in any context:
    // `key` of the class's objects is the text of the first choice whose `when` holds (null: always), nil
    // where none holds. A choice of one key path gives that stored text, nil included; a choice of several
    // gives their texts joined by `separator`, a nil one read as empty, never nil. The class's own getter
    // must give exactly this for every object.
    struct TextChoice
    {
        std::shared_ptr<const Predicate> when;
        QStringList keyPaths;
        QString separator;
    };
    static void registerTextEquivalent(const QString &className, const QString &key, QList<TextChoice> choices);
    // The choices registered for the class of an entity's objects (or of its nearest ancestor that has
    // one); empty when none.
    static QList<TextChoice> textEquivalentForEntity(const EntityDescription &entity, const QString &key);
};
