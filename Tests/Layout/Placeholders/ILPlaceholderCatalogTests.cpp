/*
 * Unit tests of the placeholder catalogue on a small tree built in code. Types map a type name to
 * its stored placeholders, scope infos hold groups, and groups hold bindings, each an object key
 * path with a type, plus subgroups. The tests cover custom fields from an attribute provider,
 * scope look-ups, enumeration and menu order, placeholders inserted from the menu, validation,
 * full paths, archiving, and the scopes of a graphic tree.
 */
#include "Layout/Pages/ILPageGraphic.h"
#include "Layout/Pages/ILTableGraphic.h"
#include "Layout/Pages/ILTableRowGraphic.h"
#include "Layout/Placeholders/ILPlaceholderCatalog.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Layout/Placeholders/PlaceholderTestSupport.h"
#include "Platform/Archive/KeyedArchiver.h"

#include <gtest/gtest.h>

namespace {

using PlaceholderPtr = ILPlaceholderCatalog::PlaceholderPtr;

// Custom fields per context, counting the questions.
class FakeAttributeProvider : public ILPlaceholderAttributeProvider
{
public:
    // Records each context it is asked about and returns that context's names, or an empty list
    // for an unknown one; asked is mutable so this const method can record.
    QStringList attributeNamesForContext(const QString &context) const override
    {
        asked.append(context);
        return names.value(context);
    }

    QHash<QString, QStringList> names;
    mutable QStringList asked;
};

PlaceholderPtr keyPath(const char *path)
{
    return ILPlaceholder::placeholderWithKeyPath(QString::fromLatin1(path), QString());
}

std::shared_ptr<ILPlaceholderCatalogBinding> binding(const char *objectKeyPath, const char *type)
{
    return std::make_shared<ILPlaceholderCatalogBinding>(QString::fromLatin1(objectKeyPath), QString::fromLatin1(type));
}

std::shared_ptr<ILPlaceholderCatalogGroup> group(const char *name, QList<ILPlaceholderCatalog::BindingPtr> bindings,
                                                 QList<ILPlaceholderCatalog::GroupPtr> subgroups = {})
{
    auto made = std::make_shared<ILPlaceholderCatalogGroup>(QString::fromLatin1(name));
    made->setBindings(bindings);
    made->setSubgroups(subgroups);
    return made;
}

// Each scope gets one script object outlet, whose name() reads back as the scope name in the
// archive test.
ILPlaceholderCatalog::ScopeInfoPtr scope(const char *name, QList<ILPlaceholderCatalog::GroupPtr> groups)
{
    auto info = std::make_shared<ILPlaceholderCatalogScopeInfo>(QString::fromLatin1(name));
    info->setGroups(groups);
    info->setScriptObjectOutlets({ std::make_shared<ILPlaceholderCatalogScriptObjectOutlet>(
        QStringLiteral("entry"), QString::fromLatin1(name)) });
    return info;
}

// Scope "Entry": group "Document" with bindings A (entry: Entry) and B (entry: @Entry) and subgroup
// "Dates" (entry: Dates); group "General" (no object: General); a group bound to an unknown type.
// Scope "StatementReport": group "Client" (client: Client).
std::shared_ptr<ILPlaceholderCatalog> fixture()
{
    auto catalog = std::make_shared<ILPlaceholderCatalog>();
    // "@Entry" is a custom-field type; the provider's fields are added to it on each look-up.
    catalog->setTypes({ { QStringLiteral("Entry"), { keyPath("nr"), keyPath("gross") } },
                        { QStringLiteral("@Entry"), { keyPath("stored") } },
                        { QStringLiteral("Dates"), { keyPath("entryDate") } },
                        { QStringLiteral("General"), { keyPath("date") } },
                        { QStringLiteral("Client"), { keyPath("name") } } });
    catalog->setScopeInfos(
        { scope("Entry",
                { group("Document", { binding("entry", "Entry"), binding("entry", "@Entry") },
                        { group("Dates", { binding("entry", "Dates") }) }),
                  group("General", { binding("", "General") }), group("Nothing", { binding("x", "Unknown") }) }),
          scope("StatementReport", { group("Client", { binding("client", "Client") }) }) });
    return catalog;
}

// Placeholder items give their tool tip, the full path, and other items give their title, so menus
// compare as plain string lists.
QStringList pathsOf(const QList<ILPlaceholderMenuItem> &items)
{
    QStringList paths;
    for (const ILPlaceholderMenuItem &item : items)
        paths.append(item.kind == ILPlaceholderMenuItem::Kind::Placeholder ? item.toolTip : item.title);
    return paths;
}

} // namespace

