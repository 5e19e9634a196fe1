/*
 * Builds an immutable entity model from a JSON description in two passes. fromJson parses each
 * entity's attributes, relationships and compound indexes, keeping parent, destination and inverse
 * names as text because they may name entities declared later. resolve then links parents, refuses
 * parent cycles, gathers inherited properties ahead of own ones and numbers them, checks compound
 * indexes, links destinations and inverses, lists concrete subentities and hashes each entity's
 * stored shape. fromFile and fromResource only read bytes and call fromJson. Any failure reports
 * an InvalidModel error and gives null; store metadata is matched against the resulting hashes.
 */
#include "Platform/ObjectStore/ManagedObjectModel.h"

#include "Platform/ObjectStore/ObjectStoreError.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

// Reports an InvalidModel error; resolve and its helpers return this result as their failure
// value.
bool fail(Error *error, const QString &message)
{
    return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::InvalidModel, message);
}

std::optional<DeleteRule> deleteRuleFromName(const QString &name)
{
    // An absent or empty "deleteRule" means Nullify; an unknown name gives nullopt, which fromJson
    // rejects.
    if (name.isEmpty() || name == QLatin1String("nullify"))
        return DeleteRule::Nullify;
    if (name == QLatin1String("cascade"))
        return DeleteRule::Cascade;
    if (name == QLatin1String("deny"))
        return DeleteRule::Deny;
    return std::nullopt;
}

// How an index orders a column: as stored (absent), or as a case-insensitive or natural sort does.
std::optional<SortDescriptor::Comparison> columnOrder(const QString &name)
{
    // A bare-string column has no "order" and so arrives here empty, meaning Compare.
    if (name.isEmpty() || name == QLatin1String("compare"))
        return SortDescriptor::Comparison::Compare;
    if (name == QLatin1String("caseInsensitive"))
        return SortDescriptor::Comparison::CaseInsensitive;
    if (name == QLatin1String("natural"))
        return SortDescriptor::Comparison::Natural;
    return std::nullopt;
}

} // namespace

ManagedObjectModel::~ManagedObjectModel() = default;

