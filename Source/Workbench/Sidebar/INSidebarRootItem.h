// The invisible root of the sidebar: its sections, in order, "GENERAL" with the seven fixed lists,
// "DOCUMENTS" (document types), "SENT" (years and months), "SMART FOLDERS", "INVENTORY" (categories)
// and "SMART CATALOG"; the managed sections are filled from the context at once. Identifier "root".
// Main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "Workbench/Sidebar/INSidebarItem.h"

#include <QPointer>

class ManagedObjectContext;

class INSidebarRootItem : public INSidebarItem
{
public:
    // Identifiers of the fixed nodes, by which other parts select them.
    static const QString kClientsIdentifier; // "INSidebarClients"
    static const QString kProjectsIdentifier; // "INSidebarProjects"
    static const QString kDraftsIdentifier; // "INSidebarDrafts"
    static const QString kUpcomingIdentifier; // "INSidebarUpcoming"
    static const QString kLayoutsIdentifier; // "INSidebarLayouts"
    static const QString kReportsIdentifier; // "INSidebarReports"
    static const QString kSettingsIdentifier; // "INSidebarSettings"

    explicit INSidebarRootItem(ManagedObjectContext *context);
    ManagedObjectContext *managedObjectContext() const { return m_context; }

private:
    void setupSections();

    QPointer<ManagedObjectContext> m_context;
};
