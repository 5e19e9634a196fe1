// Digest and Basic checks of HTTPConnection, and the process-wide store of recent Digest nonces.
#include "HTTP/Core/HTTPConnection.h"

#include "HTTP/Core/HTTPAuthenticationRequest.h"
#include "HTTP/Core/HTTPHelpers.h"

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>

namespace {

// The recent Digest nonces of the whole process: issue time and the highest nonce count used, by nonce;
// bounded, expired on look-up.
struct NonceStore
{
    // lastCount is the highest nonce count accepted so far; 0 means none yet, and accepted counts
    // are always at least 1.
    struct Nonce
    {
        QString nonce;
        std::chrono::steady_clock::time_point issued;
        qint64 lastCount = 0;
    };
    std::mutex mutex;
    // Entries are appended with a time from a monotonic clock, so the oldest is always at the
    // front. That is what lets expiry, and the size bound, pop from the front only.
    std::deque<Nonce> nonces;

    // The Locked suffix means the caller already holds mutex. An entry is dropped once its age
    // reaches the lifetime, not only after it passes it.
    void expireLocked(std::chrono::steady_clock::time_point now)
    {
        const auto lifetime = std::chrono::seconds(HTTPConnection::kNonceLifetimeSeconds);
        while (!nonces.empty() && now - nonces.front().issued >= lifetime)
            nonces.pop_front();
    }

    // Expired nonces are removed before the search, so they are never found. The returned pointer
    // refers into the deque and may be used only while mutex stays held, because any later push or
    // pop can move or remove the entry.
    Nonce *findLocked(const QString &nonce)
    {
        expireLocked(std::chrono::steady_clock::now());
        const auto found
            = std::find_if(nonces.begin(), nonces.end(), [&](const Nonce &entry) { return entry.nonce == nonce; });
        return found == nonces.end() ? nullptr : &*found;
    }
};

// A function-local static is initialised once, even under concurrent first calls, and is shared by
// every connection in the process.
NonceStore &nonceStore()
{
    static NonceStore store;
    return store;
}

// Failed credentials by address, for the delay of the next answer.
struct FailureStore
{
    struct Failures
    {
        int count = 0;
        std::chrono::steady_clock::time_point last;
    };
    std::mutex mutex;
    QHash<QString, Failures> byAddress;
};

FailureStore &failureStore()
{
    static FailureStore store;
    return store;
}

// Every byte is compared whatever the earlier ones were, so the time taken depends on the length
// and not on where the first difference lies. Arrays of different sizes return at once.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Digest authentication works on the lower-case hexadecimal text of each MD5 digest: 32
// characters.
QByteArray md5Hex(const QString &text)
{
    return HTTPData::hexStringValue(HTTPData::md5Digest(text.toUtf8()));
}

} // namespace

// ---- authentication

QString HTTPConnection::generateNonce()
{
    // A new UUID as upper-case text without braces: 36 characters.
    const QString nonce = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    NonceStore &store = nonceStore();
    std::lock_guard lock(store.mutex);
    const auto now = std::chrono::steady_clock::now();
    // Expired entries are removed first, so the size bound below counts only nonces that could
    // still be answered.
    store.expireLocked(now);
    // Bounded: a client that asks for challenges without end pushes out the oldest nonces, not memory.
    while (store.nonces.size() >= size_t(kMaxRecentNonces))
        store.nonces.pop_front();
    // The count starts at 0, so the first accepted answer must carry a count of 1 or more.
    store.nonces.push_back({ nonce, now, 0 });
    return nonce;
}

bool HTTPConnection::hasRecentNonce(const QString &nonce)
{
    NonceStore &store = nonceStore();
    std::lock_guard lock(store.mutex);
    return store.findLocked(nonce) != nullptr;
}

bool HTTPConnection::useNonceCount(const QString &nonce, qint64 nonceCount)
{
    NonceStore &store = nonceStore();
    std::lock_guard lock(store.mutex);
    NonceStore::Nonce *entry = store.findLocked(nonce);
    // Counts must strictly increase but may skip values. With lastCount 3, a count of 3 is refused
    // and a count of 5 is accepted and stored, after which 4 is refused.
    if (!entry || nonceCount <= entry->lastCount)
        return false;
    entry->lastCount = nonceCount;
    return true;
}

