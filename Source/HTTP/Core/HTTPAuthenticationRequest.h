// The "Authorization" field of a request, parsed: Basic credentials, or the parameters of a Digest answer.
// Parameters are read by a tokeniser that honours quoting, so that a parameter name inside another's value
// is never taken for the parameter. A plain value; any thread.
#pragma once

#include "HTTP/Core/HTTPMessage.h"

#include <QString>

class HTTPAuthenticationRequest
{
public:
    explicit HTTPAuthenticationRequest(const HTTPMessage &request);

    bool isBasic() const { return m_isBasic; }
    bool isDigest() const { return m_isDigest; }
    const QString &base64Credentials() const { return m_base64Credentials; }
    // Digest parameters; null when absent.
    const QString &username() const { return m_username; }
    const QString &realm() const { return m_realm; }
    const QString &nonce() const { return m_nonce; }
    const QString &uri() const { return m_uri; }
    const QString &qop() const { return m_qop; }
    const QString &nc() const { return m_nc; }
    const QString &cnonce() const { return m_cnonce; }
    const QString &response() const { return m_response; }
    // Every parameter was well formed and none appeared twice.
    bool isWellFormed() const { return m_wellFormed; }

private:
    bool m_isBasic = false;
    bool m_isDigest = false;
    bool m_wellFormed = true;
    QString m_base64Credentials;
    QString m_username, m_realm, m_nonce, m_uri, m_qop, m_nc, m_cnonce, m_response;
};
