#include "Platform/ObjectStore/ManagedObjectID.h"

#include "Platform/ObjectStore/EntityDescription.h"

const QString ManagedObjectID::kScheme = QStringLiteral("x-ambrel");

ManagedObjectID::ManagedObjectID(const EntityDescription *entity, QString storeIdentifier, qint64 key, bool temporary)
    : m_entity(entity), m_storeIdentifier(std::move(storeIdentifier)), m_key(key), m_temporary(temporary)
{
}

QString ManagedObjectID::uriRepresentation() const
{
    if (isNull())
        return {};
    return QStringLiteral("%1://%2/%3/%4%5")
        .arg(kScheme, m_storeIdentifier, m_entity->name(), m_temporary ? QStringLiteral("t") : QStringLiteral("p"))
        .arg(m_key);
}
