/*
 * Resolves a path through the part of it that exists, then classifies how two such paths stand.
 * resolvedPath walks up to the nearest existing ancestor, canonicalizes it, and appends the
 * missing names again. relation compares the two results by string equality and then by prefix.
 */
#include "Storage/Package/PackagePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace PackagePaths {

QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    // Walk up to the nearest part that exists; a dangling link counts as missing.
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        // At the root, path() gives back the same string, so the loop ends there even when the
        // root itself is reported missing.
        const QString parent = info.path();
        if (parent == existing)
            break;
        missing.prepend(info.fileName());
        existing = parent;
    }
    // canonicalFilePath is empty when nothing exists there (the walk stopped at the root), so the
    // cleaned path is used as it stands.
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = existing;
    for (const QString &part : std::as_const(missing))
        resolved = QDir::cleanPath(resolved + QLatin1Char('/') + part);
    return resolved;
}

Relation relation(const QString &path, const QString &other)
{
    const QString first = resolvedPath(path);
    const QString second = resolvedPath(other);
    if (first == second)
        return Relation::Same;
    // A slash is added before the prefix test so that "/a/bc" is not taken as inside "/a/b". A
    // root such as "/" already ends in one.
    const auto isBelow = [](const QString &inner, const QString &outer) {
        return inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
    };
    if (isBelow(first, second))
        return Relation::Inside;
    if (isBelow(second, first))
        return Relation::Contains;
    return Relation::Apart;
}

} // namespace PackagePaths
