// A failure a user can be shown: a domain, a code and a sentence they understand, plus details.
// Returned through an `Error *` out-parameter that may be null; a plain value, safe on any thread.
#pragma once

#include <QString>
#include <QVariantMap>

class Error
{
public:
    // The application's own domain and its one general code.
    static const QString kAppDomain;      // "com.morvanta.Ambrel.ErrorDomain"
    static constexpr int kAppCode = 1000;
    // Refusals to delete an object.
    static const QString kValidationDomain; // "MOValidationErrorDomain"

    // userInfo keys.
    static const QString kDescriptionKey;    // the localized description
    static const QString kUnderlyingErrorKey; // an Error stored as QVariant
    static const QString kFilePathKey;

    Error() = default;
    Error(QString domain, int code, QString localizedDescription, QVariantMap userInfo = {});

    // Fills *error when the caller asked for one; always returns false, so a failing function can end
    // with `return Error::set(error, ...);`.
    static bool set(Error *error, QString domain, int code, QString localizedDescription,
                    QVariantMap userInfo = {});
    static bool set(Error *error, const Error &value);

    bool isNull() const { return m_domain.isEmpty(); }
    const QString &domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString &localizedDescription() const { return m_localizedDescription; }
    const QVariantMap &userInfo() const { return m_userInfo; }

    // "Error Domain=<domain> Code=<code> "<description>"", for logs.
    QString toString() const;

    bool operator==(const Error &other) const = default;

private:
    QString m_domain;
    int m_code = 0;
    QString m_localizedDescription;
    QVariantMap m_userInfo;
};

Q_DECLARE_METATYPE(Error)
