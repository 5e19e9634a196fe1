#include "Model/Support/DeletionRefusal.h"

#include "Model/Base/MOBase.h"
#include "Platform/Foundation/StringTables.h"

namespace DeletionRefusal {

bool refuse(Error *error, const char *message)
{
    if (error)
        *error = MOBase::validationErrorWithLocalizedDescription(localizedAppString(QString::fromUtf8(message)));
    return false;
}

} // namespace DeletionRefusal
