/*
 * Loads the manifest JSON, which holds a list of version names (oldest first) and mapping entries.
 * Each mapping names a source version, a later destination version and a file. Everything is
 * validated up front, so a bad manifest gives null and an error, never a partial manifest. Models
 * and mapping models are read later, when first asked for, from files in the manifest's folder.
 * They are cached under one mutex, so a successful load happens once. Class names are stripped
 * from model descriptions before parsing, and each mapping file is checked against the versions
 * its manifest entry joins.
 */
#include "Platform/ObjectStore/Migration/ModelVersionManifest.h"

#include "Platform/ObjectStore/Migration/MigrationError.h"
#include "Platform/ObjectStore/Migration/MigrationLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kResource = QStringLiteral(":/Models/Manifest.json");

bool manifestError(Error *error, const QString &path, const QString &reason)
{
    return Error::set(error, MigrationError::kDomain, MigrationError::kCode,
                      QStringLiteral("The list of data model versions “%1” cannot be read: %2.").arg(path, reason),
                      { { Error::kFilePathKey, path } });
}

// The model description with every class name removed: objects of a migration are plain ones, whatever
// classes the application registers for the current version. Class names do not shape the store.
QByteArray withoutClasses(const QByteArray &json)
{
    QJsonDocument document = QJsonDocument::fromJson(json);
    // Text that is not a JSON object is passed on unchanged, not rewritten.
    if (!document.isObject())
        return json;
    QJsonObject root = document.object();
    QJsonArray entities = root.value(QStringLiteral("entities")).toArray();
    // QJsonValueRef writes into the local array copy. That copy is then put back into root,
    // because QJsonObject::value returned a copy.
    for (QJsonValueRef entity : entities) {
        QJsonObject object = entity.toObject();
        object.remove(QStringLiteral("className"));
        entity = object;
    }
    root.insert(QStringLiteral("entities"), entities);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace

ModelVersionManifestPtr ModelVersionManifest::shared()
{
    // A function-local static is initialised once, thread-safely, on the first call. A failed load
    // stays null and is logged only that once; it is never retried.
    static const ModelVersionManifestPtr manifest = [] {
        Error error;
        ModelVersionManifestPtr loaded = fromFile(kResource, &error);
        if (!loaded)
            MigrationLog::warning(QStringLiteral("Error: %1").arg(error.toString()));
        return loaded;
    }();
    return manifest;
}

ModelVersionManifestPtr ModelVersionManifest::fromFile(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        manifestError(error, path, file.errorString());
        return nullptr;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        manifestError(error, path, QStringLiteral("it is no JSON object"));
        return nullptr;
    }
    // Built with new because the constructor is private, and std::make_shared cannot reach it.
    std::shared_ptr<ModelVersionManifest> manifest(new ModelVersionManifest);
    // Model and mapping file names are resolved against this folder, which is ":/Models" for the
    // resource.
    manifest->m_folder = QFileInfo(path).path();
    const QJsonObject root = document.object();
    for (const QJsonValue &version : root.value(QStringLiteral("versions")).toArray()) {
        const QString name = version.toString();
        // A non-string entry reads as empty here, so it is rejected with the same message as a
        // duplicate.
        if (name.isEmpty() || manifest->m_versions.contains(name)) {
            manifestError(error, path, QStringLiteral("a version is empty or listed twice"));
            return nullptr;
        }
        manifest->m_versions.append(name);
    }
    if (manifest->m_versions.isEmpty()) {
        manifestError(error, path, QStringLiteral("it lists no version"));
        return nullptr;
    }
    for (const QJsonValue &value : root.value(QStringLiteral("mappings")).toArray()) {
        const QJsonObject mapping = value.toObject();
        const QString source = mapping.value(QStringLiteral("source")).toString();
        const QString destination = mapping.value(QStringLiteral("destination")).toString();
        const QString file = mapping.value(QStringLiteral("file")).toString();
        // A mapping toward an older version, or between versions not listed, could make a migration go round
        // in circles: only forward steps are kept.
        const qsizetype from = manifest->m_versions.indexOf(source);
        const qsizetype to = manifest->m_versions.indexOf(destination);
        // Example: with versions [A, B, C], B→C gives from 1 and to 2, so it is kept. C→A (to 0)
        // is rejected, and so is a mapping naming an unlisted version (index -1). A missing source
        // or destination field reads as empty and lands in the -1 case.
        if (from < 0 || to <= from || file.isEmpty()) {
            manifestError(error, path,
                          QStringLiteral("the mapping from “%1” to “%2” does not lead to a later listed version")
                              .arg(source, destination));
            return nullptr;
        }
        manifest->m_mappings.append({ source, { destination, file } });
    }
    return manifest;
}

