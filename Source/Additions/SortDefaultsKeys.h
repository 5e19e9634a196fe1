// Where the sort choice of a list is kept in the user defaults: "<list>SortKey" and "<list>Ascending".
// The workbench's sort pop-ups and the launch-time fixes both name the keys through it. Any thread.
#pragma once

#include <QString>

class INSortController
{
public:
    explicit INSortController(QString prefix);

    // "ClientList" → "ClientListSortKey".
    static QString defaultsKeyForSortKey(const QString &prefix);
    // "ClientList" → "ClientListAscending".
    static QString defaultsKeyForAscending(const QString &prefix);

    const QString &prefix() const { return m_prefix; }
    QString defaultsKeyForSortKey() const { return defaultsKeyForSortKey(m_prefix); }
    QString defaultsKeyForAscending() const { return defaultsKeyForAscending(m_prefix); }

private:
    QString m_prefix;
};
