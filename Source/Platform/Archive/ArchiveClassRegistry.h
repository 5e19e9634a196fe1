// Maps class names found in keyed archives to the factories that build their objects, with aliases
// under which older archives name a current class. One shared registry serves the whole process; it
// is filled at start-up. Safe to use from any thread.
#pragma once

#include "Platform/Archive/Archivable.h"

#include <QHash>
#include <QMetaType>
#include <QReadWriteLock>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class KeyedUnarchiver;

class ArchiveClassRegistry
{
public:
    // Builds an object from the values of the archive entry the unarchiver is reading. It may answer
    // an object of another class (an old class decoding as its current successor), or null after
    // calling KeyedUnarchiver::failWithError.
    using Factory = std::function<ArchivablePtr(KeyedUnarchiver &)>;

    ArchiveClassRegistry() = default;
    ArchiveClassRegistry(const ArchiveClassRegistry &) = delete;
    ArchiveClassRegistry &operator=(const ArchiveClassRegistry &) = delete;

    static ArchiveClassRegistry &shared();

    // A second registration under the same name replaces the first.
    void registerClass(const QString &className, Factory factory);
    // Registers T, built by its constructor T(KeyedUnarchiver &).
    template<class T> void registerClass(const QString &className)
    {
        registerClass(className,
                      [](KeyedUnarchiver &unarchiver) -> ArchivablePtr { return std::make_shared<T>(unarchiver); });
    }
    void unregisterClass(const QString &className);
    bool isRegistered(const QString &className) const;
    Factory factory(const QString &className) const;

    // A value type of another library (a decimal number) that archives as an object of `className` and
    // decodes back to the same QVariant type, so that it travels inside plain-value trees. `encode` gives
    // the object's values (strings, numbers, data); `decode` builds the value from them, or answers an
    // invalid QVariant when they are unusable.
    struct ValueClass
    {
        QString className;
        std::function<QVariantMap(const QVariant &)> encode;
        std::function<QVariant(const QVariantMap &)> decode;
    };
    void registerValueClass(QMetaType type, ValueClass valueClass);
    std::optional<ValueClass> valueClass(QMetaType type) const;
    std::optional<ValueClass> valueClassNamed(const QString &className) const;

    // Objects archived under `archivedName` decode as `className`; an empty className removes the alias.
    void setClassNameForArchivedName(const QString &archivedName, const QString &className);
    // The alias of `archivedName`, or `archivedName` itself when it has none.
    QString classNameForArchivedName(const QString &archivedName) const;

private:
    mutable QReadWriteLock m_lock;
    QHash<QString, Factory> m_factories;
    QHash<QString, QString> m_aliases;
    QHash<int, ValueClass> m_valueClasses;
};
