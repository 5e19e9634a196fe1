/*
 * Turns a JSON mapping description into a MappingModel and checks that model against two object
 * models. The helpers in the anonymous namespace each read one piece and throw LoadFailure at the
 * first problem. fromJson catches it, so a malformed description yields null and a single Error
 * carrying the reason. fromFile only reads the bytes and hands them to fromJson. validate is a
 * separate pass that needs the models, and it reports the first entity mapping whose entity or
 * property names do not fit them.
 */
#include "Platform/ObjectStore/Migration/MappingModel.h"

#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/Migration/MigrationError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Thrown by fail and caught only in fromJson, which lets the readers stop from any depth without
// passing error codes back up.
struct LoadFailure
{
    QString reason;
};

[[noreturn]] void fail(const QString &reason)
{
    throw LoadFailure { reason };
}

// A missing or empty type means copy, so {"name":"A"} is a copy mapping. An unlisted type such as
// "move" fails, and the message names mapping A.
EntityMappingType mappingType(const QString &name, const QString &mapping)
{
    if (name == QLatin1String("copy") || name.isEmpty())
        return EntityMappingType::Copy;
    if (name == QLatin1String("add"))
        return EntityMappingType::Add;
    if (name == QLatin1String("remove"))
        return EntityMappingType::Remove;
    if (name == QLatin1String("custom"))
        return EntityMappingType::Custom;
    fail(QStringLiteral("the entity mapping “%1” has the unknown type “%2”").arg(mapping, name));
}

// JSON null gives a null expression, which leaves the property out. Any other non-string,
// including an absent key (undefined, not null), fails. A string that does not parse fails with
// the parser's message.
ExpressionPtr expression(const QJsonValue &value, const QString &where)
{
    if (value.isNull())
        return nullptr;
    if (!value.isString())
        fail(QStringLiteral("%1 is no expression").arg(where));
    Error error;
    ExpressionPtr parsed = Expression::parse(value.toString(), &error);
    if (!parsed)
        fail(QStringLiteral("%1: %2").arg(where, error.localizedDescription()));
    return parsed;
}

// The list follows the key order of QJsonObject, which keeps its keys sorted rather than in the
// order they were written.
QList<PropertyMapping> propertyMappings(const QJsonObject &object, bool relationships, const QString &mapping)
{
    QList<PropertyMapping> result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString where = QStringLiteral("“%1” of the entity mapping “%2”").arg(it.key(), mapping);
        PropertyMapping property;
        property.name = it.key();
        // Only a relationship may use the object form with "value" and "mapping" keys. For an
        // attribute, an object value goes to expression and fails as no expression.
        if (relationships && it.value().isObject()) {
            const QJsonObject spec = it.value().toObject();
            property.valueExpression = expression(spec.value(QStringLiteral("value")), where);
            property.mappingName = spec.value(QStringLiteral("mapping")).toString();
        } else {
            property.valueExpression = expression(it.value(), where);
        }
        result.append(property);
    }
    return result;
}

EntityMapping readEntityMapping(const QJsonObject &object)
{
    EntityMapping mapping;
    mapping.name = object.value(QStringLiteral("name")).toString();
    // A non-object entry of the entityMappings array becomes an empty object here and fails for
    // lack of a name.
    if (mapping.name.isEmpty())
        fail(QStringLiteral("an entity mapping has no name"));
    mapping.type = mappingType(object.value(QStringLiteral("type")).toString(), mapping.name);
    mapping.sourceEntityName = object.value(QStringLiteral("source")).toString();
    mapping.destinationEntityName = object.value(QStringLiteral("destination")).toString();
    mapping.policyClassName = object.value(QStringLiteral("policy")).toString();
    const QJsonValue predicate = object.value(QStringLiteral("sourcePredicate"));
    // The filter is optional: a missing or non-string sourcePredicate leaves it null, and only a
    // string that does not parse fails.
    if (predicate.isString()) {
        Error error;
        mapping.sourcePredicate = Predicate::parse(predicate.toString(), {}, &error);
        if (!mapping.sourcePredicate)
            fail(QStringLiteral("the source filter of “%1”: %2").arg(mapping.name, error.localizedDescription()));
    }
    // A missing attributes or relationships key reads as an empty object and gives an empty list.
    mapping.attributeMappings
        = propertyMappings(object.value(QStringLiteral("attributes")).toObject(), false, mapping.name);
    mapping.relationshipMappings
        = propertyMappings(object.value(QStringLiteral("relationships")).toObject(), true, mapping.name);
    mapping.userInfo = object.value(QStringLiteral("userInfo")).toObject().toVariantMap();
    return mapping;
}

// Linear search for the first property with that name; the pointer stays valid as long as the list
// does.
const PropertyMapping *findProperty(const QList<PropertyMapping> &list, const QString &name)
{
    for (const PropertyMapping &property : list) {
        if (property.name == name)
            return &property;
    }
    return nullptr;
}

} // namespace

const PropertyMapping *EntityMapping::attributeMapping(const QString &name) const
{
    return findProperty(attributeMappings, name);
}

const PropertyMapping *EntityMapping::relationshipMapping(const QString &name) const
{
    return findProperty(relationshipMappings, name);
}

