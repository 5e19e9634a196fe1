// An object that scripts of a scope may use by name ("entry", "client"), listed by the script window.
// Part of a catalogue; immutable once loaded.
#pragma once

#include "Platform/Archive/Archivable.h"

#include <QString>

class KeyedUnarchiver;

class ILPlaceholderCatalogScriptObjectOutlet : public Archivable
{
public:
    static const QString kClassName; // "ILPlaceholderCatalogScriptObjectOutlet"

    ILPlaceholderCatalogScriptObjectOutlet(const QString &objectKeyPath, const QString &name);
    explicit ILPlaceholderCatalogScriptObjectOutlet(KeyedUnarchiver &unarchiver);

    const QString &objectKeyPath() const { return m_objectKeyPath; }
    const QString &name() const { return m_name; }

    QString archiveClassName() const override { return kClassName; }
    void encodeWithCoder(KeyedArchiver &archiver) const override;

private:
    QString m_objectKeyPath;
    QString m_name;
};
