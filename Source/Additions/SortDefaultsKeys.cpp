#include "Additions/INSortController.h"

INSortController::INSortController(QString prefix)
    : m_prefix(std::move(prefix))
{
}

QString INSortController::defaultsKeyForSortKey(const QString &prefix)
{
    return prefix + QStringLiteral("SortKey");
}

QString INSortController::defaultsKeyForAscending(const QString &prefix)
{
    return prefix + QStringLiteral("Ascending");
}
