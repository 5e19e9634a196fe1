// Which placeholders exist and where each may be used: placeholder types (lists of placeholders), and
// per scope the menu groups (each binding a type to an object of the data) and the objects scripts may
// use. Loaded from the resource "Ambrel.placeholders"; every owner (a database window, a layout
// migration) loads its own copy. Custom fields join at look-up time through an attribute provider. The
// content never changes after loading; the look-up indexes are built on first use. One thread at a time.
#pragma once

#include "Layout/Placeholders/ILPlaceholder.h"
#include "Layout/Placeholders/ILPlaceholderAttributeProvider.h"
#include "Layout/Placeholders/ILPlaceholderCatalogScopeInfo.h"
#include "Layout/Placeholders/ILPlaceholderMenuItem.h"
#include "Platform/Text/AttributedString.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class ILGraphic;
class ManagedObjectContext;

class ILPlaceholderCatalog : public Archivable
{
public:
    static const QString kClassName; // "ILPlaceholderCatalog"
    static const QString kResourcePath; // ":/Ambrel.placeholders"
    static const QString kMenuTitle; // "Placeholders"
    static const QString kGroupImageName;
    using PlaceholderPtr = std::shared_ptr<ILPlaceholder>;
    using GroupPtr = ILPlaceholderCatalogGroup::GroupPtr;
    using BindingPtr = ILPlaceholderCatalogGroup::BindingPtr;
    using ScopeInfoPtr = std::shared_ptr<ILPlaceholderCatalogScopeInfo>;

    ILPlaceholderCatalog() = default;
    explicit ILPlaceholderCatalog(KeyedUnarchiver &unarchiver);

    // The catalogue of the application's resource, with the provider's custom fields (none without one);
    // null and *error when the resource is missing or damaged.
    static std::shared_ptr<ILPlaceholderCatalog> catalog(std::shared_ptr<ILPlaceholderAttributeProvider> provider = {},
                                                         Error *error = nullptr);
    // The catalogue of the application's resource with the custom fields of the database whose context
    // this is (an INPlaceholderAttributeProvider); each call makes a catalogue of its own.
    static std::shared_ptr<ILPlaceholderCatalog> catalogWithManagedObjectContext(ManagedObjectContext &context,
                                                                                 Error *error = nullptr);
    static std::shared_ptr<ILPlaceholderCatalog> fromArchivedData(const QByteArray &data, Error *error = nullptr);
    static void registerArchiveClasses();

    const QMap<QString, QList<PlaceholderPtr>> &types() const { return m_types; }
    void setTypes(const QMap<QString, QList<PlaceholderPtr>> &types);
    const QList<ScopeInfoPtr> &scopeInfos() const { return m_scopeInfos; }
    void setScopeInfos(const QList<ScopeInfoPtr> &scopeInfos);
    const std::shared_ptr<ILPlaceholderAttributeProvider> &attributesProvider() const { return m_attributesProvider; }
    void setAttributesProvider(std::shared_ptr<ILPlaceholderAttributeProvider> provider);

    // The placeholders of a type; a type "@<context>" adds one custom-field placeholder per field of the
    // context, asked of the provider now.
    QList<PlaceholderPtr> placeholdersForType(const QString &type) const;
    static QList<PlaceholderPtr> makeAttributePlaceholderWithNames(const QStringList &names);
    // The scope's entry (the last of that name), or null.
    ScopeInfoPtr scopeInfoForScope(const QString &scope) const;
    // The groups and the script objects of the scopes, each scope once, in the order first named.
    QList<GroupPtr> groupsForScopes(const QStringList &scopes) const;
    QList<ILPlaceholderCatalogScopeInfo::OutletPtr> scriptObjectOutletsForScopes(const QStringList &scopes) const;

    // Every placeholder of the groups with its binding, depth first: a group's subgroups, then each of
    // its bindings' placeholders in order.
    using PlaceholderVisitor = std::function<void(const PlaceholderPtr &placeholder, const BindingPtr &binding)>;
    void enumeratePlaceholdersInGroups(const QList<GroupPtr> &groups, const PlaceholderVisitor &visitor) const;
    void enumeratePlaceholdersInScopes(const QStringList &scopes, const PlaceholderVisitor &visitor) const;

    // The scopes (sorted) in which a key-path placeholder's full path is offered; empty for a path
    // offered nowhere and for the other kinds.
    QStringList scopesForPlaceholder(const ILPlaceholder &placeholder) const;

    // The menu of the scopes: the disabled title "Placeholders", then one item per group with a
    // non-empty submenu. `itemVisitor`, when given, sees every placeholder item as it is made.
    using MenuItemVisitor = std::function<void(ILPlaceholderMenuItem &item)>;
    QList<ILPlaceholderMenuItem> menuItemsForScopes(const QStringList &scopes,
                                                    const MenuItemVisitor &itemVisitor = {}) const;
    QList<ILPlaceholderMenuItem> menuItemsForGroups(const QList<GroupPtr> &groups,
                                                    const MenuItemVisitor &itemVisitor = {}) const;

    // Which key-path placeholders of the text are valid among the scopes (attachment index → valid):
    // valid when offered in at least one of them. Custom fields and scripts are not judged.
    QHash<int, bool> validatePlaceholders(const AttributedString &text, const QSet<QString> &validScopes) const;

    // The scopes that apply to a graphic's text: its own and those of its ancestors, nearest first.
    static QStringList scopesOfGraphic(const ILGraphic &graphic);

    QString archiveClassName() const override { return kClassName; }
    void encodeWithCoder(KeyedArchiver &archiver) const override;

private:
    ILPlaceholderMenuItem groupItem(const ILPlaceholderCatalogGroup &group, const MenuItemVisitor &itemVisitor) const;
    const QHash<QString, QSet<QString>> &scopesByFullPaths() const;

    QMap<QString, QList<PlaceholderPtr>> m_types;
    QList<ScopeInfoPtr> m_scopeInfos;
    std::shared_ptr<ILPlaceholderAttributeProvider> m_attributesProvider;
    // Built on first use; dropped when the content is set.
    mutable std::optional<QHash<QString, QSet<QString>>> m_scopesByFullPaths;
    mutable std::optional<QHash<QString, ScopeInfoPtr>> m_scopeInfosByScopes;
};
