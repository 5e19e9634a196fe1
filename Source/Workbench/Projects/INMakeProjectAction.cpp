/*
 * Defines the Add Project command: its title and icon, a registry entry that builds it by class
 * name, and the step that asks a project controller on the workbench's context for a new project
 * (TearNext numbering) and then selects it in the projects pane under the sidebar's projects node.
 */
#include "Workbench/Projects/INMakeProjectAction.h"

#include "Model/Controllers/INProjectController.h"
#include "Model/Entities/MOProject.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Workbench/INWorkbench.h"

INMakeProjectAction::INMakeProjectAction()
{
    setTitle(localizedAppString(QStringLiteral("Add Project")));
    setImageNamed(QStringLiteral("add_project"));
}

void INMakeProjectAction::registerAction()
{
    INWorkbenchActionRegistry::shared().registerClass(QStringLiteral("INMakeProjectAction"), [](const QVariantMap &) {
        return std::make_shared<INMakeProjectAction>();
    });
}

void INMakeProjectAction::performWithWorkbench(INWorkbench &workbench)
{
    ManagedObjectContext *context = workbench.managedObjectContext();
    // With no context there is nothing to create the project in, so the command does nothing.
    if (!context)
        return;
    MOProject *project = INProjectController(*context).createProject(NumberTearing::TearNext);
    workbench.selectObject(KeyValue::fromObject(project), QString::fromLatin1(INWorkbench::kProjectControllerKey),
                           QStringLiteral("INSidebarProjects"));
}