int HTTPConnection::recordFailedAuthentication(const QString &address)
{
    FailureStore &store = failureStore();
    std::lock_guard lock(store.mutex);
    const auto now = std::chrono::steady_clock::now();
    const auto memory = std::chrono::seconds(kFailureMemorySeconds);
    // Stale addresses are swept only when the table is full. Any entry whose last failure is at
    // least the memory period old is erased.
    if (store.byAddress.size() >= kMaxRememberedAddresses) {
        for (auto it = store.byAddress.begin(); it != store.byAddress.end();)
            it = now - it->last >= memory ? store.byAddress.erase(it) : std::next(it);
    }
    FailureStore::Failures &failures = store.byAddress[address];
    // A failure after a quiet period as long as the memory period starts a new run. For example, a
    // failure long after an earlier run of 4 returns 1, not 5.
    if (failures.count > 0 && now - failures.last >= memory)
        failures.count = 0;
    failures.last = now;
    // The returned count includes this failure, so the first failure of a run returns 1.
    return ++failures.count;
}

void HTTPConnection::recordSucceededAuthentication(const QString &address)
{
    FailureStore &store = failureStore();
    std::lock_guard lock(store.mutex);
    // A success forgets the address entirely, so its next failure counts from 1.
    store.byAddress.remove(address);
}

bool HTTPConnection::isAuthenticated()
{
    const HTTPAuthenticationRequest auth(m_request);
    if (useDigestAccessAuthentication()) {
        if (!auth.isDigest() || !auth.isWellFormed())
            return false;
        // Every part the answer is computed from must be there, and qop must be the one we offer.
        if (auth.username().isEmpty() || auth.realm().isNull() || auth.nonce().isEmpty() || auth.uri().isNull()
            || auth.nc().isEmpty() || auth.cnonce().isEmpty() || auth.response().isEmpty()
            || auth.qop() != QLatin1String("auth"))
            return false;
        if (auth.realm() != realm())
            return false;
        const QString password = passwordForUser(auth.username());
        if (password.isNull())
            return false;
        // The uri inside the answer must match the request target byte for byte. An answer
        // computed for one target therefore cannot be used for another.
        if (auth.uri().toUtf8() != m_request.requestTarget())
            return false;
        bool ok = false;
        // The nonce count is hexadecimal text, for example "0000000a" gives 10. Text that is not
        // hexadecimal, and counts of zero or less, are refused.
        const qint64 nc = auth.nc().toLongLong(&ok, 16);
        // An unknown or expired nonce fails here, before any hashing. The count itself is claimed
        // only after the answer checks out, below.
        if (!ok || nc <= 0 || !hasRecentNonce(auth.nonce()))
            return false;
        // The expected answer is MD5(HA1:nonce:nc:cnonce:qop:HA2), where HA1 =
        // MD5(user:realm:password) and HA2 = MD5(method:uri). Each part is used as hexadecimal
        // text.
        const QByteArray ha1 = md5Hex(auth.username() + QLatin1Char(':') + auth.realm() + QLatin1Char(':') + password);
        const QByteArray ha2 = md5Hex(QString::fromLatin1(m_request.method()) + QLatin1Char(':') + auth.uri());
        const QByteArray expected = md5Hex(QString::fromLatin1(ha1) + QLatin1Char(':') + auth.nonce() + QLatin1Char(':')
                                           + auth.nc() + QLatin1Char(':') + auth.cnonce() + QLatin1Char(':')
                                           + auth.qop() + QLatin1Char(':') + QString::fromLatin1(ha2));
        // The count is used up only by a right answer: a wrong guess cannot spend the owner's next one.
        return constantTimeEquals(expected, auth.response().toLatin1()) && useNonceCount(auth.nonce(), nc);
    }
    // Basic credentials are checked only when this connection does not use Digest.
    if (!auth.isBasic())
        return false;
    // The decoder skips bytes outside the Base64 alphabet and stops at "=", so malformed text can
    // still decode to something. It then fails only at the colon or password checks.
    const QString credentials = QString::fromUtf8(HTTPData::base64Decoded(auth.base64Credentials().toLatin1()));
    // The split is at the first colon, so a user name cannot contain one but a password can:
    // "u:p:q" gives the user "u" and the password "p:q".
    const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    const QString password = passwordForUser(credentials.left(colon));
    // A null password stands for an unknown user. An empty password is still compared, so it
    // matches only an empty password.
    return !password.isNull() && constantTimeEquals(password.toUtf8(), credentials.mid(colon + 1).toUtf8());
}

void HTTPConnection::addDigestAuthChallenge(HTTPMessage &response)
{
    // Each challenge registers a new nonce in the shared store, so every 401 answer hands out a
    // nonce that hasHRecentNonce will recognise until it expires or is pushed out.
    const QString value = QStringLiteral("Digest realm=\"%1\", qop=\"auth\", nonce=\"%2\"").arg(realm(), generateNonce());
    response.setHeaderField("WWW-Authenticate", value.toUtf8());
}

void HTTPConnection::addBasicAuthChallenge(HTTPMessage &response)
{
    // Basic sends no nonce and leaves nothing behind in the stores.
    response.setHeaderField("WWW-Authenticate", QStringLiteral("Basic realm=\"%1\"").arg(realm()).toUtf8());
}

