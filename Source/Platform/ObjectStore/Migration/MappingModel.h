// How one step of a store migration turns the objects of a source model version into those of the
// destination version: an ordered list of entity mappings, each with the policy class that runs its
// hooks and the value expressions of its properties. Loaded from a mapping resource
// (Resources/Models/Mappings/*.json, format in README.md); immutable once loaded, safe on any thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Predicates/Expression.h"
#include "Platform/Predicates/Predicate.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class ManagedObjectModel;

// One property of the destination entity: how its value is made from the source object.
struct PropertyMapping
{
    QString name;
    // Evaluated with $source bound to the source object. For a relationship it gives source objects (one or
    // a list), which are replaced by their destination instances. Null: the property is left unset.
    ExpressionPtr valueExpression;
    // Relationships only: the entity mapping whose destination instances to take; empty: whichever mapping
    // made them.
    QString mappingName;
};

enum class EntityMappingType {
    Copy, // source entity -> destination entity: same-named properties are copied unless mapped otherwise
    Add, // a destination entity with no source: its policy makes the objects
    Remove, // a source entity with no destination: nothing is made, its objects stay readable to policies
    Custom, // only the policy's hooks run
};

struct EntityMapping
{
    QString name;
    EntityMappingType type = EntityMappingType::Copy;
    QString sourceEntityName; // empty for Add and for a Custom mapping without source
    QString destinationEntityName; // empty for Remove and for a Custom mapping without destination
    // Only source objects that match are mapped; null: every object of the source entity.
    PredicatePtr sourcePredicate;
    // Registered with EntityMigrationPolicyRegistry; empty: the plain policy.
    QString policyClassName;
    // Explicit mappings; for Copy they replace or add to the same-named copies, and a null expression
    // leaves the property out.
    QList<PropertyMapping> attributeMappings;
    QList<PropertyMapping> relationshipMappings;
    QVariantMap userInfo;

    const PropertyMapping *attributeMapping(const QString &name) const;
    const PropertyMapping *relationshipMapping(const QString &name) const;
};

class MappingModel;
using MappingModelPtr = std::shared_ptr<const MappingModel>;

class MappingModel
{
public:
    // The mapping described by JSON text. A malformed description (unknown type, expression or predicate
    // that does not parse, duplicate names) gives null and an Error naming the mapping.
    static MappingModelPtr fromJson(const QByteArray &json, Error *error = nullptr);
    // A compiled-in mapping resource (":/Models/Mappings/...").
    static MappingModelPtr fromFile(const QString &path, Error *error = nullptr);

    const QString &sourceVersion() const { return m_sourceVersion; }
    const QString &destinationVersion() const { return m_destinationVersion; }
    const std::vector<EntityMapping> &entityMappings() const { return m_entityMappings; }
    const EntityMapping *entityMapping(const QString &name) const;

    // Whether every entity the mappings name exists in the models and each mapping has what its type
    // needs; *error names the first that does not.
    bool validate(const ManagedObjectModel &source, const ManagedObjectModel &destination, Error *error) const;

private:
    MappingModel() = default;

    QString m_sourceVersion;
    QString m_destinationVersion;
    std::vector<EntityMapping> m_entityMappings;
};
