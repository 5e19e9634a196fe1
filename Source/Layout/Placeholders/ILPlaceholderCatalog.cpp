/*
 * Loads the placeholder catalogue from the application's resource through the keyed unarchiver,
 * after registering the archive classes, then attaches an attribute provider for custom fields.
 * Look-ups run from scope names to scope infos, then to groups, then to bindings, and through
 * placeholdersForType to placeholders; a type beginning with "@" also asks the provider at that
 * moment. Two indexes, scope name to scope info and full path to scopes, are built lazily in
 * mutable members. The setters that change their inputs drop them. Menus, enumeration and
 * validation all follow this same chain from scopes to placeholders.
 */
#include "Layout/Placeholders/ILPlaceholderCatalog.h"

#include "Layout/Graphics/ILGraphic.h"
#include "Layout/Graphics/ILResolvableGraphic.h"
#include "Layout/Placeholders/INPlaceholderAttributeProvider.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Logging/LGLog.h"
#include "Logging/LGLogMessage.h"
#include "Platform/Archive/ArchiveClassRegistry.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/Foundation/StringTables.h"

#include <QFile>

const QString ILPlaceholderCatalog::kClassName = QStringLiteral("ILPlaceholderCatalog");
const QString ILPlaceholderCatalog::kResourcePath = QStringLiteral(":/Ambrel.placeholders");
const QString ILPlaceholderCatalog::kMenuTitle = QStringLiteral("Placeholders");
const QString ILPlaceholderCatalog::kGroupImageName = QStringLiteral("NSSmartBadgeTemplate");

namespace {

const QString kTypesKey = QStringLiteral("types");
const QString kScopeInfosKey = QStringLiteral("scopeInfos");
const QString kCustomFieldPrefix = QStringLiteral("@");

// Keeps the first occurrence of each scope in its original order: ["Entry", "Entry.Item", "Entry"]
// gives ["Entry", "Entry.Item"], so a scope named twice adds its groups or outlets only once.
QStringList withoutDuplicates(const QStringList &scopes)
{
    QStringList unique;
    for (const QString &scope : scopes) {
        if (!unique.contains(scope))
            unique.append(scope);
    }
    return unique;
}

} // namespace

ILPlaceholderCatalog::ILPlaceholderCatalog(KeyedUnarchiver &unarchiver)
    : m_scopeInfos(unarchiver.decodeArrayOfObjects<ILPlaceholderCatalogScopeInfo>(kScopeInfosKey))
{
    // Types decode as a dictionary whose values may be arrays and placeholders; the loop below
    // then checks that each value is a list holding only placeholders.
    const QVariantMap types
        = unarchiver
              .decodeObjectOfClasses(
                  kTypesKey, { QStringLiteral("NSDictionary"), QStringLiteral("NSArray"), ILPlaceholder::kClassName })
              .toMap();
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        if (it.value().metaType() != QMetaType::fromType<QVariantList>()) {
            // On a value that is not a list, the unarchiver is failed and decoding stops; types
            // inserted before it remain in m_types.
            unarchiver.failWithError(QStringLiteral("the placeholder type “%1” is not a list.").arg(it.key()));
            return;
        }
        QList<PlaceholderPtr> placeholders;
        for (const QVariant &element : it.value().toList()) {
            // The cast gives null for an archived object of any other class, which fails the whole
            // decode in the same way.
            auto placeholder = std::dynamic_pointer_cast<ILPlaceholder>(element.value<ArchivablePtr>());
            if (!placeholder) {
                unarchiver.failWithError(
                    QStringLiteral("the placeholder type “%1” holds something else.").arg(it.key()));
                return;
            }
            placeholders.append(placeholder);
        }
        m_types.insert(it.key(), placeholders);
    }
}

std::shared_ptr<ILPlaceholderCatalog>
ILPlaceholderCatalog::catalog(std::shared_ptr<ILPlaceholderAttributeProvider> provider, Error *error)
{
    // A missing resource and a failed unarchive both end as a null result with failure set; either
    // case is logged and copied into *error.
    QFile file(kResourcePath);
    Error failure;
    std::shared_ptr<ILPlaceholderCatalog> result;
    if (file.open(QIODevice::ReadOnly))
        result = fromArchivedData(file.readAll(), &failure);
    else
        failure = Error(Error::kAppDomain, Error::kAppCode, QStringLiteral("The placeholder catalogue is missing."));
    if (!result) {
        LGLog::log(true, LGLog::kAllLevels, LGLogFlag::Error, 0, __FILE__, __func__, __LINE__, {}, "%s",
                   failure.toString().toUtf8().constData());
        Error::set(error, failure);
        return nullptr;
    }
    // The provider is attached only after a successful load, because it is not part of the
    // archive.
    result->setAttributesProvider(std::move(provider));
    return result;
}