ManagedObjectModelPtr ModelVersionManifest::model(const QString &versionName, Error *error) const
{
    // m_versions never changes after fromFile, so it can be checked before taking the lock.
    if (!m_versions.contains(versionName)) {
        Error::set(error, MigrationError::kDomain, MigrationError::kCode,
                   QStringLiteral("The data model “%1” is not one this version knows.").arg(versionName));
        return nullptr;
    }
    // The lock is held across the file read and the parse, so two threads asking for one version
    // load it once. A failed load is not cached and is tried again on the next call.
    std::lock_guard lock(m_mutex);
    if (ManagedObjectModelPtr cached = m_models.value(versionName))
        return cached;
    const QString path = QDir(m_folder).filePath(versionName + QStringLiteral(".json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Error::set(error, MigrationError::kDomain, MigrationError::kCode,
                   QStringLiteral("The data model “%1” cannot be read: %2.").arg(versionName, file.errorString()),
                   { { Error::kFilePathKey, path } });
        return nullptr;
    }
    ManagedObjectModelPtr loaded = ManagedObjectModel::fromJson(withoutClasses(file.readAll()), versionName, error);
    if (loaded)
        m_models.insert(versionName, loaded);
    return loaded;
}

QString ModelVersionManifest::versionForStoreMetadata(const QVariantMap &metadata) const
{
    for (const QString &version : m_versions) {
        // Load errors are not collected; a version whose model fails to load is skipped. The
        // oldest compatible listed version is returned.
        const ManagedObjectModelPtr versionModel = model(version);
        if (versionModel && versionModel->isCompatibleWithStoreMetadata(metadata))
            return version;
    }
    return {};
}

MappingModelPtr ModelVersionManifest::nextMapping(const QString &sourceVersion, Error *error) const
{
    const QString *file = nullptr;
    qsizetype best = -1;
    for (const auto &mapping : m_mappings) {
        if (mapping.first != sourceVersion)
            continue;
        const qsizetype index = m_versions.indexOf(mapping.second.first);
        // Picks the nearest later destination. With versions [A, B, C] and mappings A→C then A→B,
        // B's index 1 beats C's 2, so the A→B file is used whatever the file order. On equal
        // indexes the first entry is kept.
        if (best < 0 || index < best) {
            best = index;
            file = &mapping.second.second;
        }
    }
    if (!file)
        return nullptr;
    std::lock_guard lock(m_mutex);
    // Mapping models are cached by file name.
    if (MappingModelPtr cached = m_mappingModels.value(*file))
        return cached;
    MappingModelPtr loaded = MappingModel::fromFile(QDir(m_folder).filePath(*file), error);
    if (!loaded)
        return nullptr;
    // Rejects a file whose own source or destination version disagrees with the manifest entry
    // that names it. Such a file is not cached.
    if (loaded->sourceVersion() != sourceVersion || loaded->destinationVersion() != m_versions.at(best)) {
        Error::set(error, MigrationError::kDomain, MigrationError::kCode,
                   QStringLiteral("The mapping model “%1” does not lead from “%2” to “%3”.")
                       .arg(*file, sourceVersion, m_versions.at(best)));
        return nullptr;
    }
    m_mappingModels.insert(*file, loaded);
    return loaded;
}
