// A named group of the placeholder menu: its bindings (the placeholders it offers) and its subgroups.
// Part of a catalogue; built while loading or writing the catalogue, then left alone.
#pragma once

#include "Layout/Placeholders/ILPlaceholderCatalogBinding.h"

#include <QList>

#include <memory>

class ILPlaceholderCatalogGroup : public Archivable
{
public:
    static const QString kClassName; // "ILPlaceholderCatalogGroup"
    using BindingPtr = std::shared_ptr<ILPlaceholderCatalogBinding>;
    using GroupPtr = std::shared_ptr<ILPlaceholderCatalogGroup>;

    explicit ILPlaceholderCatalogGroup(const QString &name = {});
    // Missing lists decode as empty ones.
    explicit ILPlaceholderCatalogGroup(KeyedUnarchiver &unarchiver);

    // Shown through localizedAppString.
    const QString &name() const { return m_name; }
    const QList<BindingPtr> &bindings() const { return m_bindings; }
    void setBindings(const QList<BindingPtr> &bindings) { m_bindings = bindings; }
    const QList<GroupPtr> &subgroups() const { return m_subgroups; }
    void setSubgroups(const QList<GroupPtr> &subgroups) { m_subgroups = subgroups; }

    QString archiveClassName() const override { return kClassName; }
    void encodeWithCoder(KeyedArchiver &archiver) const override;

private:
    QString m_name;
    QList<BindingPtr> m_bindings;
    QList<GroupPtr> m_subgroups;
};
