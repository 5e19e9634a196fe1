#include "Model/Sync/SPChangeSet.h"

#include "Platform/Archive/ArchiveClassRegistry.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/Foundation/Decimal.h"

#include <QStringList>

#include <mutex>

namespace {

const QString kDecimalClassName = QStringLiteral("NSDecimalNumber");
const QString kDecimalTextKey = QStringLiteral("NS.decimal");

QVariantMap encodeDecimal(const QVariant &value)
{
    return QVariantMap { { kDecimalTextKey, value.value<Decimal>().toString() } };
}

QVariant decodeDecimal(const QVariantMap &values)
{
    const QVariant text = values.value(kDecimalTextKey);
    if (text.metaType().id() != QMetaType::QString)
        return {};
    if (text.toString() == QLatin1String("NaN"))
        return QVariant::fromValue(Decimal::notANumber());
    bool ok = false;
    const Decimal decimal = Decimal::fromString(text.toString(), &ok);
    return ok ? QVariant::fromValue(decimal) : QVariant();
}

// Decimals are values of the platform layer, not archive kinds of their own; change files carry them
// as objects of a registered value class. Registered once, on first use, unless someone did already.
void registerDecimalValueClass()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        ArchiveClassRegistry &registry = ArchiveClassRegistry::shared();
        if (!registry.valueClass(QMetaType::fromType<Decimal>()))
            registry.registerValueClass(QMetaType::fromType<Decimal>(),
                                        { kDecimalClassName, encodeDecimal, decodeDecimal });
    });
}

bool failChangeSet(Error *error, const QString &what)
{
    return Error::set(error, Error::kAppDomain, Error::kAppCode,
                      QStringLiteral("The change file could not be read: ") + what);
}

// "i" and "u": unique id → dictionary of values.
bool readObjectValues(const QVariantMap &root, const char *key, SPChangeSet::ObjectValues *out, Error *error)
{
    const QVariant collection = root.value(QLatin1String(key));
    if (!collection.isValid())
        return true;
    if (collection.metaType().id() != QMetaType::QVariantMap)
        return failChangeSet(error, QStringLiteral("\"%1\" is not a dictionary.").arg(QLatin1String(key)));
    const QVariantMap objects = collection.toMap();
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        if (it.value().metaType().id() != QMetaType::QVariantMap)
            return failChangeSet(error, QStringLiteral("the values of %1 are not a dictionary.").arg(it.key()));
        out->insert(it.key(), it.value().toMap());
    }
    return true;
}

void removeKey(SPChangeSet::ObjectValues &objects, const QString &key, const QString &objectID)
{
    const auto it = objects.find(objectID);
    if (it == objects.end())
        return;
    it.value().remove(key);
    if (it.value().isEmpty())
        objects.erase(it);
}

