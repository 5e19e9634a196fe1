// One JSON API server per open database, as the database document starts, asks and stops it. Install
// one pool in the documents' services (INDocumentServices::httpService). Main thread only.
#pragma once

#include "Storage/Document/INDocumentHTTPService.h"

#include <map>
#include <memory>

class INHTTPServer;

class INHTTPServerPool : public INDocumentHTTPService
{
public:
    // The process's pool.
    static INHTTPServerPool &shared();

    std::shared_ptr<INHTTPServer> serverForManagedObjectContext(const ManagedObjectContext &context) const;
    // The context's running server, else a new one configured from the options file and started; the
    // options are written back (owner-only) after a successful start. Null with *error when it did not start.
    std::shared_ptr<INHTTPServer> startServerForManagedObjectContext(ManagedObjectContext &context,
                                                                     const INDBLocationCoordinator &location,
                                                                     Error *error = nullptr);
    void stopServerForManagedObjectContext(ManagedObjectContext &context);

    bool startServer(ManagedObjectContext &context, const INDBLocationCoordinator &location, Error *error) override;
    bool isServerRunning(const ManagedObjectContext &context) const override;
    void stopServer(ManagedObjectContext &context) override;

private:
    // Keyed by the context, which the document stops before it goes away.
    std::map<const ManagedObjectContext *, std::shared_ptr<INHTTPServer>> m_servers;
};
