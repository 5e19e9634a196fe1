// The model versions the application has shipped, oldest first with the current one last, and the
// mapping models between them: the manifest resource ":/Models/Manifest.json" (format in README.md).
// The order is explicit, so a migration never guesses which version is older. Models are loaded for
// migrating, without entity classes (their objects are plain ManagedObjects), once per version.
// Immutable once loaded; safe to use from any thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/Migration/MappingModel.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class ModelVersionManifest;
using ModelVersionManifestPtr = std::shared_ptr<const ModelVersionManifest>;

class ModelVersionManifest
{
public:
    // The application's manifest; null (logged) when the compiled-in resource cannot be read.
    static ModelVersionManifestPtr shared();
    // A manifest file; the model files ("<version>.json") and mapping files it names lie beside it.
    static ModelVersionManifestPtr fromFile(const QString &path, Error *error = nullptr);

    const QStringList &versionNames() const { return m_versions; }
    QString currentVersionName() const { return m_versions.isEmpty() ? QString() : m_versions.last(); }

    // The model of a version, without classes; null and *error for a version that is not listed or
    // cannot be loaded.
    ManagedObjectModelPtr model(const QString &versionName, Error *error = nullptr) const;
    // The listed version whose model wrote a store with this metadata; empty when none did.
    QString versionForStoreMetadata(const QVariantMap &metadata) const;

    // The next step from a version: among the mappings from it to a later version, the one whose
    // destination comes first in the list. Null without an error when there is none; null and *error
    // when the mapping cannot be read.
    MappingModelPtr nextMapping(const QString &sourceVersion, Error *error = nullptr) const;

private:
    ModelVersionManifest() = default;

    QString m_folder;
    QStringList m_versions;
    // Source version -> (destination version, mapping file), in file order.
    QList<std::pair<QString, std::pair<QString, QString>>> m_mappings;
    mutable std::mutex m_mutex;
    mutable QHash<QString, ManagedObjectModelPtr> m_models;
    mutable QHash<QString, MappingModelPtr> m_mappingModels;
};