MappingModelPtr MappingModel::fromJson(const QByteArray &json, Error *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    try {
        // Text that does not parse and JSON whose top level is not an object both fail here, with
        // the parser's message added to the reason.
        if (!document.isObject())
            fail(QStringLiteral("it is no JSON object (%1)").arg(parseError.errorString()));
        const QJsonObject root = document.object();
        // Built with new because the constructor is private, which make_shared cannot reach.
        std::shared_ptr<MappingModel> model(new MappingModel);
        model->m_sourceVersion = root.value(QStringLiteral("source")).toString();
        model->m_destinationVersion = root.value(QStringLiteral("destination")).toString();
        if (model->m_sourceVersion.isEmpty() || model->m_destinationVersion.isEmpty())
            fail(QStringLiteral("it names no source or destination version"));
        // Names must be unique because entityMapping and relationship specs look mappings up by
        // name and take the first match.
        QSet<QString> names;
        for (const QJsonValue &value : root.value(QStringLiteral("entityMappings")).toArray()) {
            EntityMapping mapping = readEntityMapping(value.toObject());
            if (names.contains(mapping.name))
                fail(QStringLiteral("two entity mappings are named “%1”").arg(mapping.name));
            names.insert(mapping.name);
            model->m_entityMappings.push_back(std::move(mapping));
        }
        return model;
    } catch (const LoadFailure &failure) {
        Error::set(error, MigrationError::kDomain, MigrationError::kCode,
                   QStringLiteral("The mapping model cannot be read: %1.").arg(failure.reason));
        return nullptr;
    }
}

// Reads the whole file at once. A failure to open is reported with the path in the error's user
// info; problems with the content are left to fromJson.
MappingModelPtr MappingModel::fromFile(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Error::set(error, MigrationError::kDomain, MigrationError::kCode,
                   QStringLiteral("The mapping model “%1” cannot be read: %2.").arg(path, file.errorString()),
                   { { Error::kFilePathKey, path } });
        return nullptr;
    }
    return fromJson(file.readAll(), error);
}

const EntityMapping *MappingModel::entityMapping(const QString &name) const
{
    for (const EntityMapping &mapping : m_entityMappings) {
        if (mapping.name == name)
            return &mapping;
    }
    return nullptr;
}

bool MappingModel::validate(const ManagedObjectModel &source, const ManagedObjectModel &destination,
                            Error *error) const
{
    // Builds the error sentence from both versions and the mapping name; validate returns what
    // Error::set gives.
    auto invalid = [&](const EntityMapping &mapping, const QString &reason) {
        return Error::set(error, MigrationError::kDomain, MigrationError::kCode,
                          QStringLiteral("The mapping model from “%1” to “%2” cannot be used: the entity mapping "
                                         "“%3” %4.")
                              .arg(m_sourceVersion, m_destinationVersion, mapping.name, reason));
    };
    for (const EntityMapping &mapping : m_entityMappings) {
        // Copy and Remove need a source entity, and Copy and Add need a destination entity. Custom
        // needs neither, but any entity name it does give must exist.
        const bool needsSource = mapping.type == EntityMappingType::Copy || mapping.type == EntityMappingType::Remove;
        const bool needsDestination = mapping.type == EntityMappingType::Copy || mapping.type == EntityMappingType::Add;
        if (needsSource && mapping.sourceEntityName.isEmpty())
            return invalid(mapping, QStringLiteral("names no source entity"));
        if (needsDestination && mapping.destinationEntityName.isEmpty())
            return invalid(mapping, QStringLiteral("names no destination entity"));
        if (!mapping.sourceEntityName.isEmpty() && !source.entity(mapping.sourceEntityName))
            return invalid(mapping, QStringLiteral("names the unknown source entity “%1”").arg(mapping.sourceEntityName));
        const EntityDescription *target = mapping.destinationEntityName.isEmpty()
            ? nullptr
            : destination.entity(mapping.destinationEntityName);
        if (!mapping.destinationEntityName.isEmpty() && !target)
            return invalid(mapping,
                           QStringLiteral("names the unknown destination entity “%1”").arg(mapping.destinationEntityName));
        // A Copy mapping has passed the destination-name check above, so target is non-null here.
        if (mapping.type == EntityMappingType::Copy && target->isAbstract())
            return invalid(mapping, QStringLiteral("makes objects of the abstract entity “%1”").arg(target->name()));
        // Property mappings need a destination entity, so a Remove mapping with any attribute or
        // relationship mapping fails here. Example: a Copy to entity B that maps attribute x fails
        // unless B has an attribute x.
        for (const PropertyMapping &property : mapping.attributeMappings) {
            if (!target || !target->attribute(property.name))
                return invalid(mapping, QStringLiteral("maps the unknown attribute “%1”").arg(property.name));
        }
        for (const PropertyMapping &property : mapping.relationshipMappings) {
            if (!target || !target->relationship(property.name))
                return invalid(mapping, QStringLiteral("maps the unknown relationship “%1”").arg(property.name));
            // A relationship's mapping name must name an entity mapping of this same model.
            if (!property.mappingName.isEmpty() && !entityMapping(property.mappingName))
                return invalid(mapping, QStringLiteral("takes instances of the unknown mapping “%1”")
                                            .arg(property.mappingName));
        }
    }
    return true;
}