QString describeValues(const SPChangeSet::ObjectValues &objects)
{
    QStringList lines;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        QStringList values;
        for (auto value = it.value().cbegin(); value != it.value().cend(); ++value) {
            const QString text = SPChangeSet::isClearedValue(value.value())  ? QStringLiteral("<null>")
                : value.value().metaType() == QMetaType::fromType<Decimal>() ? value.value().value<Decimal>().toString()
                                                                             : value.value().toString();
            values.append(value.key() + QStringLiteral(" = ") + text);
        }
        lines.append(QStringLiteral("    ") + it.key() + QStringLiteral(": {") + values.join(QStringLiteral(", "))
                     + QLatin1Char('}'));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

SPChangeSet::SPChangeSet(ObjectValues inserted, ObjectValues updated, QSet<QString> deleted)
    : m_inserted(std::move(inserted))
    , m_updated(std::move(updated))
    , m_deleted(std::move(deleted))
{ }

bool SPChangeSet::isClearedValue(const QVariant &value)
{
    return value.metaType().id() == QMetaType::Nullptr;
}

bool SPChangeSet::hasChanges() const
{
    return !m_inserted.isEmpty() || !m_updated.isEmpty() || !m_deleted.isEmpty();
}

void SPChangeSet::removeAllChanges()
{
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
}

void SPChangeSet::insertValues(const Values &values, const QString &objectID)
{
    // The insert is later than anything recorded for the id before and carries the whole object, so an
    // earlier update has nothing left to say.
    m_deleted.remove(objectID);
    m_updated.remove(objectID);
    m_inserted.insert(objectID, values);
}

void SPChangeSet::updateValues(const Values &values, const QString &objectID)
{
    if (values.isEmpty() || m_deleted.contains(objectID))
        return;
    const auto inserted = m_inserted.find(objectID);
    if (inserted != m_inserted.end())
        inserted.value().insert(values);
    else
        m_updated[objectID].insert(values);
}

void SPChangeSet::deleteObjectWithID(const QString &objectID)
{
    m_deleted.insert(objectID);
    m_inserted.remove(objectID);
    m_updated.remove(objectID);
}

void SPChangeSet::removeObjectWithID(const QString &objectID)
{
    m_deleted.remove(objectID);
    m_inserted.remove(objectID);
    m_updated.remove(objectID);
}

void SPChangeSet::removeKeyForInsertedObjectWithID(const QString &key, const QString &objectID)
{
    removeKey(m_inserted, key, objectID);
}

void SPChangeSet::removeKeyForUpdatedObjectWithID(const QString &key, const QString &objectID)
{
    removeKey(m_updated, key, objectID);
}

void SPChangeSet::mergeWithChangeSet(const SPChangeSet &later)
{
    for (auto it = later.m_inserted.cbegin(); it != later.m_inserted.cend(); ++it)
        insertValues(it.value(), it.key());
    for (auto it = later.m_updated.cbegin(); it != later.m_updated.cend(); ++it)
        updateValues(it.value(), it.key());
    for (const QString &objectID : later.m_deleted)
        deleteObjectWithID(objectID);
}

void SPChangeSet::resolveConflictsUsingChangeSet(SPChangeSet &incoming)
{
    for (const QString &objectID : std::as_const(incoming.m_deleted))
        removeObjectWithID(objectID);
    const QSet<QString> deletedHere = m_deleted;
    for (const QString &objectID : deletedHere)
        incoming.removeObjectWithID(objectID);
    // An incoming insert (an undone deletion elsewhere, an object a copied store held before it was
    // pushed) sets its values here as an update does: a local value it overrides must not go out, or
    // the other devices would end with that value and this one with the incoming. A local insert keeps
    // the key with the incoming value: an insert stands for the whole object, and where it outranks a
    // deletion elsewhere (an undone deletion) that deletion took the earlier values, so a key left out
    // would end cleared there while it holds the incoming value here.
    // Tens of thousands of incoming objects after a year away, against a few changed here: only those
    // changed here are looked at key by key.
    if (m_updated.isEmpty() && m_inserted.isEmpty())
        return;
    for (const ObjectValues *objects : { &incoming.m_updated, &incoming.m_inserted }) {
        for (auto it = objects->cbegin(); it != objects->cend(); ++it) {
            const auto inserted = m_inserted.find(it.key());
            if (inserted == m_inserted.end() && !m_updated.contains(it.key()))
                continue;
            for (auto value = it.value().cbegin(); value != it.value().cend(); ++value) {
                removeKeyForUpdatedObjectWithID(value.key(), it.key());
                if (inserted != m_inserted.end() && inserted->contains(value.key()))
                    inserted->insert(value.key(), value.value());
            }
        }
    }
}

QString SPChangeSet::description() const
{
    QStringList deleted(m_deleted.cbegin(), m_deleted.cend());
    deleted.sort();
    return QStringLiteral("SPChangeSet\n  inserted:\n") + describeValues(m_inserted) + QStringLiteral("\n  updated:\n")
        + describeValues(m_updated) + QStringLiteral("\n  deleted: ") + deleted.join(QStringLiteral(", "));
}

QVariantMap SPChangeSet::propertyList() const
{
    QVariantMap root;
    const auto objects = [](const ObjectValues &values) {
        QVariantMap map;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    };
    if (!m_inserted.isEmpty())
        root.insert(QLatin1String(kInsertedKey), objects(m_inserted));
    if (!m_updated.isEmpty())
        root.insert(QLatin1String(kUpdatedKey), objects(m_updated));
    if (!m_deleted.isEmpty())
        root.insert(QLatin1String(kDeletedKey), QVariant::fromValue(m_deleted));
    return root;
}

std::optional<SPChangeSet> SPChangeSet::fromPropertyList(const QVariantMap &map, Error *error)
{
    SPChangeSet changeSet;
    if (!readObjectValues(map, kInsertedKey, &changeSet.m_inserted, error)
        || !readObjectValues(map, kUpdatedKey, &changeSet.m_updated, error))
        return std::nullopt;

    const QVariant deleted = map.value(QLatin1String(kDeletedKey));
    if (deleted.metaType() == QMetaType::fromType<QSet<QString>>()) {
        changeSet.m_deleted = deleted.value<QSet<QString>>();
    } else if (deleted.isValid()) {
        // The ids may come as an array too (their order means nothing); anything but strings is damage.
        if (deleted.metaType().id() != QMetaType::QVariantList) {
            failChangeSet(error, QStringLiteral("\"d\" is not a set of unique ids."));
            return std::nullopt;
        }
        for (const QVariant &objectID : deleted.toList()) {
            if (objectID.metaType().id() != QMetaType::QString) {
                failChangeSet(error, QStringLiteral("\"d\" holds something that is not a unique id."));
                return std::nullopt;
            }
            changeSet.m_deleted.insert(objectID.toString());
        }
    }
    return changeSet;
}

QByteArray SPChangeSet::archivedData(Error *error) const
{
    return archivedData(propertyList(), error);
}

QByteArray SPChangeSet::archivedData(const QVariantMap &propertyList, Error *error)
{
    registerDecimalValueClass();
    return KeyedArchiver::archivedData(QVariant(propertyList), error);
}

std::optional<QVariantMap> SPChangeSet::unarchivedPropertyList(const QByteArray &data, Error *error)
{
    registerDecimalValueClass();
    Error archiveError;
    const QVariant root = KeyedUnarchiver::unarchivedPropertyList(data, &archiveError);
    if (!archiveError.isNull()) {
        Error::set(error, archiveError);
        return std::nullopt;
    }
    if (root.metaType().id() != QMetaType::QVariantMap) {
        failChangeSet(error, QStringLiteral("its root is not a dictionary."));
        return std::nullopt;
    }
    return root.toMap();
}

std::optional<SPChangeSet> SPChangeSet::fromArchivedData(const QByteArray &data, Error *error)
{
    const std::optional<QVariantMap> root = unarchivedPropertyList(data, error);
    return root ? fromPropertyList(*root, error) : std::nullopt;
}
