// The "New Catalog" command: asks for a title in the "Category" sheet and, on OK, adds a category of that
// title (empty when none was typed) and selects its sidebar node. Main thread only.
#pragma once

#include "Workbench/Actions/INWorkbenchAction.h"

#include <memory>

class INWindowController;

class INMakeCategoryAction : public INWorkbenchAction
{
public:
    INMakeCategoryAction();
    ~INMakeCategoryAction() override;

    static void registerAction();

    void performWithWorkbench(INWorkbench &workbench) override;

private:
    std::unique_ptr<INWindowController> m_sheet;
};
