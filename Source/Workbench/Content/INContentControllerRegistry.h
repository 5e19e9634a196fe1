// The list panes of the workbench by class name: each pane class registers itself under its name, and a
// workbench makes the pane a sidebar node names (INWorkbench::contentControllerForKey). Main thread only.
//
//     INContentControllerRegistry::registerController<INWorkbenchEntryController>("INWorkbenchEntryController");
#pragma once

#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/Support/ClassRegistry.h"

#include <memory>

class INWorkbench;

namespace INContentControllerRegistry {

using Registry = ClassRegistry<std::unique_ptr<INWorkbenchContentController>, INWorkbench *>;

inline Registry &shared()
{
    return Registry::shared();
}

template<class T> void registerController(const QString &className)
{
    shared().registerClass(className, [](INWorkbench *workbench) { return std::make_unique<T>(workbench); });
}

// A new pane of the class for the workbench, set up (its key and first sort order); null for a name no
// class registered.
std::unique_ptr<INWorkbenchContentController> make(const QString &className, INWorkbench *workbench);

} // namespace INContentControllerRegistry
