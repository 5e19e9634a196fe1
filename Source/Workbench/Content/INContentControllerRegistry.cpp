/*
 * Makes a pane registered under a class name and sets it up: the key is set first, so
 * awakeFromInit runs with it. A name never registered gives null.
 */
#include "Workbench/Content/INContentControllerRegistry.h"

namespace INContentControllerRegistry {

std::unique_ptr<INWorkbenchContentController> make(const QString &className, INWorkbench *workbench)
{
    std::unique_ptr<INWorkbenchContentController> controller = shared().make(className, workbench);
    if (controller) {
        controller->setControllerKey(className);
        controller->awakeFromInit();
    }
    return controller;
}

} // namespace INContentControllerRegistry