TEST(ILPlaceholderCatalog, CustomFieldTypes_AddTheProvidersFieldsOnEveryLookUp)
{
    auto catalog = fixture();
    // Without a provider, only the one stored placeholder.
    EXPECT_EQ(catalog->placeholdersForType(QStringLiteral("@Entry")).size(), 1); // no provider yet
    auto provider = std::make_shared<FakeAttributeProvider>();
    provider->names.insert(QStringLiteral("Entry"), { QStringLiteral("Region"), QStringLiteral("Agent") });
    catalog->setAttributesProvider(provider);

    // The stored placeholder comes first, then one attribute placeholder per field name, with no
    // object key path.
    const QList<PlaceholderPtr> fields = catalog->placeholdersForType(QStringLiteral("@Entry"));
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields.at(0)->keyPath(), QStringLiteral("stored"));
    EXPECT_EQ(fields.at(1)->type(), ILPlaceholder::AttributeType);
    EXPECT_EQ(fields.at(1)->attributeName(), QStringLiteral("Region"));
    EXPECT_TRUE(fields.at(1)->objectKeyPath().isEmpty());
    EXPECT_EQ(fields.at(2)->attributeName(), QStringLiteral("Agent"));
    // The provider is asked once, with the type name after the '@'.
    EXPECT_EQ(provider->asked, QStringList { QStringLiteral("Entry") });

    // A field added later shows in the next look-up; a type without stored placeholders has only fields.
    provider->names[QStringLiteral("Client")] = { QStringLiteral("Since") };
    EXPECT_EQ(catalog->placeholdersForType(QStringLiteral("@Client")).size(), 1);
    EXPECT_TRUE(catalog->placeholdersForType(QStringLiteral("Unknown")).isEmpty());
    EXPECT_EQ(catalog->placeholdersForType(QStringLiteral("Entry")).size(), 2);
}

// Of two scope infos with the same name the later wins; a missing scope gives null, and repeated
// or missing scope names count once or not at all.
TEST(ILPlaceholderCatalog, ScopeLookUps_LastEntryWinsAndScopesCountOnce)
{
    auto catalog = fixture();
    auto infos = catalog->scopeInfos();
    infos.append(scope("Entry", { group("Replacement", { binding("entry", "Dates") }) }));
    catalog->setScopeInfos(infos);
    EXPECT_EQ(catalog->scopeInfoForScope(QStringLiteral("Entry"))->groups().first()->name(),
              QStringLiteral("Replacement"));
    EXPECT_FALSE(catalog->scopeInfoForScope(QStringLiteral("Missing")));

    const auto groups = fixture()->groupsForScopes(
        { QStringLiteral("StatementReport"), QStringLiteral("Missing"), QStringLiteral("StatementReport") });
    EXPECT_EQ(groups.size(), 1);
    EXPECT_EQ(fixture()->scriptObjectOutletsForScopes({ QStringLiteral("Entry"), QStringLiteral("Entry") }).size(), 1);
}

// Subgroups come before a group's own bindings, and bindings keep their order: Dates, then A's nr
// and gross, then B's stored, then General's date. The group of the unknown type adds nothing.
TEST(ILPlaceholderCatalog, Enumeration_SubgroupsFirstThenBindingsInOrder)
{
    QStringList visited;
    fixture()->enumeratePlaceholdersInScopes({ QStringLiteral("Entry") },
                                             [&](const auto &placeholder, const auto &binding) {
                                                 visited.append(binding->fullPathForPlaceholder(*placeholder));
                                             });
    EXPECT_EQ(visited,
              (QStringList { QStringLiteral("entry.entryDate"), QStringLiteral("entry.nr"),
                             QStringLiteral("entry.gross"), QStringLiteral("entry.stored"), QStringLiteral("date") }));
}

