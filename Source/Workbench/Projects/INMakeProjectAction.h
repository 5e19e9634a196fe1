// The "Add Project" command: a new project with the next project number, selected in the projects pane
// under the sidebar's "Projects" node. Main thread only.
#pragma once

#include "Workbench/Actions/INWorkbenchAction.h"

class INMakeProjectAction : public INWorkbenchAction
{
public:
    INMakeProjectAction();

    static void registerAction();

    void performWithWorkbench(INWorkbench &workbench) override;
};
