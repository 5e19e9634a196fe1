// The "Add Item" command: a new item with the database's defaults and the next item number, in the
// category whose node is selected (else the default category), selected in the catalogue pane.
// Main thread only.
#pragma once

#include "Workbench/Actions/INWorkbenchAction.h"

class INMakeItemAction : public INWorkbenchAction
{
public:
    INMakeItemAction();

    // Registers the action under its class name with the registry of workbench actions.
    static void registerAction();

    void performWithWorkbench(INWorkbench &workbench) override;
};
