/*
 * Defines the error domain string that every object store Error carries.
 */
#include "Platform/ObjectStore/ObjectStoreError.h"

namespace ObjectStoreError {

const QString kDomain = QStringLiteral("AmbrelObjectStoreErrorDomain");

} // namespace ObjectStoreError
