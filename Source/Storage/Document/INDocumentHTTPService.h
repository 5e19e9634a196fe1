// The HTTP service of open databases, as the document starts, asks and stops it: one server per
// database context. The HTTP subsystem implements it; while none is installed the document runs none.
// Main thread only.
#pragma once

#include "Platform/Core/Error.h"

class INDBLocationCoordinator;
class ManagedObjectContext;

class INDocumentHTTPService
{
public:
    virtual ~INDocumentHTTPService() = default;
    // Starts (or finds running) the server of the context, with its options in the location's per-device
    // folder; false and *error when it did not start.
    virtual bool startServer(ManagedObjectContext &context, const INDBLocationCoordinator &location, Error *error) = 0;
    virtual bool isServerRunning(const ManagedObjectContext &context) const = 0;
    // Stops the server of the context, if any, and forgets it.
    virtual void stopServer(ManagedObjectContext &context) = 0;
};
