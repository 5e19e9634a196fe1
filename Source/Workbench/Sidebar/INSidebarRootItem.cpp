/*
 * Builds the fixed layout of the sidebar under one root. A general section holds seven hard-coded
 * nodes, each with its content controller key and image; the drafts and upcoming nodes also get a
 * parsed predicate. The managed sections for the database follow when a context is given.
 * addSection gives each section its identifier, its localized title and dragging, and the managed
 * sections are reloaded only after being added to the root.
 */
#include "Workbench/Sidebar/INSidebarRootItem.h"

#include "Platform/Foundation/StringTables.h"
#include "Workbench/Sidebar/INSidebarArchiveSection.h"
#include "Workbench/Sidebar/INSidebarCatalogSection.h"
#include "Workbench/Sidebar/INSidebarEntryTypeSection.h"
#include "Workbench/Sidebar/INSmartCollectionSection.h"
#include "Workbench/Workbench/INWorkbench.h"

const QString INSidebarRootItem::kClientsIdentifier = QStringLiteral("INSidebarClients");
const QString INSidebarRootItem::kProjectsIdentifier = QStringLiteral("INSidebarProjects");
const QString INSidebarRootItem::kDraftsIdentifier = QStringLiteral("INSidebarDrafts");
const QString INSidebarRootItem::kUpcomingIdentifier = QStringLiteral("INSidebarUpcoming");
const QString INSidebarRootItem::kLayoutsIdentifier = QStringLiteral("INSidebarLayouts");
const QString INSidebarRootItem::kReportsIdentifier = QStringLiteral("INSidebarReports");
const QString INSidebarRootItem::kSettingsIdentifier = QStringLiteral("INSidebarSettings");

namespace {

struct FixedNode
{
    // This is a reference to one of the static identifier strings above. The table lives only
    // inside setupSections, and the statics outlive it.
    const QString &identifier;
    const char *title;
    const char *image;
    const char *controllerKey;
    // Predicate source in the store's query syntax, or null for a node with no predicate of its
    // own.
    const char *predicate;
};

template<class Section> Section *addSection(INSidebarItem &root, std::unique_ptr<Section> section,
                                            const char *identifier, const char *title)
{
    section->setIdentifier(QString::fromLatin1(identifier));
    section->setTitle(localizedAppString(QString::fromLatin1(title)));
    section->setReordersByDragging(true);
    // The raw pointer is taken before ownership moves into the root, which then keeps the section
    // alive for the caller's use.
    Section *added = section.get();
    root.addChild(std::move(section));
    return added;
}

} // namespace

INSidebarRootItem::INSidebarRootItem(ManagedObjectContext *context)
    : m_context(context)
{
    setIdentifier(QStringLiteral("root"));
    setupSections();
}

void INSidebarRootItem::setupSections()
{
    // The general section is a plain item with no controller key.
    auto *general = addSection(*this, std::make_unique<INSidebarItem>(), "general", "GENERAL");
    const FixedNode nodes[] = {
        { kClientsIdentifier, "Contacts", "clients_small", INWorkbench::kClientControllerKey, nullptr },
        { kProjectsIdentifier, "Projects", "projects_small", INWorkbench::kProjectControllerKey, nullptr },
        { kDraftsIdentifier, "Drafts", "entries_small", INWorkbench::kEntryControllerKey,
          "isDraft == YES && entryType.isAttachable == NO" },
        { kUpcomingIdentifier, "Upcoming", "upcoming", INWorkbench::kUpcomingControllerKey,
          "recurringMode != nil and entryDate != nil && recurringPeriod != nil" },
        { kLayoutsIdentifier, "Layouts", "layouts-16", INWorkbench::kLayoutControllerKey, nullptr },
        { kReportsIdentifier, "Reports", "reports-16", INWorkbench::kReportControllerKey, nullptr },
        { kSettingsIdentifier, "Settings", "settings-16", INWorkbench::kSettingsControllerKey, nullptr },
    };
    for (const FixedNode &node : nodes) {
        auto item = std::make_unique<INSidebarItem>(QString::fromLatin1(node.controllerKey));
        item->setIdentifier(node.identifier);
        item->setTitle(localizedAppString(QString::fromLatin1(node.title)));
        item->setImage(QString::fromLatin1(node.image));
        // The fixed nodes can be reordered within the general section too.
        item->setReordersByDragging(true);
        if (node.predicate)
            item->setPredicate(Predicate::parse(QString::fromLatin1(node.predicate)));
        general->addChild(std::move(item));
    }
    // Without a database, only the general section exists.
    if (!m_context)
        return;
    // The order of these calls is the order of the sections below the general one.
    addSection(*this, std::make_unique<INSidebarEntryTypeSection>(m_context), "documents", "DOCUMENTS")->reloadChildren();
    addSection(*this, std::make_unique<INSidebarArchiveSection>(m_context), "sent", "SENT")->reloadChildren();
    // The two smart-collection sections share one class and differ only by controller key and
    // entity: "Entry" for documents and "Item" for the catalog.
    addSection(*this,
               std::make_unique<INSmartCollectionSection>(QString::fromLatin1(INWorkbench::kEntryControllerKey),
                                                          QStringLiteral("Entry"), m_context),
               "smartfolders", "SMART FOLDERS")
        ->reloadChildren();
    addSection(*this, std::make_unique<INSidebarCatalogSection>(m_context), "catalog", "INVENTORY")->reloadChildren();
    addSection(*this,
               std::make_unique<INSmartCollectionSection>(QString::fromLatin1(INWorkbench::kCatalogControllerKey),
                                                          QStringLiteral("Item"), m_context),
               "smartcatalogs", "SMART CATALOG")
        ->reloadChildren();
}
