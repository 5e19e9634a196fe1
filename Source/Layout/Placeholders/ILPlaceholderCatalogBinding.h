// The placeholders of one catalogue type bound to one object of the data ("Client" bound to "client"):
// the menu offers them with that object key path. Part of a catalogue; immutable once loaded.
#pragma once

#include "Platform/Archive/Archivable.h"

#include <QString>

class ILPlaceholder;
class KeyedUnarchiver;

class ILPlaceholderCatalogBinding : public Archivable
{
public:
    static const QString kClassName; // "ILPlaceholderCatalogBinding"

    ILPlaceholderCatalogBinding(const QString &objectKeyPath, const QString &type);
    explicit ILPlaceholderCatalogBinding(KeyedUnarchiver &unarchiver);

    const QString &objectKeyPath() const { return m_objectKeyPath; }
    // A key of the catalogue's types; "@" and a context name stand for the custom fields of the context.
    const QString &type() const { return m_type; }

    // The path a placeholder of this binding reads: its own object key path, else the binding's, then
    // "." and its key path. Without any object key path it is the key path alone, which is also the
    // full path of the placeholder the menu inserts, so an inserted placeholder is valid where it was
    // offered. "self" stands for a placeholder with neither object nor key path.
    QString fullPathForPlaceholder(const ILPlaceholder &placeholder) const;

    QString archiveClassName() const override { return kClassName; }
    void encodeWithCoder(KeyedArchiver &archiver) const override;

private:
    QString m_objectKeyPath;
    QString m_type;
};
