/*
 * Defines the exception's name constant and passes the reason to GenericException.
 */
#include "Storage/Archive/ArchiveException.h"

const QString ArchiveException::kName = QStringLiteral("ArchiveException");

ArchiveException::ArchiveException(const QString &reason)
    : GenericException(reason)
{ }
