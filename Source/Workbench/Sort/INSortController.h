// A named group of sort keys for a list or pop-up: the keys come from the resource "SortKeys" (group
// name to a list of {"path", optional "selector"}), each titled through the key-path and placeholder
// string tables; the chosen key and direction are kept in the user defaults under a per-list prefix P
// ("<P>SortKey", "<P>Ascending"). Main thread only.
#pragma once

#include "Platform/Predicates/SortDescriptor.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

class UserDefaults;

class INSortController : public QObject
{
    Q_OBJECT

public:
    static const QString kPathKey; // "path"
    static const QString kSelectorKey; // "selector", the comparison: "compare:" when absent
    static const QString kTitleKey; // "title", added when a sort info is taken in

    // `defaults` is borrowed; null means the standard user defaults.
    explicit INSortController(UserDefaults *defaults = nullptr, QObject *parent = nullptr);

    // The user-default keys of a prefix.
    static QString defaultsKeyForSortKey(const QString &prefix);
    static QString defaultsKeyForAscending(const QString &prefix);
    QString defaultsKeyForSortKey() const { return defaultsKeyForSortKey(m_defaultsKey); }
    QString defaultsKeyForAscending() const { return defaultsKeyForAscending(m_defaultsKey); }
    // The comparison a selector names ("localizedStandardCompare:", "caseInsensitiveCompare:", else
    // plain comparing).
    static SortDescriptor::Comparison comparisonForSelector(const QString &selector);

    const QList<QVariantMap> &sortInfos() const { return m_sortInfos; }
    // Replaces the sort infos by the group of the resource; a name the resource has no group of is a
    // programming error.
    void setKeyGroup(const QString &groupName);
    void addSortKeys(const QList<QVariantMap> &sortInfos);
    // A sort info without "path" is a programming error.
    void addSortKey(const QVariantMap &sortInfo);
    // The last sort info of the key path, or an empty map.
    QVariantMap sortInfoForKey(const QString &keyPath) const;

    const QString &selectedKey() const { return m_selectedKey; }
    void setSelectedKey(const QString &keyPath);
    const QString &defaultsKey() const { return m_defaultsKey; }
    // Takes up the stored key (else the first of the sort infos) and direction (else ascending).
    void setDefaultsKey(const QString &prefix);
    bool ascending() const { return m_ascending; }
    void setAscending(bool ascending);
    // One descriptor on the selected key with its info's comparison; none without a selected key.
    QList<SortDescriptor> sortDescriptors() const;

signals:
    void sortInfosChanged();
    void sortDescriptorsChanged();

private:
    UserDefaults &defaults() const;

    UserDefaults *m_defaults;
    QList<QVariantMap> m_sortInfos;
    QString m_selectedKey;
    QString m_defaultsKey;
    bool m_ascending = true;
};