// A group's submenu lists its bindings last first, B's "stored" before A's "nr" and "gross", then
// its subgroups as submenus.
TEST(ILPlaceholderCatalog, Menu_OrdersBindingsLastFirstAndSubgroupsAfter)
{
    const QList<ILPlaceholderMenuItem> menu = fixture()->menuItemsForScopes({ QStringLiteral("Entry") });
    // The title, "Document", "General"; the group whose type is unknown has no items and is left out.
    ASSERT_EQ(menu.size(), 3);
    EXPECT_EQ(menu.at(0).kind, ILPlaceholderMenuItem::Kind::Title);
    EXPECT_EQ(menu.at(0).title, QStringLiteral("Placeholders"));
    EXPECT_FALSE(menu.at(0).isEnabled());
    EXPECT_EQ(pathsOf(menu.at(1).submenu),
              (QStringList { QStringLiteral("entry.stored"), QStringLiteral("entry.nr"), QStringLiteral("entry.gross"),
                             QStringLiteral("Dates") }));
    EXPECT_EQ(menu.at(1).imageName, QStringLiteral("NSSmartBadgeTemplate"));
    EXPECT_EQ(pathsOf(menu.at(1).submenu.at(3).submenu), QStringList { QStringLiteral("entry.entryDate") });

    // A scope without groups offers only the title.
    EXPECT_EQ(fixture()->menuItemsForScopes({ QStringLiteral("Missing") }).size(), 1);
}

TEST(ILPlaceholderCatalog, InsertedPlaceholders_AreValidInTheScopeThatOfferedThem)
{
    const auto catalog = fixture();
    int visited = 0;
    const QList<ILPlaceholderMenuItem> menu
        = catalog->menuItemsForScopes({ QStringLiteral("Entry") }, [&visited](ILPlaceholderMenuItem &) { ++visited; });
    // The callback runs once per placeholder item: entryDate, nr, gross, stored and date make 5.
    EXPECT_EQ(visited, 5);
    QList<std::shared_ptr<ILPlaceholder>> inserted;
    // Recurses into submenus so subgroup placeholders are collected too.
    const std::function<void(const QList<ILPlaceholderMenuItem> &)> collect = [&](const auto &items) {
        for (const ILPlaceholderMenuItem &item : items) {
            if (item.placeholder)
                inserted.append(item.placeholder);
            collect(item.submenu);
        }
    };
    collect(menu);
    ASSERT_EQ(inserted.size(), 5);
    for (const auto &placeholder : inserted) {
        EXPECT_EQ(catalog->scopesForPlaceholder(*placeholder), QStringList { QStringLiteral("Entry") })
            << placeholder->fullPath().toStdString();
    }
    // The copy carries the binding's object key path; the catalogue's own placeholder is untouched.
    EXPECT_EQ(inserted.first()->objectKeyPath(), QStringLiteral("entry"));
    // The catalogue's stored placeholder keeps an empty object key path, so the menu item holds a
    // separate placeholder.
    EXPECT_TRUE(catalog->types().value(QStringLiteral("@Entry")).first()->objectKeyPath().isEmpty());
    // A placeholder bound to no object reads its key path alone, in the menu and in the index.
    EXPECT_EQ(inserted.last()->fullPath(), QStringLiteral("date"));
}

