// Where the sort choice of a list is kept in the user defaults: "<list>SortKey" and "<list>Ascending".
// The workbench's sort controller and the launch-time fixes both name the keys through it. Any thread.
#pragma once

#include <QString>

namespace SortDefaultsKeys {

// "ClientList" → "ClientListSortKey".
QString forSortKey(const QString &prefix);
// "ClientList" → "ClientListAscending".
QString forAscending(const QString &prefix);

} // namespace SortDefaultsKeys
