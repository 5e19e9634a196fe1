// One relationship of an entity: its destination, whether it is to-many, its inverse (every relationship
// has one) and what deleting the source does to it. Part of an immutable ManagedObjectModel; safe to read
// from any thread.
#pragma once

#include <QString>

class EntityDescription;

enum class DeleteRule {
    Nullify, // the destinations stop pointing back at the deleted object
    Cascade, // the destinations are deleted too
    Deny,    // saving fails while the relationship still holds objects
};

struct RelationshipDescription
{
    QString name;
    const EntityDescription *entity = nullptr;      // the entity that declares it
    const EntityDescription *destination = nullptr; // may be an abstract parent
    const RelationshipDescription *inverse = nullptr;
    bool toMany = false;
    bool optional = true;
    DeleteRule deleteRule = DeleteRule::Nullify;

    bool isManyToMany() const { return toMany && inverse && inverse->toMany; }
};
