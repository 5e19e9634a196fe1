// One scope of the catalogue (a layout scope such as "Entry", or a row scope such as "Entry.Item"): the
// menu groups its graphics offer and the objects its scripts may use. Part of a catalogue.
#pragma once

#include "Layout/Placeholders/ILPlaceholderCatalogGroup.h"
#include "Layout/Placeholders/ILPlaceholderCatalogScriptObjectOutlet.h"

#include <QList>

#include <memory>

class ILPlaceholderCatalogScopeInfo : public Archivable
{
public:
    static const QString kClassName; // "ILPlaceholderCatalogScopeInfo"
    using OutletPtr = std::shared_ptr<ILPlaceholderCatalogScriptObjectOutlet>;

    explicit ILPlaceholderCatalogScopeInfo(const QString &scope = {});
    // Missing lists decode as empty ones.
    explicit ILPlaceholderCatalogScopeInfo(KeyedUnarchiver &unarchiver);

    const QString &scope() const { return m_scope; }
    const QList<ILPlaceholderCatalogGroup::GroupPtr> &groups() const { return m_groups; }
    void setGroups(const QList<ILPlaceholderCatalogGroup::GroupPtr> &groups) { m_groups = groups; }
    const QList<OutletPtr> &scriptObjectOutlets() const { return m_scriptObjectOutlets; }
    void setScriptObjectOutlets(const QList<OutletPtr> &outlets) { m_scriptObjectOutlets = outlets; }

    QString archiveClassName() const override { return kClassName; }
    void encodeWithCoder(KeyedArchiver &archiver) const override;

private:
    QString m_scope;
    QList<ILPlaceholderCatalogGroup::GroupPtr> m_groups;
    QList<OutletPtr> m_scriptObjectOutlets;
};
