// The refusal of a deletion that the user sees: a validation error whose description is the message
// looked up in the application's string table. Free functions; any thread.
#pragma once

#include "Platform/Core/Error.h"

namespace DeletionRefusal {

// Answers false, filling *error when the caller asked for one.
bool refuse(Error *error, const QString &message);
bool refuse(Error *error, const char *message);

} // namespace DeletionRefusal
