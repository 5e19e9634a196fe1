/*
 * Defines the single error domain string shared by migration errors.
 */
#include "Platform/ObjectStore/Migration/MigrationError.h"

namespace MigrationError {

const QString kDomain = QStringLiteral("StoreMigrationErrorDomain");

} // namespace MigrationError