std::shared_ptr<ILPlaceholderCatalog>
ILPlaceholderCatalog::catalogWithManagedObjectContext(ManagedObjectContext &context, Error *error)
{
    return catalog(std::make_shared<INPlaceholderAttributeProvider>(context), error);
}

std::shared_ptr<ILPlaceholderCatalog> ILPlaceholderCatalog::fromArchivedData(const QByteArray &data, Error *error)
{
    // Registration must come before decoding so that the unarchiver can map the archived class
    // names to these types.
    registerArchiveClasses();
    return KeyedUnarchiver::unarchivedObject<ILPlaceholderCatalog>(data, error);
}

void ILPlaceholderCatalog::registerArchiveClasses()
{
    // A function-local static runs the lambda once, so repeated loads register each class only
    // once.
    static const bool registered = [] {
        ILPlaceholder::registerArchiveClass();
        ArchiveClassRegistry &registry = ArchiveClassRegistry::shared();
        registry.registerClass<ILPlaceholderCatalog>(kClassName);
        registry.registerClass<ILPlaceholderCatalogScopeInfo>(ILPlaceholderCatalogScopeInfo::kClassName);
        registry.registerClass<ILPlaceholderCatalogGroup>(ILPlaceholderCatalogGroup::kClassName);
        registry.registerClass<ILPlaceholderCatalogBinding>(ILPlaceholderCatalogBinding::kClassName);
        registry.registerClass<ILPlaceholderCatalogScriptObjectOutlet>(
            ILPlaceholderCatalogScriptObjectOutlet::kClassName);
        return true;
    }();
    Q_UNUSED(registered);
}

void ILPlaceholderCatalog::setTypes(const QMap<QString, QList<PlaceholderPtr>> &types)
{
    m_types = types;
    // Only the full-path index depends on the types; the scope index stays valid.
    m_scopesByFullPaths.reset();
}

void ILPlaceholderCatalog::setScopeInfos(const QList<ScopeInfoPtr> &scopeInfos)
{
    m_scopeInfos = scopeInfos;
    // Both indexes derive from the scope infos, so both are rebuilt on their next use.
    m_scopesByFullPaths.reset();
    m_scopeInfosByScopes.reset();
}

void ILPlaceholderCatalog::setAttributesProvider(std::shared_ptr<ILPlaceholderAttributeProvider> provider)
{
    m_attributesProvider = std::move(provider);
}

QList<ILPlaceholderCatalog::PlaceholderPtr> ILPlaceholderCatalog::placeholdersForType(const QString &type) const
{
    QList<PlaceholderPtr> placeholders = m_types.value(type);
    // For "@Client" the provider is asked for "Client", with the prefix cut by mid(1), and one
    // attribute placeholder per returned name follows the stored ones; without a provider only the
    // stored list comes back.
    if (type.startsWith(kCustomFieldPrefix) && m_attributesProvider)
        placeholders.append(
            makeAttributePlaceholderWithNames(m_attributesProvider->attributeNamesForContext(type.mid(1))));
    return placeholders;
}

QList<ILPlaceholderCatalog::PlaceholderPtr>
ILPlaceholderCatalog::makeAttributePlaceholderWithNames(const QStringList &names)
{
    QList<PlaceholderPtr> placeholders;
    placeholders.reserve(names.size());
    for (const QString &name : names)
        placeholders.append(ILPlaceholder::placeholderWithAttributeName(name, QString()));
    return placeholders;
}

ILPlaceholderCatalog::ScopeInfoPtr ILPlaceholderCatalog::scopeInfoForScope(const QString &scope) const
{
    // Built on the first call; QHash::insert replaces an existing key, so of two scope infos with
    // the same scope the later one wins.
    if (!m_scopeInfosByScopes) {
        QHash<QString, ScopeInfoPtr> index;
        for (const ScopeInfoPtr &info : m_scopeInfos)
            index.insert(info->scope(), info);
        m_scopeInfosByScopes = std::move(index);
    }
    return m_scopeInfosByScopes->value(scope);
}

