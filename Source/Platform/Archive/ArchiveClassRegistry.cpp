/*
 * Keeps factories by class name, aliases of archived names and value classes by meta-type id
 * behind one read-write lock: writers hold it exclusively, lookups share it, and each lookup
 * answers a copy taken under the lock.
 */
#include "Platform/Archive/ArchiveClassRegistry.h"

ArchiveClassRegistry &ArchiveClassRegistry::shared()
{
    // A function-local static, built once on first call; its initialisation is thread-safe.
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
    // An unknown name answers an empty Factory, which the caller must test before calling.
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
    // One step only: an alias naming another alias is not followed.
    return m_aliases.value(archivedName, archivedName);
}

void ArchiveClassRegistry::registerValueClass(QMetaType type, ValueClass valueClass)
{
    QWriteLocker locker(&m_lock);
    m_valueClasses.insert(type.id(), std::move(valueClass));
}

std::optional<ArchiveClassRegistry::ValueClass> ArchiveClassRegistry::valueClass(QMetaType type) const
{
    QReadLocker locker(&m_lock);
    const auto found = m_valueClasses.constFind(type.id());
    if (found == m_valueClasses.cend())
        return std::nullopt;
    return found.value();
}

std::optional<ArchiveClassRegistry::ValueClass> ArchiveClassRegistry::valueClassNamed(const QString &className) const
{
    QReadLocker locker(&m_lock);
    // A linear scan; when two value classes share a className, hash order decides which is found.
    for (const ValueClass &valueClass : m_valueClasses) {
        if (valueClass.className == className)
            return valueClass;
    }
    return std::nullopt;
}
