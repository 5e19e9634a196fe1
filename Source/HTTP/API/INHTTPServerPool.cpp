/*
 * Keeps one JSON API server per managed object context, each stored under the context's address.
 * Starting reuses a running server. Otherwise it builds a new one, loads its options from the
 * database location, stops any server already stored for that context, stores the new one and
 * starts it. The options are then written back, and an unprotected service is logged as a warning.
 * Stopping stops the server and removes its entry. The overridden INDocumentHTTPService methods
 * forward to these.
 */
#include "HTTP/API/INHTTPServerPool.h"

#include "HTTP/API/INHTTPServer.h"
#include "HTTP/HTTPLog.h"
#include "Storage/Package/INDBLocationCoordinator.h"

// A function-local static, built on the first call and shared by every later caller.
INHTTPServerPool &INHTTPServerPool::shared()
{
    static INHTTPServerPool pool;
    return pool;
}

// Gives null when the context has no entry; a stored server need not be running, so callers that
// care check isRunning() as isServerRunning does.
std::shared_ptr<INHTTPServer> INHTTPServerPool::serverForManagedObjectContext(const ManagedObjectContext &context) const
{
    const auto it = m_servers.find(&context);
    return it == m_servers.end() ? nullptr : it->second;
}

std::shared_ptr<INHTTPServer> INHTTPServerPool::startServerForManagedObjectContext(ManagedObjectContext &context,
                                                                                   const INDBLocationCoordinator &location,
                                                                                   Error *error)
{
    // Only a running server is reused; a stored but stopped one falls through and is replaced.
    if (std::shared_ptr<INHTTPServer> running = serverForManagedObjectContext(context); running && running->isRunning())
        return running;
    std::shared_ptr<INHTTPServer> server = INHTTPServer::create(location, context);
    // The options are applied before start(), so the credentials hold from the first request the
    // new server answers.
    const QString optionsPath = location.pathForResource(INHTTPServer::kOptionsFileName);
    server->setOptions(INHTTPServer::readOptions(optionsPath));
    // The old server is stopped before its entry is overwritten; overwriting the entry drops the
    // pool's reference to it.
    if (auto previous = m_servers.find(&context); previous != m_servers.end())
        previous->second->stop();
    // Stored before start(), so when start() fails the entry holds the new, not running server and
    // isServerRunning reports false.
    m_servers[&context] = server;
    if (!server->start(error))
        return nullptr;
    Error writeError;
    // A failed write is only logged: the server already runs with the options it read.
    if (!server->writeOptions(optionsPath, &writeError))
        HTTPLog::warning(writeError.localizedDescription());
    const QString warning = server->credentialsWarning();
    if (!warning.isEmpty())
        HTTPLog::warning(warning);
    return server;
}

// A context with no entry is a no-op; the server is stopped before its entry, and the pool's
// reference, goes away.
void INHTTPServerPool::stopServerForManagedObjectContext(ManagedObjectContext &context)
{
    const auto it = m_servers.find(&context);
    if (it == m_servers.end())
        return;
    it->second->stop();
    m_servers.erase(it);
}

// Reduces the started server to success or failure, as the document service interface asks.
bool INHTTPServerPool::startServer(ManagedObjectContext &context, const INDBLocationCoordinator &location, Error *error)
{
    return startServerForManagedObjectContext(context, location, error) != nullptr;
}

bool INHTTPServerPool::isServerRunning(const ManagedObjectContext &context) const
{
    std::shared_ptr<INHTTPServer> server = serverForManagedObjectContext(context);
    return server && server->isRunning();
}

void INHTTPServerPool::stopServer(ManagedObjectContext &context)
{
    stopServerForManagedObjectContext(context);
}
