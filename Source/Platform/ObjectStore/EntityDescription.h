// One entity of a model: its name, the class that represents its objects, its parent and sub-entities, and
// its properties, the inherited ones first, in the order of the model file. Objects keep their values in
// one slot per property: attributes take the indexes 0 .. attributeCount()-1, relationships follow.
// Belongs to an immutable ManagedObjectModel; safe to read from any thread.
#pragma once

#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Platform/Predicates/SortDescriptor.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class ManagedObjectModel;

// An index over several stored properties (attributes and to-one relationships, in this order of columns).
// A text column may be ordered as a sort descriptor's comparison orders it: a fetch in that order with a
// limit then reads the index from its start and stops once it has its rows, instead of sorting them all
// (a plain comparison's order is named apart, since a column as stored orders by byte).
// A partial index (one column will do) holds only the rows where some properties are nil and others are
// not: the rows a repair still has to reach, which a file kept current does not have, so asking for them
// reads nothing. SQLite uses it for a query that asks those same tests.
struct CompoundIndex
{
    QStringList columns;
    QList<SortDescriptor::Comparison> comparisons; // one per column
    QStringList whereNil;
    QStringList whereNotNil;
    // Text columns ordered as a sort with Comparison::Compare orders text (by UTF-16 code unit), not as
    // stored (by byte): such a column serves that order, but no lookup by value.
    QStringList orderedAsCompared;

    bool isPartial() const { return !whereNil.isEmpty() || !whereNotNil.isEmpty(); }

    bool operator==(const CompoundIndex &) const = default;
};

class EntityDescription
{
public:
    EntityDescription(const EntityDescription &) = delete;
    EntityDescription &operator=(const EntityDescription &) = delete;

    const QString &name() const { return m_name; }
    // Empty for entities whose objects are plain ManagedObjects.
    const QString &className() const { return m_className; }
    bool isAbstract() const { return m_abstract; }
    const EntityDescription *parent() const { return m_parent; }
    const std::vector<const EntityDescription *> &subentities() const { return m_subentities; }
    // This entity, when it is concrete, and every concrete entity below it, in model order. A fetch of
    // this entity reads these; abstract entities have no table.
    const std::vector<const EntityDescription *> &concreteEntities() const { return m_concrete; }
    // Whether this is `other` or descends from it.
    bool isKindOf(const EntityDescription *other) const;

    const std::vector<const AttributeDescription *> &attributes() const { return m_attributes; }
    const std::vector<const RelationshipDescription *> &relationships() const { return m_relationships; }
    int attributeCount() const { return int(m_attributes.size()); }
    int propertyCount() const { return int(m_attributes.size() + m_relationships.size()); }

    // The slot of a property, or -1 for a name the entity does not have. Every value read or written by
    // key asks this, so it looks in a small table of its own (EntityDescription.cpp) rather than a QHash.
    int propertyIndex(const QString &name) const;
    const AttributeDescription *attribute(const QString &name) const;
    const RelationshipDescription *relationship(const QString &name) const;
    const AttributeDescription *attributeAt(int index) const; // null for a relationship slot
    const RelationshipDescription *relationshipAt(int index) const; // null for an attribute slot
    int indexOf(const RelationshipDescription *relationship) const;

    // Indexes over several stored properties (attributes and to-one relationships, in this order of
    // columns) that the entity's queries read together, declared here or on an ancestor. Like every
    // index, no part of the stored shape.
    const std::vector<CompoundIndex> &compoundIndexes() const { return m_compoundIndexes; }

    // A hash of everything that shapes the stored form of the entity (name, parent, stored attributes with
    // their types, relationships), base64; stores record it to tell which model wrote them.
    const QString &versionHash() const { return m_versionHash; }

    const ManagedObjectModel &model() const { return *m_model; }

private:
    friend class ManagedObjectModel;
    EntityDescription() = default;

    const ManagedObjectModel *m_model = nullptr;
    QString m_name;
    QString m_className;
    QString m_parentName;
    bool m_abstract = false;
    const EntityDescription *m_parent = nullptr;
    std::vector<const EntityDescription *> m_subentities;
    std::vector<const EntityDescription *> m_concrete;
    // Owned declarations; m_attributes and m_relationships also list the inherited ones.
    std::vector<std::unique_ptr<AttributeDescription>> m_ownAttributes;
    std::vector<std::unique_ptr<RelationshipDescription>> m_ownRelationships;
    std::vector<QString> m_inverseNames; // per own relationship
    std::vector<QString> m_destinationNames;
    std::vector<const AttributeDescription *> m_attributes;
    std::vector<const RelationshipDescription *> m_relationships;
    QHash<QString, int> m_indexes;
    // The names of m_indexes by a cheap hash, open addressing, a power of two of entries at most half
    // used; empty entries have the index -1.
    std::vector<std::pair<QString, int>> m_names;
    void buildNameTable();
    std::vector<CompoundIndex> m_ownCompoundIndexes;
    std::vector<CompoundIndex> m_compoundIndexes; // with the inherited ones
    QString m_versionHash;
};
