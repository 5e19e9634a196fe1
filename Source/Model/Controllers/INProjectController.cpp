/*
 * Makes new projects in the controller's context and, when asked, gives each the next number of
 * its roll.
 */
#include "Model/Controllers/INProjectController.h"

#include "Model/Entities/MOProject.h"
#include "Model/Numbering/INNumberRoll.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

INProjectController::INProjectController(ManagedObjectContext &context)
    : m_context(context)
{ }

MOProject *INProjectController::createProject(NumberTearing tearing)
{
    auto *project = m_context.insertNewObject<MOProject>(QString::fromLatin1(MOProject::kEntityName));
    // With NumberTearing::None the project stays unnumbered and the roll's counter does not move.
    if (tearing == NumberTearing::TearNext)
        INNumberRoll::assignNextNumberToEntity(*project);
    return project;
}
