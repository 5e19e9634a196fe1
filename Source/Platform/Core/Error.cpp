/*
 * Builds Error values: fixed domain and userInfo key strings, a constructor that moves its
 * arguments in, helpers that fill an optional out-parameter and return false, and a one-line text
 * form for logs.
 */
#include "Platform/Core/Error.h"

const QString Error::kAppDomain = QStringLiteral("com.morvanta.Ambrel.ErrorDomain");
const QString Error::kValidationDomain = QStringLiteral("MOValidationErrorDomain");
const QString Error::kDescriptionKey = QStringLiteral("NSLocalizedDescription");
const QString Error::kUnderlyingErrorKey = QStringLiteral("NSUnderlyingError");
const QString Error::kFilePathKey = QStringLiteral("NSFilePath");

Error::Error(QString domain, int code, QString localizedDescription, QVariantMap userInfo)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_localizedDescription(std::move(localizedDescription))
    , m_userInfo(std::move(userInfo))
{
}

bool Error::set(Error *error, QString domain, int code, QString localizedDescription, QVariantMap userInfo)
{
    // A null pointer means the caller wants no details; the result is false either way.
    if (error)
        *error = Error(std::move(domain), code, std::move(localizedDescription), std::move(userInfo));
    return false;
}

bool Error::set(Error *error, const Error &value)
{
    if (error)
        *error = value;
    return false;
}

QString Error::toString() const
{
    // Code 5 in domain D with description x gives: Error Domain=D Code=5 "x".
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(m_domain).arg(m_code).arg(m_localizedDescription);
}
