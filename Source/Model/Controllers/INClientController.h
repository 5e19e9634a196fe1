// New clients, made with the database's defaults. Holds nothing but its context; made for each use on
// the context's thread. Nothing here saves.
#pragma once

#include "Model/Controllers/NumberTearing.h"

class ManagedObjectContext;
class MOClient;

class INClientController
{
public:
    explicit INClientController(ManagedObjectContext &context);
    INClientController(const INClientController &) = delete;
    INClientController &operator=(const INClientController &) = delete;

    // A client (not a supplier) in the default client group.
    MOClient *createDefaultClient(NumberTearing tearing);

private:
    ManagedObjectContext &m_context;
};