// The text holds four one-character attachments; only the key-path placeholders at positions 0 and
// 1 are judged, not the attribute or script placeholders.
TEST(ILPlaceholderCatalog, Validation_JudgesKeyPathsByTheValidScopes)
{
    const auto catalog = fixture();
    AttributedString text = PlaceholderAttachments::attributedStringWithPlaceholder(
        *ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry")));
    text.append(PlaceholderAttachments::attributedStringWithPlaceholder(*keyPath("nowhere.at.all")));
    text.append(PlaceholderAttachments::attributedStringWithPlaceholder(
        *ILPlaceholder::placeholderWithAttributeName(QStringLiteral("Region"), QStringLiteral("entry"))));
    text.append(PlaceholderAttachments::attributedStringWithPlaceholder(*ILPlaceholder::scriptPlaceholder()));

    const QHash<int, bool> statement = catalog->validatePlaceholders(text, { QStringLiteral("StatementReport") });
    EXPECT_EQ(statement, (QHash<int, bool> { { 0, false }, { 1, false } }));
    const QHash<int, bool> both
        = catalog->validatePlaceholders(text, { QStringLiteral("Entry"), QStringLiteral("StatementReport") });
    // Adding the Entry scope makes "entry.nr" valid; "nowhere.at.all" stays invalid under both.
    EXPECT_EQ(both, (QHash<int, bool> { { 0, true }, { 1, false } }));
}

// A placeholder's own object key path is used instead of the binding's: "client.defaultAddress"
// with "city" gives "client.defaultAddress.city". An empty key path with no object reads "self".
TEST(ILPlaceholderCatalog, Binding_FullPathPrefersThePlaceholdersOwnObject)
{
    const ILPlaceholderCatalogBinding bound(QStringLiteral("client"), QStringLiteral("Client"));
    const ILPlaceholderCatalogBinding unbound(QString(), QStringLiteral("General"));
    EXPECT_EQ(bound.fullPathForPlaceholder(*keyPath("name")), QStringLiteral("client.name"));
    EXPECT_EQ(bound.fullPathForPlaceholder(*ILPlaceholder::placeholderWithKeyPath(
                  QStringLiteral("city"), QStringLiteral("client.defaultAddress"))),
              QStringLiteral("client.defaultAddress.city"));
    EXPECT_EQ(unbound.fullPathForPlaceholder(*keyPath("date")), QStringLiteral("date"));
    EXPECT_EQ(unbound.fullPathForPlaceholder(*keyPath("")), QStringLiteral("self"));
}

TEST(ILPlaceholderCatalog, Archive_RoundTripsTheWholeTree)
{
    ILPlaceholderCatalog::registerArchiveClasses();
    const QByteArray data = KeyedArchiver::archivedData(*fixture());
    Error error;
    const auto decoded = ILPlaceholderCatalog::fromArchivedData(data, &error);
    ASSERT_TRUE(decoded) << error.toString().toStdString();
    // Archiving the decoded catalogue again gives the same bytes.
    EXPECT_EQ(KeyedArchiver::archivedData(*decoded), data);
    EXPECT_EQ(decoded->scriptObjectOutletsForScopes({ QStringLiteral("StatementReport") }).first()->name(),
              QStringLiteral("StatementReport"));

    EXPECT_FALSE(ILPlaceholderCatalog::fromArchivedData(QByteArray("damaged"), &error));
    EXPECT_FALSE(error.isNull());
    // A catalogue whose type holds something other than placeholders is refused.
    const QByteArray wrong
        = KeyedArchiver::archivedData(ILPlaceholderCatalogBinding(QStringLiteral("x"), QStringLiteral("y")));
    // An archive whose root is a binding, not a catalogue, decodes to nothing.
    EXPECT_FALSE(ILPlaceholderCatalog::fromArchivedData(wrong));
}

// Scopes are collected from the graphic up through its parents, nearest first; a graphic with no
// scoped parent gives none.
TEST(ILPlaceholderCatalog, ScopesOfGraphic_NearestFirst)
{
    auto page = ILPageGraphic::makeWithScope(QStringLiteral("Entry"));
    auto row = ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.Item"));
    auto text = ILGraphic::make();
    row->addGraphic(text);
    page->addGraphic(row);
    EXPECT_EQ(ILPlaceholderCatalog::scopesOfGraphic(*text),
              (QStringList { QStringLiteral("Entry.Item"), QStringLiteral("Entry") }));
    EXPECT_TRUE(ILPlaceholderCatalog::scopesOfGraphic(*ILGraphic::make()).isEmpty());
}
