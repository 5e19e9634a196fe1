/*
 * Builds the exception from a reason, kept both as a QString and as the std::runtime_error what()
 * text.
 */
#include "Platform/Core/GenericException.h"

GenericException::GenericException(const QString &reason)
    : std::runtime_error(reason.toStdString())
    , m_reason(reason)
{
}

void GenericException::unimplemented(const char *method)
{
    throw GenericException(QStringLiteral("Called unimplemented superclass method %1").arg(QLatin1String(method)));
}
