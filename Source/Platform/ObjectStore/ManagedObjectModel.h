// A version of the data model: the entities, their attributes and relationships, loaded from a model
// resource (Resources/Models/<version>.json; its format is described in README.md). Immutable once loaded
// and shared by every coordinator that uses it; safe to read from any thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/EntityDescription.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class ManagedObjectModel;
using ManagedObjectModelPtr = std::shared_ptr<const ManagedObjectModel>;

class ManagedObjectModel
{
public:
    // The model described by JSON text; `fallbackVersion` names it when the text has no "version".
    // Malformed or inconsistent descriptions (unknown types, missing destinations or inverses, inverses
    // that do not point back, cycles of parents) give null and an Error naming the entity and property.
    static ManagedObjectModelPtr fromJson(const QByteArray &json, const QString &fallbackVersion = {},
                                          Error *error = nullptr);
    // A model file; its version name defaults to the file name without the extension.
    static ManagedObjectModelPtr fromFile(const QString &path, Error *error = nullptr);
    // The compiled-in model resource ":/Models/<versionName>.json".
    static ManagedObjectModelPtr fromResource(const QString &versionName, Error *error = nullptr);

    ManagedObjectModel(const ManagedObjectModel &) = delete;
    ManagedObjectModel &operator=(const ManagedObjectModel &) = delete;
    ~ManagedObjectModel();

    const QString &versionName() const { return m_versionName; }
    // In the order of the model file.
    const std::vector<const EntityDescription *> &entities() const { return m_entityList; }
    const EntityDescription *entity(const QString &name) const;

    // Entity name -> version hash, as stores record it in their metadata.
    QVariantMap entityVersionHashes() const;
    // Whether a store with this metadata was written by a model with the same stored shape.
    bool isCompatibleWithStoreMetadata(const QVariantMap &metadata) const;

private:
    ManagedObjectModel() = default;
    bool resolve(Error *error);

    QString m_versionName;
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
    std::vector<const EntityDescription *> m_entityList;
    QHash<QString, const EntityDescription *> m_byName;
};
