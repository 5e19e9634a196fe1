// How two places of the file system stand to each other once symbolic links are resolved: the same
// folder, one inside the other, or apart. Copies and restores use it so that nothing is copied into its
// own subtree and no open database is replaced or moved to the Trash through another name. A path that
// does not exist yet is judged by its nearest existing parent. Safe to use from any thread.
#pragma once

#include <QString>

namespace PackagePaths {

enum class Relation {
    Apart,
    Same, // the same folder
    Inside, // the first lies inside the second
    Contains, // the first holds the second
};

// The absolute path with every symbolic link of its existing part resolved; the part that does not
// exist yet follows as it was given (without "." and "..").
QString resolvedPath(const QString &path);
// Where `path` stands towards `other`.
Relation relation(const QString &path, const QString &other);
// Whether the two overlap at all (the same folder, or one inside the other).
inline bool overlap(const QString &path, const QString &other)
{
    return relation(path, other) != Relation::Apart;
}

} // namespace PackagePaths
