// New projects. Holds nothing but its context; made for each use on the context's thread. Nothing here
// saves.
#pragma once

#include "Model/Controllers/NumberTearing.h"

class ManagedObjectContext;
class MOProject;

class INProjectController
{
public:
    explicit INProjectController(ManagedObjectContext &context);
    INProjectController(const INProjectController &) = delete;
    INProjectController &operator=(const INProjectController &) = delete;

    MOProject *createProject(NumberTearing tearing);

private:
    ManagedObjectContext &m_context;
};