QList<ILPlaceholderCatalog::GroupPtr> ILPlaceholderCatalog::groupsForScopes(const QStringList &scopes) const
{
    QList<GroupPtr> groups;
    for (const QString &scope : withoutDuplicates(scopes)) {
        // Scopes without a scope info are skipped rather than reported.
        if (const ScopeInfoPtr info = scopeInfoForScope(scope))
            groups.append(info->groups());
    }
    return groups;
}

QList<ILPlaceholderCatalogScopeInfo::OutletPtr>
ILPlaceholderCatalog::scriptObjectOutletsForScopes(const QStringList &scopes) const
{
    QList<ILPlaceholderCatalogScopeInfo::OutletPtr> outlets;
    for (const QString &scope : withoutDuplicates(scopes)) {
        if (const ScopeInfoPtr info = scopeInfoForScope(scope))
            outlets.append(info->scriptObjectOutlets());
    }
    return outlets;
}

void ILPlaceholderCatalog::enumeratePlaceholdersInGroups(const QList<GroupPtr> &groups,
                                                         const PlaceholderVisitor &visitor) const
{
    for (const GroupPtr &group : groups) {
        // Subgroups are visited before the group's own bindings, recursively to any depth.
        enumeratePlaceholdersInGroups(group->subgroups(), visitor);
        for (const BindingPtr &binding : group->bindings()) {
            for (const PlaceholderPtr &placeholder : placeholdersForType(binding->type()))
                visitor(placeholder, binding);
        }
    }
}

void ILPlaceholderCatalog::enumeratePlaceholdersInScopes(const QStringList &scopes,
                                                         const PlaceholderVisitor &visitor) const
{
    enumeratePlaceholdersInGroups(groupsForScopes(scopes), visitor);
}

const QHash<QString, QSet<QString>> &ILPlaceholderCatalog::scopesByFullPaths() const
{
    // Every key-path placeholder of every scope is mapped by its binding's full path to the set of
    // scopes that offer it: a binding "client" with key path "name" in scope "Entry" adds "Entry"
    // under "client.name". Because placeholdersForType is asked here too, any custom-field names
    // counted are the ones the provider gives when the index is first built.
    if (!m_scopesByFullPaths) {
        QHash<QString, QSet<QString>> index;
        for (const ScopeInfoPtr &info : m_scopeInfos) {
            enumeratePlaceholdersInGroups(
                info->groups(), [&](const PlaceholderPtr &placeholder, const BindingPtr &binding) {
                    if (placeholder->type() == ILPlaceholder::KeyPathType)
                        index[binding->fullPathForPlaceholder(*placeholder)].insert(info->scope());
                });
        }
        m_scopesByFullPaths = std::move(index);
    }
    return *m_scopesByFullPaths;
}

QStringList ILPlaceholderCatalog::scopesForPlaceholder(const ILPlaceholder &placeholder) const
{
    if (placeholder.type() != ILPlaceholder::KeyPathType)
        return {};
    const QString path = placeholder.fullPath();
    if (path.isEmpty())
        return {};
    // A QSet has no order, so the scopes are sorted to give a stable result.
    QStringList scopes = scopesByFullPaths().value(path).values();
    scopes.sort();
    return scopes;
}

