#include "Platform/Archive/ArchiveClassRegistry.h"

ArchiveClassRegistry &ArchiveClassRegistry::shared()
{
    static ArchiveClassRegistry registry;
    return registry;
}

void ArchiveClassRegistry::registerClass(const QString &className, Factory factory)
{
    QWriteLocker locker(&m_lock);
    m_factories.insert(className, std::move(factory));
}

void ArchiveClassRegistry::unregisterClass(const QString &className)
{
    QWriteLocker locker(&m_lock);
    m_factories.remove(className);
}

bool ArchiveClassRegistry::isRegistered(const QString &className) const
{
    QReadLocker locker(&m_lock);
    return m_factories.contains(className);
}

ArchiveClassRegistry::Factory ArchiveClassRegistry::factory(const QString &className) const
{
    QReadLocker locker(&m_lock);
    return m_factories.value(className);
}

void ArchiveClassRegistry::setClassNameForArchivedName(const QString &archivedName, const QString &className)
{
    QWriteLocker locker(&m_lock);
    if (className.isEmpty())
        m_aliases.remove(archivedName);
    else
        m_aliases.insert(archivedName, className);
}

QString ArchiveClassRegistry::classNameForArchivedName(const QString &archivedName) const
{
    QReadLocker locker(&m_lock);
    return m_aliases.value(archivedName, archivedName);
}
