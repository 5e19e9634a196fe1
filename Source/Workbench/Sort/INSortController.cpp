/*
 * Holds the sort keys a list offers, the key chosen and its direction, and turns them into a
 * single sort descriptor. Keys come from a named group of a bundled JSON resource (setKeyGroup) or
 * one at a time. setDefaultsKey ties the choice to the user defaults under a prefix: it reads the
 * saved choice back at once, and each later change is written. Call setKeyGroup before
 * setDefaultsKey, so that the first key can stand in when nothing is saved.
 */
#include "Workbench/Sort/INSortController.h"

#include "Additions/SortDefaultsKeys.h"
#include "Platform/Core/Assert.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

const QString INSortController::kPathKey = QStringLiteral("path");
const QString INSortController::kSelectorKey = QStringLiteral("selector");
const QString INSortController::kTitleKey = QStringLiteral("title");

namespace {

const QString kSortKeysResource = QStringLiteral(":/Defaults/SortKeys.json");

QVariantMap sortKeyGroups()
{
    // Read and parsed once per process. A resource that cannot be opened, or JSON whose top level
    // is not an object, gives an empty map for good.
    static const QVariantMap groups = [] {
        QFile file(kSortKeysResource);
        if (!file.open(QIODevice::ReadOnly))
            return QVariantMap();
        return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    }();
    return groups;
}

} // namespace

INSortController::INSortController(UserDefaults *defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
}

UserDefaults &INSortController::defaults() const
{
    // Without defaults of its own, the controller uses the standard ones.
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

QString INSortController::defaultsKeyForSortKey(const QString &prefix)
{
    return SortDefaultsKeys::forSortKey(prefix);
}

QString INSortController::defaultsKeyForAscending(const QString &prefix)
{
    return SortDefaultsKeys::forAscending(prefix);
}

SortDescriptor::Comparison INSortController::comparisonForSelector(const QString &selector)
{
    // Any other selector, an empty one included, compares plainly.
    if (selector == QLatin1String("localizedStandardCompare:"))
        return SortDescriptor::Comparison::Natural;
    if (selector == QLatin1String("caseInsensitiveCompare:") || selector == QLatin1String("localizedCaseInsensitiveCompare:"))
        return SortDescriptor::Comparison::CaseInsensitive;
    return SortDescriptor::Comparison::Compare;
}

void INSortController::setKeyGroup(const QString &groupName)
{
    const QVariantMap groups = sortKeyGroups();
    // Past the assertion, an unknown group gives an empty list of keys.
    AMBREL_ASSERT(groups.contains(groupName), qPrintable(QStringLiteral("'%1' not a key group").arg(groupName)));
    m_sortInfos.clear();
    QList<QVariantMap> infos;
    for (const QVariant &info : groups.value(groupName).toList())
        infos.append(info.toMap());
    addSortKeys(infos);
    // Emitted once more after each addSortKey's own signal, when the whole group is in.
    emit sortInfosChanged();
}

void INSortController::addSortKeys(const QList<QVariantMap> &sortInfos)
{
    for (const QVariantMap &info : sortInfos)
        addSortKey(info);
}

void INSortController::addSortKey(const QVariantMap &sortInfo)
{
    AMBREL_ASSERT(sortInfo.contains(kPathKey), "path is nil");
    const StringTables &tables = StringTables::shared();
    // The title goes through two tables: the path gives a key title in "KeyPathTitles", and that
    // key title gives the shown title in "PlaceholderTitles".
    const QString keyTitle = tables.localizedString(sortInfo.value(kPathKey).toString(), QStringLiteral("KeyPathTitles"));
    QVariantMap taken = sortInfo;
    taken.insert(kTitleKey, tables.localizedString(keyTitle, QStringLiteral("PlaceholderTitles")));
    // Duplicate paths are kept; sortInfoForKey finds the one added last.
    m_sortInfos.append(taken);
    emit sortInfosChanged();
}

QVariantMap INSortController::sortInfoForKey(const QString &keyPath) const
{
    // Searched from the end, so a later entry for the same path wins. An unknown path gives an
    // empty map, and so no selector.
    for (auto info = m_sortInfos.crbegin(); info != m_sortInfos.crend(); ++info) {
        if (info->value(kPathKey).toString() == keyPath)
            return *info;
    }
    return {};
}

void INSortController::setSelectedKey(const QString &keyPath)
{
    m_selectedKey = keyPath;
    // Saved only once a prefix is set. An empty key is never written, so clearing the choice keeps
    // the saved one.
    if (!m_defaultsKey.isEmpty() && !keyPath.isEmpty())
        defaults().setValue(keyPath, defaultsKeyForSortKey());
    emit sortDescriptorsChanged();
}

void INSortController::setDefaultsKey(const QString &prefix)
{
    m_defaultsKey = prefix;
    if (prefix.isEmpty())
        return;
    // Writes the value just read back unchanged; a missing value reads as empty.
    setSelectedKey(defaults().value(defaultsKeyForSortKey()).toString());
    // Nothing saved: the first key offered is chosen, and saved too.
    if (m_selectedKey.isEmpty() && !m_sortInfos.isEmpty())
        setSelectedKey(m_sortInfos.first().value(kPathKey).toString());
    const QVariant ascending = defaults().value(defaultsKeyForAscending());
    // Ascending unless the defaults say otherwise. Each setter emits sortDescriptorsChanged, so
    // setting a prefix emits it two or three times.
    setAscending(ascending.isValid() ? ascending.toBool() : true);
}

void INSortController::setAscending(bool ascending)
{
    m_ascending = ascending;
    if (!m_defaultsKey.isEmpty())
        defaults().setValue(ascending, defaultsKeyForAscending());
    emit sortDescriptorsChanged();
}

QList<SortDescriptor> INSortController::sortDescriptors() const
{
    // With no key chosen there is no sorting: an empty list.
    if (m_selectedKey.isEmpty())
        return {};
    const QString selector = sortInfoForKey(m_selectedKey).value(kSelectorKey).toString();
    // The selector comes from the last entry for the key; for example, "localizedStandardCompare:"
    // gives a natural sort.
    return { SortDescriptor(m_selectedKey, m_ascending, comparisonForSelector(selector)) };
}