ManagedObjectModelPtr ManagedObjectModel::fromJson(const QByteArray &json, const QString &fallbackVersion, Error *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // Both a parse error and valid JSON whose top level is not an object, such as an array, end
    // here.
    if (!document.isObject()) {
        fail(error, QStringLiteral("The model description is not a JSON object (%1).").arg(parseError.errorString()));
        return nullptr;
    }
    const QJsonObject root = document.object();
    // The private constructor rules out make_shared, so the model is built with new; each entity
    // keeps a raw back-pointer to it.
    std::shared_ptr<ManagedObjectModel> model(new ManagedObjectModel);
    // A string "version" wins; a missing or non-string one falls back to fallbackVersion, and if
    // that is empty too the load fails.
    model->m_versionName = root.value(QLatin1String("version")).toString(fallbackVersion);
    if (model->m_versionName.isEmpty()) {
        fail(error, QStringLiteral("The model description has no version name."));
        return nullptr;
    }
    if (!root.value(QLatin1String("entities")).isArray()) {
        fail(error, QStringLiteral("The model \"%1\" has no list of entities.").arg(model->m_versionName));
        return nullptr;
    }

    // Entities are parsed in file order; a non-object element becomes an empty object and fails
    // the name check.
    for (const QJsonValue &entityValue : root.value(QLatin1String("entities")).toArray()) {
        const QJsonObject object = entityValue.toObject();
        std::unique_ptr<EntityDescription> entity(new EntityDescription);
        entity->m_model = model.get();
        entity->m_name = object.value(QLatin1String("name")).toString();
        entity->m_className = object.value(QLatin1String("className")).toString();
        entity->m_parentName = object.value(QLatin1String("parent")).toString();
        entity->m_abstract = object.value(QLatin1String("abstract")).toBool(false);
        if (entity->m_name.isEmpty()) {
            fail(error, QStringLiteral("An entity of the model \"%1\" has no name.").arg(model->m_versionName));
            return nullptr;
        }
        // m_byName gains an entity only after all its properties parse, so this finds duplicates
        // among earlier entities.
        if (model->m_byName.contains(entity->m_name)) {
            fail(error, QStringLiteral("The entity \"%1\" is declared twice.").arg(entity->m_name));
            return nullptr;
        }
        // A missing "attributes" key gives an empty array, so the entity just has no own
        // attributes; relationships and indexes behave the same way.
        for (const QJsonValue &value : object.value(QLatin1String("attributes")).toArray()) {
            const QJsonObject description = value.toObject();
            auto attribute = std::make_unique<AttributeDescription>();
            attribute->name = description.value(QLatin1String("name")).toString();
            const QString typeName = description.value(QLatin1String("type")).toString();
            const std::optional<AttributeType> type = AttributeDescription::typeFromName(typeName);
            if (attribute->name.isEmpty() || !type) {
                fail(error,
                     QStringLiteral("The attribute \"%1\" of \"%2\" has no name or an unknown type \"%3\".")
                         .arg(attribute->name, entity->m_name, typeName));
                return nullptr;
            }
            attribute->type = *type;
            // Attributes are optional unless stated; transient, indexed, kept and unversioned
            // default to false.
            attribute->optional = description.value(QLatin1String("optional")).toBool(true);
            attribute->transient = description.value(QLatin1String("transient")).toBool(false);
            attribute->indexed = description.value(QLatin1String("indexed")).toBool(false);
            attribute->kept = description.value(QLatin1String("kept")).toBool(false);
            attribute->unversioned = description.value(QLatin1String("unversioned")).toBool(false);
            // Only a figure that may be unknown can be missing from stores of the version: its rows hold null.
            if (attribute->unversioned && (!attribute->kept || attribute->transient || !attribute->optional)) {
                fail(error,
                     QStringLiteral("The attribute \"%1\" of \"%2\" is unversioned but not an optional kept value.")
                         .arg(attribute->name, entity->m_name));
                return nullptr;
            }
            const QJsonValue defaultValue = description.value(QLatin1String("default"));
            // A Date default is never read, and an absent or JSON null default leaves defaultValue
            // invalid.
            if (!defaultValue.isUndefined() && !defaultValue.isNull() && attribute->type != AttributeType::Date) {
                attribute->defaultValue = attribute->coerced(defaultValue.toVariant());
                // An invalid result from coerced rejects the whole model.
                if (!attribute->defaultValue.isValid()) {
                    fail(error,
                         QStringLiteral("The default of \"%1\" of \"%2\" is not a %3.")
                             .arg(attribute->name, entity->m_name, typeName));
                    return nullptr;
                }
            }
            entity->m_ownAttributes.push_back(std::move(attribute));
        }
        for (const QJsonValue &value : object.value(QLatin1String("relationships")).toArray()) {
            const QJsonObject description = value.toObject();
            auto relationship = std::make_unique<RelationshipDescription>();
            relationship->name = description.value(QLatin1String("name")).toString();
            // entity is the declaring entity; destination and inverse stay unresolved until
            // resolve.
            relationship->entity = entity.get();
            // toMany defaults to false and optional to true; name, destination and inverse are
            // required, and an unrecognised delete rule fails like a missing one.
            relationship->toMany = description.value(QLatin1String("toMany")).toBool(false);
            relationship->optional = description.value(QLatin1String("optional")).toBool(true);
            const std::optional<DeleteRule> rule
                = deleteRuleFromName(description.value(QLatin1String("deleteRule")).toString());
            const QString destination = description.value(QLatin1String("destination")).toString();
            const QString inverse = description.value(QLatin1String("inverse")).toString();
            if (relationship->name.isEmpty() || !rule || destination.isEmpty() || inverse.isEmpty()) {
                fail(error,
                     QStringLiteral("The relationship \"%1\" of \"%2\" needs a name, a destination, an "
                                    "inverse and a known delete rule.")
                         .arg(relationship->name, entity->m_name));
                return nullptr;
            }
            relationship->deleteRule = *rule;
            // Destination and inverse names go into vectors kept index-aligned with
            // m_ownRelationships; resolve reads them by the same index.
            entity->m_destinationNames.push_back(destination);
            entity->m_inverseNames.push_back(inverse);
            entity->m_ownRelationships.push_back(std::move(relationship));
        }
        for (const QJsonValue &value : object.value(QLatin1String("indexes")).toArray()) {
            // A column is its property's name, or {"name": ..., "order": "caseInsensitive" | "natural" |
            // "compare"}. A partial index is {"columns": [...], "whereNil": [names], "whereNotNil": [names]}.
            CompoundIndex index;
            // For a plain array of columns toObject is empty, so only the object form can carry
            // whereNil and whereNotNil.
            const QJsonObject partial = value.toObject();
            for (const QJsonValue &name : partial.value(QLatin1String("whereNil")).toArray())
                index.whereNil << name.toString();
            for (const QJsonValue &name : partial.value(QLatin1String("whereNotNil")).toArray())
                index.whereNotNil << name.toString();
            // The object form takes its "columns" array; the array form is itself the column list.
            const QJsonArray columns
                = value.isObject() ? partial.value(QLatin1String("columns")).toArray() : value.toArray();
            for (const QJsonValue &column : columns) {
                // A string column's toObject is empty, so its order is "" and maps to Compare.
                const QString order = column.toObject().value(QLatin1String("order")).toString();
                const std::optional<SortDescriptor::Comparison> comparison = columnOrder(order);
                if (!comparison) {
                    fail(error, QStringLiteral("An index of \"%1\" orders a column by the unknown \"%2\".")
                                    .arg(entity->m_name, order));
                    return nullptr;
                }
                index.columns << (column.isObject() ? column.toObject().value(QLatin1String("name")).toString()
                                                    : column.toString());
                index.comparisons << *comparison;
                // Only columns that spell out "compare" are recorded, e.g. ["title", {"name":
                // "date", "order": "compare"}] gives comparisons Compare, Compare but
                // orderedAsCompared holds only date.
                if (order == QLatin1String("compare"))
                    index.orderedAsCompared << index.columns.last();
            }
            entity->m_ownCompoundIndexes.push_back(index);
        }
        // Registration comes last, so a failed entity never reaches the lookup; m_entityList keeps
        // file order and m_entities owns the description.
        model->m_byName.insert(entity->m_name, entity.get());
        model->m_entityList.push_back(entity.get());
        model->m_entities.push_back(std::move(entity));
    }
    // Cross-entity checks need every entity parsed, so they run once at the end.
    if (!model->resolve(error))
        return nullptr;
    return model;
}

