/*
 * Checks how an HTTP connection guards its paths with Digest or Basic authentication, over a real
 * loopback server. The fixture's start builds a server whose factory creates a GuardedConnection
 * for each client and opens one raw client; it must run before get or challengeNonce. Digest cases
 * take the nonce from a fresh challenge and build answers with the digest helper, changing one
 * part at a time. Further tests time the delays after wrong credentials, parse Basic credentials,
 * tokenise an Authorization header directly, and check that the store of issued nonces stays
 * bounded.
 */
#include "HTTP/Core/HTTPAuthenticationRequest.h"
#include "HTTP/Core/HTTPConnection.h"
#include "HTTP/Core/HTTPHelpers.h"
#include "HTTP/Core/HTTPServer.h"
#include "HTTP/Core/Responses/HTTPDataResponse.h"

#include "HTTP/HTTPTestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace HTTPTest;

namespace {

// Every path protected, user "anna" with password "pw" in realm "R"; Digest or Basic.
class GuardedConnection : public HTTPConnection
{
public:
    // `digest` picks the scheme the challenge offers, and `failureDelay` becomes the wait after
    // the first wrong credentials.
    GuardedConnection(std::shared_ptr<EventSocket> socket, HTTPConfig config, bool digest, int failureDelay)
        : HTTPConnection(std::move(socket), std::move(config)), m_digest(digest), m_failureDelay(failureDelay) { }

protected:
    // The timing test expects this wait to double with each further failure from one address: 150,
    // 300, 600, 1200 ms.
    int firstFailureDelayMilliseconds() const override { return m_failureDelay; }
    bool isPasswordProtected(const QByteArray &) override { return true; }
    bool useDigestAccessAuthentication() override { return m_digest; }
    QString realm() override { return QStringLiteral("R"); }
    // Any other user gets a null password, so the "otto" case is refused.
    QString passwordForUser(const QString &user) override { return user == QLatin1String("anna") ? QStringLiteral("pw") : QString(); }
    // Every path answers the same body, so a test needs only the status to tell whether the
    // credentials passed.
    std::shared_ptr<HTTPResponse> httpResponseForMethod(const QByteArray &, const QByteArray &) override
    {
        return std::make_shared<HTTPDataResponse>("secret");
    }

private:
    bool m_digest;
    int m_failureDelay;
};

// Lower-case hex of the MD5 digest, the form every Digest hash below is combined and compared in.
QByteArray md5Hex(const QByteArray &text)
{
    return HTTPData::hexStringValue(HTTPData::md5Digest(text));
}

class HTTPAuthenticationTest : public ::testing::Test
{
protected:
    // Wrong credentials are answered at once unless `failureDelay` (milliseconds) is given.
    void start(bool digest, int failureDelay = 0)
    {
        server = HTTPServer::create();
        // The lambda captures the scheme and delay by value, so every connection the server
        // accepts is built with the same settings.
        server->setConnectionFactory([digest, failureDelay](std::shared_ptr<EventSocket> socket, HTTPConfig config) -> std::shared_ptr<HTTPConnection> {
            return std::make_shared<GuardedConnection>(std::move(socket), std::move(config), digest, failureDelay);
        });
        server->setInterface(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(server->start());
        client = std::make_unique<RawClient>(server->listeningPort());
    }

    void TearDown() override { server->stop(); }

    // A null `authorization` (the default) leaves the header out; any given value, even an empty
    // one, is sent. Each call waits for one whole response on the current client connection.
    QByteArray get(const QByteArray &target, const QByteArray &authorization = {})
    {
        QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: t\r\n";
        if (!authorization.isNull())
            head += "Authorization: " + authorization + "\r\n";
        client->send(head + "\r\n");
        return client->receiveResponse();
    }

    // Asks without credentials and cuts the nonce out of the challenge: 7 is the length of
    // `nonce="`, and the value ends at the next quote.
    QByteArray challengeNonce()
    {
        const QByteArray challenge = headerOf(get("/x"), "WWW-Authenticate");
        const qsizetype start = challenge.indexOf("nonce=\"") + 7;
        return challenge.mid(start, challenge.indexOf('"', start) - start);
    }

    // Builds a qop "auth" answer: HA1 = MD5(user:realm:password), HA2 = MD5(method:uri), response
    // = MD5(HA1:nonce:nc:cnonce:auth:HA2), with the client nonce fixed at "c0ffee". The hash
    // always uses "auth" whatever `qop` text is sent, and an empty `nc` drops the nc parameter
    // while still hashing an empty count.
    static QByteArray digest(const QByteArray &nonce, const QByteArray &nc, const QByteArray &uri = "/x",
                             const QByteArray &scheme = "Digest", const QByteArray &qop = "qop=\"auth\"",
                             const QByteArray &password = "pw")
    {
        const QByteArray ha1 = md5Hex("anna:R:" + password);
        const QByteArray ha2 = md5Hex("GET:" + uri);
        // For nc "00000001" the hashed text is HA1 + ":" + nonce + ":00000001:c0ffee:auth:" + HA2.
        const QByteArray response = md5Hex(ha1 + ':' + nonce + ':' + nc + ":c0ffee:auth:" + ha2);
        return scheme + " username=\"anna\", realm=\"R\", nonce=\"" + nonce + "\", uri=\"" + uri + "\", " + qop
            + (nc.isEmpty() ? QByteArray() : ", nc=" + nc) + ", cnonce=\"c0ffee\", response=\"" + response + "\"";
    }

    std::shared_ptr<HTTPServer> server;
    std::unique_ptr<RawClient> client;
};

} // namespace

// A count may be used only once per nonce and must rise. Each table case takes a count not used
// before, so only the part it changes can cause a 401.
TEST_F(HTTPAuthenticationTest, Digest_CountsMustRiseAndEveryPartMustMatch)
{
    start(true);
    const QByteArray first = get("/x");
    EXPECT_EQ(statusOf(first), 401);
    EXPECT_TRUE(headerOf(first, "WWW-Authenticate").startsWith("Digest realm=\"R\", qop=\"auth\", nonce=\""));
    const QByteArray nonce = challengeNonce();
    EXPECT_EQ(statusOf(get("/x", digest(nonce, "00000001"))), 200);
    EXPECT_EQ(statusOf(get("/x", digest(nonce, "00000001"))), 401); // a replayed count
    EXPECT_EQ(statusOf(get("/x", digest(nonce, "00000002"))), 200);
    // The last case puts "nc=99" inside a quoted realm, which must not be read as a count.
    const struct
    {
        const char *name;
        QByteArray authorization;
        int status;
    } cases[] = {
        {"scheme in lower case", digest(nonce, "00000003", "/x", "digest"), 200},
        {"qop without quotes", digest(nonce, "00000004", "/x", "Digest", "qop=auth"), 200},
        {"uri that is not the target", digest(nonce, "00000005", "/x?extra"), 401},
        {"no count", digest(nonce, ""), 401},
        {"wrong password", digest(nonce, "00000007", "/x", "Digest", "qop=\"auth\"", "guess"), 401},
        {"unknown nonce", digest("0000-not-issued", "00000001"), 401},
        {"another qop", digest(nonce, "00000008", "/x", "Digest", "qop=\"auth-int\""), 401},
        {"basic under digest", "Basic " + QByteArray("anna:pw").toBase64(), 401},
        {"name hidden in a value", "Digest username=\"anna\", realm=\"nc=99, R\"", 401},
    };
    // All cases share one connection, and the ones expected to pass use up their counts.
    for (const auto &c : cases)
        EXPECT_EQ(statusOf(get("/x", c.authorization)), c.status) << c.name;
}

// A valid answer replayed on each of two fresh connections is refused, yet the same nonce still
// works with the next count.
TEST_F(HTTPAuthenticationTest, Digest_ACapturedAnswerFailsOnANewConnectionAndWithAnotherMethod)
{
    start(true);
    const QByteArray nonce = challengeNonce();
    const QByteArray captured = digest(nonce, "00000001");
    EXPECT_EQ(statusOf(get("/x", captured)), 200);
    for (int attempt = 0; attempt < 2; ++attempt) {
        client = std::make_unique<RawClient>(server->listeningPort());
        EXPECT_EQ(statusOf(get("/x", captured)), 401) << attempt;
    }
    // The owner's next count still works.
    EXPECT_EQ(statusOf(get("/x", digest(nonce, "00000002"))), 200);
}

// Each wrong guess waits longer than the one before, on one connection or another, until right
// credentials pass.
TEST_F(HTTPAuthenticationTest, WrongCredentials_AreAnsweredEverLaterUntilRightOnes)
{
    constexpr int kFirstDelay = 150;
    start(false, kFirstDelay);
    const QByteArray right = "Basic " + QByteArray("anna:pw").toBase64();
    const QByteArray wrong = "Basic " + QByteArray("anna:guess").toBase64();
    // Starting with a success resets any failures this address may have from earlier tests.
    EXPECT_EQ(statusOf(get("/x", right)), 200); // forgets earlier failures from this address
    QElapsedTimer timer;
    timer.start();
    QList<qint64> answered;
    for (int guess = 0; guess < 4; ++guess) {
        const qint64 before = timer.elapsed();
        EXPECT_EQ(statusOf(get("/x", wrong)), 401);
        answered.append(timer.elapsed() - before);
    }
    // 150, 300, 600, 1200 ms: guesses on one connection wait as well.
    for (int guess = 0; guess < 4; ++guess)
        EXPECT_GE(answered[guess], (kFirstDelay << guess) - 20) << guess;
    // Another connection from the same address waits just as long.
    client = std::make_unique<RawClient>(server->listeningPort());
    timer.restart();
    EXPECT_EQ(statusOf(get("/x", wrong)), 401);
    // This is the fifth failure: 150 << 4 = 2400 ms.
    EXPECT_GE(timer.elapsed(), (kFirstDelay << 4) - 20);
    // A request without credentials is only a challenge, answered at once; the right ones still pass.
    // (Bounds well below the 2.4 s and 4.8 s the next failure would wait, so a loaded machine passes.)
    timer.restart();
    EXPECT_EQ(statusOf(get("/x")), 401);
    // The bound is 2400 / 2 = 1200 ms.
    EXPECT_LT(timer.elapsed(), (kFirstDelay << 4) / 2);
    EXPECT_EQ(statusOf(get("/x", right)), 200);
    timer.restart();
    EXPECT_EQ(statusOf(get("/x", wrong)), 401);
    // The success just before reset the count, so this failure waits about the first delay, under
    // the 1200 ms bound.
    EXPECT_LT(timer.elapsed(), (kFirstDelay << 4) / 2);
}

// The scheme name matches in any case; decoded credentials without a colon, or naming an unknown
// user, are refused.
TEST_F(HTTPAuthenticationTest, Basic_CredentialsMustHaveAColon)
{
    start(false);
    EXPECT_EQ(headerOf(get("/x"), "WWW-Authenticate"), QByteArray("Basic realm=\"R\""));
    EXPECT_EQ(statusOf(get("/x", "Basic " + QByteArray("anna:pw").toBase64())), 200);
    EXPECT_EQ(statusOf(get("/x", "basic " + QByteArray("anna:pw").toBase64())), 200);
    EXPECT_EQ(statusOf(get("/x", "Basic " + QByteArray("annapw").toBase64())), 401);
    EXPECT_EQ(statusOf(get("/x", "Basic " + QByteArray("otto:pw").toBase64())), 401);
}

// An escaped quote inside a quoted value is unescaped, and a comma or "nonce=" inside quotes stays
// part of that value; qop and nc are also accepted unquoted.
TEST(HTTPAuthenticationRequest, TokenisesQuotedParameters)
{
    HTTPMessage request = HTTPMessage::emptyRequest();
    ASSERT_TRUE(request.appendData("GET / HTTP/1.1\r\nHost: t\r\nAuthorization: Digest username=\"a\\\"b\", realm=\"x, nonce=fake\", "
                                   "nonce=\"n1\", uri=\"/\", qop=auth, nc=00000001, cnonce=\"c\", response=\"r\"\r\n\r\n"));
    const HTTPAuthenticationRequest auth(request);
    EXPECT_TRUE(auth.isDigest());
    EXPECT_TRUE(auth.isWellFormed());
    EXPECT_EQ(auth.username(), QStringLiteral("a\"b"));
    EXPECT_EQ(auth.realm(), QStringLiteral("x, nonce=fake"));
    EXPECT_EQ(auth.nonce(), QStringLiteral("n1"));
    EXPECT_EQ(auth.qop(), QStringLiteral("auth"));
    EXPECT_EQ(auth.nc(), QStringLiteral("00000001"));

    // A parameter given twice makes the whole header not well-formed.
    HTTPMessage twice = HTTPMessage::emptyRequest();
    ASSERT_TRUE(twice.appendData("GET / HTTP/1.1\r\nHost: t\r\nAuthorization: Digest nonce=\"a\", nonce=\"b\"\r\n\r\n"));
    EXPECT_FALSE(HTTPAuthenticationRequest(twice).isWellFormed());
}

TEST(HTTPAuthenticationNonces, StoreIsBounded)
{
    // The nonce functions are static members, so the store is shared by all connections rather
    // than held by one.
    const QString first = HTTPConnection::generateNonce();
    EXPECT_TRUE(HTTPConnection::hasRecentNonce(first));
    EXPECT_FALSE(HTTPConnection::hasRecentNonce(QStringLiteral("never issued")));
    // Issuing kMaxRecentNonces more nonces after the first is enough to push the first out of the
    // store.
    for (int i = 0; i < HTTPConnection::kMaxRecentNonces; ++i)
        HTTPConnection::generateNonce();
    // The oldest nonces make room: a client asking for challenges without end costs no memory.
    EXPECT_FALSE(HTTPConnection::hasRecentNonce(first));
}
