// The identity of a stored object: its entity, the store it lives in and its key there. A new object has
// a temporary ID until its first save gives it a permanent one. The URI form
// "x-ambrel://<store uuid>/<Entity>/p<key>" ("t<number>" for temporary IDs) is what pasteboards and
// windows keep. A plain value, safe on any thread.
#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

class EntityDescription;

class ManagedObjectID
{
public:
    static const QString kScheme; // "x-ambrel"

    ManagedObjectID() = default;
    ManagedObjectID(const EntityDescription *entity, QString storeIdentifier, qint64 key, bool temporary);

    bool isNull() const { return m_entity == nullptr; }
    const EntityDescription *entity() const { return m_entity; }
    const QString &storeIdentifier() const { return m_storeIdentifier; }
    // The primary key in the store, or the temporary number.
    qint64 key() const { return m_key; }
    bool isTemporaryID() const { return m_temporary; }

    QString uriRepresentation() const;

    bool operator==(const ManagedObjectID &other) const
    {
        return m_entity == other.m_entity && m_key == other.m_key && m_temporary == other.m_temporary &&
               m_storeIdentifier == other.m_storeIdentifier;
    }

private:
    const EntityDescription *m_entity = nullptr;
    QString m_storeIdentifier;
    qint64 m_key = 0;
    bool m_temporary = false;
};

inline size_t qHash(const ManagedObjectID &id, size_t seed = 0)
{
    return qHashMulti(seed, id.entity(), id.key(), id.isTemporaryID());
}

Q_DECLARE_METATYPE(ManagedObjectID)
