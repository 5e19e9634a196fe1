/*
 * Keeps a process-wide map from group name to shared, immutable token groups behind a read-write
 * lock, and fills it from JSON, usually the bundled resource. Loading runs resource, then JSON,
 * then variant map, then setTokenGroup, and checks the data at each step before the next. Look-ups
 * take only a shared read lock, so a reader on another thread gets either the old or the new group
 * for a name.
 */
#include "Tokens/VQTokenGroup.h"

#include "Platform/Core/Assert.h"
#include "Tokens/VQToken.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QReadWriteLock>

const QString VQTokenGroup::kResourcePath = QStringLiteral(":/TokenGroups/TokenGroups.json");

namespace {

// Guards the registry below: setTokenGroup writes under the exclusive lock, and tokenGroupForName
// reads under the shared one.
QReadWriteLock registryLock;
QHash<QString, std::shared_ptr<const VQTokenGroup>> registry;

// Puts `reason` into one shared message so every load failure reads alike; the load functions
// return its result as their own.
bool fail(Error *error, const QString &reason)
{
    return Error::set(error, Error::kAppDomain, Error::kAppCode,
                      QStringLiteral("The token groups could not be read: %1.").arg(reason));
}

} // namespace

VQTokenGroup::VQTokenGroup(QStringList tokenCodes)
    : m_tokenCodes(std::move(tokenCodes))
{
}

QString VQTokenGroup::tokenCodeAtIndex(qsizetype index) const
{
    // A negative index or one at or past size() breaks the precondition; for a valid index the
    // code is returned by value.
    AMBREL_ASSERT(index >= 0 && index < m_tokenCodes.size(), "");
    return m_tokenCodes[index];
}

QString VQTokenGroup::tokenTitleForCodeAtIndex(qsizetype index) const
{
    return VQToken::tokenTitleForCode(tokenCodeAtIndex(index));
}

void VQTokenGroup::loadTokenGroups(const QVariantMap &groups)
{
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        // Only list values make a group; a QStringList comes from loadTokenGroupsFromJson, and a
        // QVariantList is turned into strings by toStringList. Any other value, such as a single
        // string, is skipped.
        if (it.value().metaType() == QMetaType::fromType<QStringList>()
            || it.value().metaType() == QMetaType::fromType<QVariantList>())
            setTokenGroup(std::make_shared<VQTokenGroup>(it.value().toStringList()), it.key());
    }
}

bool VQTokenGroup::loadTokenGroupsFromJson(const QByteArray &json, Error *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(error, parseError.errorString());
    if (!document.isObject())
        return fail(error, QStringLiteral("the top level is not an object"));
    const QJsonObject object = document.object();
    // Groups are only collected here and registered after every entry has been checked, so one
    // malformed entry leaves the registry as it was.
    QVariantMap groups;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isArray())
            return fail(error, QStringLiteral("the group \"%1\" is not an array").arg(it.key()));
        QStringList codes;
        for (const QJsonValue &code : it.value().toArray()) {
            if (!code.isString())
                return fail(error, QStringLiteral("the group \"%1\" holds a code that is not a string").arg(it.key()));
            codes.append(code.toString());
        }
        // Stored as a QStringList, which passes the first type test in loadTokenGroups.
        groups.insert(it.key(), codes);
    }
    loadTokenGroups(groups);
    return true;
}

bool VQTokenGroup::loadTokenGroupsFromResource(Error *error)
{
    QFile file(kResourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    return loadTokenGroupsFromJson(file.readAll(), error);
}

void VQTokenGroup::setTokenGroup(std::shared_ptr<const VQTokenGroup> group, const QString &name)
{
    // Tokens without a group carry a null name, so nothing is ever registered under an empty name.
    if (!group || name.isEmpty())
        return;
    QWriteLocker locker(&registryLock);
    // insert replaces any group already under `name`, so the last load of a name wins.
    registry.insert(name, std::move(group));
}

std::shared_ptr<const VQTokenGroup> VQTokenGroup::tokenGroupForName(const QString &name)
{
    QReadLocker locker(&registryLock);
    // An unknown name gives a default-constructed, null pointer.
    return registry.value(name);
}
