/*
 * Builds the two user-defaults key names for a list's sort choice by adding a fixed suffix to the
 * list's prefix.
 */
#include "Additions/SortDefaultsKeys.h"

namespace SortDefaultsKeys {

QString forSortKey(const QString &prefix)
{
    return prefix + QStringLiteral("SortKey");
}

QString forAscending(const QString &prefix)
{
    return prefix + QStringLiteral("Ascending");
}

} // namespace SortDefaultsKeys