ManagedObjectModelPtr ManagedObjectModel::fromFile(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened also carries its path under Error::kFilePathKey.
        Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::InvalidModel,
                   QStringLiteral("The model file \"%1\" could not be read.").arg(path),
                   { { Error::kFilePathKey, path } });
        return nullptr;
    }
    // completeBaseName drops only the last suffix, so "Models/Library.v2.json" falls back to
    // version "Library.v2".
    return fromJson(file.readAll(), QFileInfo(path).completeBaseName(), error);
}

ManagedObjectModelPtr ManagedObjectModel::fromResource(const QString &versionName, Error *error)
{
    // A Qt resource path; fromFile's fallback then names the model after versionName unless the
    // JSON says otherwise.
    return fromFile(QStringLiteral(":/Models/%1.json").arg(versionName), error);
}

bool ManagedObjectModel::resolve(Error *error)
{
    // Parents, and a walk that refuses cycles.
    for (const auto &entity : m_entities) {
        if (entity->m_parentName.isEmpty())
            continue;
        // m_byName stores const pointers; the cast is needed to record the child on its parent.
        EntityDescription *parent = const_cast<EntityDescription *>(m_byName.value(entity->m_parentName));
        if (!parent)
            return fail(error,
                        QStringLiteral("The parent \"%1\" of \"%2\" does not exist.")
                            .arg(entity->m_parentName, entity->m_name));
        entity->m_parent = parent;
        // Each parent lists its direct subentities in the file order of the children.
        parent->m_subentities.push_back(entity.get());
    }
    for (const auto &entity : m_entities) {
        // depth bounds the walk so a cycle above the entity that never returns to it still stops.
        // With A's parent B and B's parent A, the walk from A meets A after one step; a walk
        // longer than the entity count must repeat an entity.
        int depth = 0;
        for (const EntityDescription *up = entity->m_parent; up; up = up->m_parent) {
            if (up == entity.get() || ++depth > int(m_entities.size()))
                return fail(error, QStringLiteral("The entity \"%1\" descends from itself.").arg(entity->m_name));
        }
    }

    // Inherited properties first, then the own ones, in file order.
    std::function<void(EntityDescription *)> collect = [&](EntityDescription *entity) {
        // A collected entity has a non-empty list or the marker in m_indexes, so a parent reached
        // through several children is filled once; cycles were refused above, so the recursion
        // ends.
        if (!entity->m_attributes.empty() || !entity->m_relationships.empty() || !entity->m_indexes.isEmpty())
            return;
        if (entity->m_parent) {
            auto *parent = const_cast<EntityDescription *>(entity->m_parent);
            collect(parent);
            // Copying the parent's finished lists first puts inherited properties before own ones
            // at every level.
            entity->m_attributes = parent->m_attributes;
            entity->m_relationships = parent->m_relationships;
        }
        for (const auto &attribute : entity->m_ownAttributes)
            entity->m_attributes.push_back(attribute.get());
        for (const auto &relationship : entity->m_ownRelationships)
            entity->m_relationships.push_back(relationship.get());
        entity->m_indexes.insert(QString(), -1); // marks the entity as collected
    };
    for (const auto &entity : m_entities)
        collect(entity.get());
    for (const auto &entity : m_entities) {
        // Clearing drops the marker. Attributes then take positions 0 to n-1 and relationships
        // follow, e.g. two attributes and one relationship give 0, 1 and 2, a split the index
        // check below relies on.
        entity->m_indexes.clear();
        int index = 0;
        auto add = [&](const QString &name) {
            // A name repeated between inherited and own properties, or between an attribute and a
            // relationship, fails here.
            if (entity->m_indexes.contains(name))
                return fail(
                    error,
                    QStringLiteral("The entity \"%1\" has two properties named \"%2\".").arg(entity->m_name, name));
            entity->m_indexes.insert(name, index++);
            return true;
        };
        for (const AttributeDescription *attribute : entity->m_attributes) {
            if (!add(attribute->name))
                return false;
        }
        for (const RelationshipDescription *relationship : entity->m_relationships) {
            if (!add(relationship->name))
                return false;
        }
        entity->buildNameTable();
    }

    // Compound indexes name stored properties of their entity that have a column.
    for (const auto &entity : m_entities) {
        // Each ancestor's own indexes are inserted at the front while walking up, so the root's
        // come first and the entity's own last.
        for (const EntityDescription *up = entity.get(); up; up = up->m_parent)
            entity->m_compoundIndexes.insert(entity->m_compoundIndexes.begin(), up->m_ownCompoundIndexes.begin(),
                                             up->m_ownCompoundIndexes.end());
        // Only own indexes are checked here, against this entity's numbering, which includes
        // inherited properties; ancestors' indexes are checked on the ancestors.
        for (const CompoundIndex &compound : entity->m_ownCompoundIndexes) {
            const QStringList &columns = compound.columns;
            // At least two columns are needed, or one when the index isPartial; every column and
            // condition name must then pass the test below.
            bool stored = columns.size() >= (compound.isPartial() ? 1 : 2);
            for (const QString &name : columns + compound.whereNil + compound.whereNotNil) {
                const int index = entity->m_indexes.value(name, -1);
                // An unknown name fails. A position at or past the attribute count picks a
                // relationship, e.g. with three attributes position 3 is the first relationship.
                // Transient attributes and to-many relationships fail too.
                if (index < 0)
                    stored = false;
                else if (index < int(entity->m_attributes.size()))
                    stored = stored && !entity->m_attributes[std::size_t(index)]->transient;
                else
                    stored = stored && !entity->m_relationships[std::size_t(index) - entity->m_attributes.size()]->toMany;
            }
            if (!stored)
                return fail(error,
                            QStringLiteral("The index (%1) of \"%2\" needs two stored attributes or to-one "
                                           "relationships of the entity at least (one, if partial), and tests "
                                           "only such.")
                                .arg(columns.join(QStringLiteral(", ")), entity->m_name));
        }
    }

    // Destinations, then inverses, which must name each other and join related entities.
    QHash<const RelationshipDescription *, QString> inverseNames;
    // Every destination is set in this first pass because checking an inverse reads the inverse's
    // own destination.
    for (const auto &entity : m_entities) {
        for (std::size_t i = 0; i < entity->m_ownRelationships.size(); ++i) {
            RelationshipDescription &relationship = *entity->m_ownRelationships[i];
            relationship.destination = m_byName.value(entity->m_destinationNames[i]);
            if (!relationship.destination)
                return fail(error,
                            QStringLiteral("The destination \"%1\" of \"%2.%3\" does not exist.")
                                .arg(entity->m_destinationNames[i], entity->m_name, relationship.name));
            // Inverse names are kept per relationship so the second pass can ask what an inverse
            // names as its own inverse.
            inverseNames.insert(&relationship, entity->m_inverseNames[i]);
        }
    }
    for (const auto &entity : m_entities) {
        for (const auto &own : entity->m_ownRelationships) {
            RelationshipDescription &relationship = *own;
            const RelationshipDescription *inverse
                = relationship.destination->relationship(inverseNames.value(own.get()));
            // The named relationship on the destination must name this one back, and its
            // destination must be this entity or one related by kind in either direction, so an
            // inverse declared on a parent or subentity also counts.
            const bool pointsBack = inverse && inverseNames.value(inverse) == relationship.name
                && (entity->isKindOf(inverse->destination) || inverse->destination->isKindOf(entity.get()));
            if (!pointsBack)
                return fail(error,
                            QStringLiteral("The inverse \"%1\" of \"%2.%3\" is missing or does not point back.")
                                .arg(inverseNames.value(own.get()), entity->m_name, relationship.name));
            relationship.inverse = inverse;
        }
    }

    // Concrete entities below each entity, and the version hashes.
    for (const auto &entity : m_entities) {
        // Non-abstract entities for which isKindOf this entity holds, in file order.
        for (const EntityDescription *candidate : m_entityList) {
            if (!candidate->m_abstract && candidate->isKindOf(entity.get()))
                entity->m_concrete.push_back(candidate);
        }
        // The shape covers name, parent, abstractness, versioned stored attributes with type and
        // optionality, and every relationship with destination, inverse and cardinality. Delete
        // rules, defaults, indexes and the indexed and kept flags are left out, so changing them
        // keeps the hash.
        QByteArray shape = "entity:" + entity->m_name.toUtf8() + ";parent:" + entity->m_parentName.toUtf8()
            + ";abstract:" + (entity->m_abstract ? "1" : "0") + ";";
        // Transient and unversioned attributes are skipped, so adding an unversioned one leaves
        // the hash unchanged.
        for (const AttributeDescription *attribute : entity->m_attributes) {
            if (attribute->transient || attribute->unversioned)
                continue;
            shape += "a:" + attribute->name.toUtf8() + ":" + AttributeDescription::typeName(attribute->type).toUtf8()
                + ":" + (attribute->optional ? "o" : "m") + ";";
        }
        for (const RelationshipDescription *relationship : entity->m_relationships) {
            shape += "r:" + relationship->name.toUtf8() + ":" + relationship->destination->m_name.toUtf8() + ":"
                + relationship->inverse->name.toUtf8() + ":" + (relationship->toMany ? "n" : "1") + ";";
        }
        // Base64 of the 32-byte SHA-256 digest, a 44-character string.
        entity->m_versionHash
            = QString::fromLatin1(QCryptographicHash::hash(shape, QCryptographicHash::Sha256).toBase64());
    }
    return true;
}

const EntityDescription *ManagedObjectModel::entity(const QString &name) const
{
    // Unknown names give null.
    return m_byName.value(name);
}

QVariantMap ManagedObjectModel::entityVersionHashes() const
{
    QVariantMap hashes;
    // QVariantMap orders by entity name, not file order.
    for (const EntityDescription *entity : m_entityList)
        hashes.insert(entity->name(), entity->versionHash());
    return hashes;
}

bool ManagedObjectModel::isCompatibleWithStoreMetadata(const QVariantMap &metadata) const
{
    // Every entity name and hash must match, so an added or removed entity also fails; metadata
    // without the key gives an empty map.
    return metadata.value(QStringLiteral("EntityVersionHashes")).toMap() == entityVersionHashes();
}
