// The workbench's commands by class name ("INMakeDocumentAction", "INMakeClientAction" ...), so that the
// window's menus and toolbar can offer every command whose class is built, and leave out (disabled) the
// others. Arguments name what an action is made with ("client", "supplier", "targetEntityName").
// Main thread only.
#pragma once

#include "Workbench/Actions/INWorkbenchAction.h"
#include "Workbench/Support/ClassRegistry.h"

#include <QVariantMap>

namespace INWorkbenchActionRegistry {

using Registry = ClassRegistry<INWorkbenchActionPtr, const QVariantMap &>;

inline Registry &shared()
{
    return Registry::shared();
}

} // namespace INWorkbenchActionRegistry
