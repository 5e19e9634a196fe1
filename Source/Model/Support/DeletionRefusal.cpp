/*
 * Builds the validation error of a refused deletion from a string-table message and always answers
 * false, so callers can return its result directly.
 */
#include "Model/Support/DeletionRefusal.h"

#include "Model/Base/MOBase.h"
#include "Platform/Foundation/StringTables.h"

namespace DeletionRefusal {

bool refuse(Error *error, const QString &message)
{
    if (error)
        *error = MOBase::validationErrorWithLocalizedDescription(localizedAppString(message));
    return false;
}

bool refuse(Error *error, const char *message)
{
    return refuse(error, QString::fromUtf8(message));
}

} // namespace DeletionRefusal