ILPlaceholderMenuItem ILPlaceholderCatalog::groupItem(const ILPlaceholderCatalogGroup &group,
                                                      const MenuItemVisitor &itemVisitor) const
{
    ILPlaceholderMenuItem item;
    item.kind = ILPlaceholderMenuItem::Kind::Group;
    item.title = localizedAppString(group.name());
    item.imageName = kGroupImageName;
    // The placeholders of each binding keep their order; the bindings come last one first (each went to
    // the top of the menu in turn); the subgroups follow all placeholders.
    const QList<BindingPtr> &bindings = group.bindings();
    for (auto binding = bindings.crbegin(); binding != bindings.crend(); ++binding) {
        for (const PlaceholderPtr &placeholder : placeholdersForType((*binding)->type())) {
            ILPlaceholderMenuItem placeholderItem;
            placeholderItem.kind = ILPlaceholderMenuItem::Kind::Placeholder;
            // The object key path below is set on the result of copy(), not on the placeholder
            // held in m_types.
            placeholderItem.placeholder = placeholder->copy();
            // A placeholder's own object key path wins; only an empty one takes the binding's, for
            // example "client" for a binding of the type "Client".
            if (placeholderItem.placeholder->objectKeyPath().isEmpty())
                placeholderItem.placeholder->setObjectKeyPath((*binding)->objectKeyPath());
            placeholderItem.toolTip = placeholderItem.placeholder->fullPath();
            // The visitor receives a non-const reference and may change the item before it is
            // appended.
            if (itemVisitor)
                itemVisitor(placeholderItem);
            item.submenu.append(placeholderItem);
        }
    }
    // Subgroups become nested group items after all of this group's placeholders;
    // menuItemsForGroups drops the empty ones.
    item.submenu.append(menuItemsForGroups(group.subgroups(), itemVisitor));
    return item;
}

QList<ILPlaceholderMenuItem> ILPlaceholderCatalog::menuItemsForGroups(const QList<GroupPtr> &groups,
                                                                      const MenuItemVisitor &itemVisitor) const
{
    QList<ILPlaceholderMenuItem> items;
    for (const GroupPtr &group : groups) {
        ILPlaceholderMenuItem item = groupItem(*group, itemVisitor);
        // A group is dropped when none of its bindings yields a placeholder and none of its
        // subgroups survives, for instance a custom-field type with no provider and no stored
        // placeholders.
        if (!item.submenu.isEmpty())
            items.append(std::move(item));
    }
    return items;
}

QList<ILPlaceholderMenuItem> ILPlaceholderCatalog::menuItemsForScopes(const QStringList &scopes,
                                                                      const MenuItemVisitor &itemVisitor) const
{
    QList<ILPlaceholderMenuItem> items = menuItemsForGroups(groupsForScopes(scopes), itemVisitor);
    ILPlaceholderMenuItem title;
    title.kind = ILPlaceholderMenuItem::Kind::Title;
    title.title = localizedAppString(kMenuTitle);
    // The title is prepended even when no group survives, so the returned list always holds at
    // least that item.
    items.prepend(title);
    return items;
}

QHash<int, bool> ILPlaceholderCatalog::validatePlaceholders(const AttributedString &text,
                                                            const QSet<QString> &validScopes) const
{
    QHash<int, bool> validity;
    // Only key-path placeholders get an entry; placeholders of other kinds are absent from the
    // result rather than marked invalid.
    PlaceholderAttachments::enumeratePlaceholders(text, [&](int index, const PlaceholderPtr &placeholder, bool &) {
        if (placeholder->type() != ILPlaceholder::KeyPathType)
            return;
        bool valid = false;
        // A placeholder with an empty full path has no scopes, so it is marked false.
        for (const QString &scope : scopesForPlaceholder(*placeholder))
            valid = valid || validScopes.contains(scope);
        validity.insert(index, valid);
    });
    return validity;
}

QStringList ILPlaceholderCatalog::scopesOfGraphic(const ILGraphic &graphic)
{
    QStringList scopes;
    // Walks up the parent chain: a graphic in a row scope "Entry.Item" inside a layout of scope
    // "Entry" gives ["Entry.Item", "Entry"]. A null scope is skipped, but an empty non-null one is
    // kept.
    for (const ILGraphic *current = &graphic; current; current = current->parent()) {
        const auto *resolvable = dynamic_cast<const ILResolvableGraphic *>(current);
        if (resolvable && !resolvable->scope().isNull())
            scopes.append(resolvable->scope());
    }
    return scopes;
}

void ILPlaceholderCatalog::encodeWithCoder(KeyedArchiver &archiver) const
{
    // Each placeholder list is wrapped as a list of archivable pointers under "types", the shape
    // the decoding constructor checks for; the provider and the indexes are not archived.
    QVariantMap types;
    for (auto it = m_types.cbegin(); it != m_types.cend(); ++it) {
        QVariantList list;
        for (const PlaceholderPtr &placeholder : it.value())
            list.append(QVariant::fromValue(ArchivablePtr(placeholder)));
        types.insert(it.key(), list);
    }
    archiver.encodeObject(types, kTypesKey);
    archiver.encodeArrayOfObjects(m_scopeInfos, kScopeInfosKey);
}
