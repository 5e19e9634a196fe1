// One migration of layouts to a newer layout version. A migration class is made for one run and changes
// the layout in memory; the manager runs it with undo registration off. Main thread only.
#pragma once

#include "Platform/Core/Error.h"

class ILLayout;

class INLayoutMigration
{
public:
    virtual ~INLayoutMigration() = default;
    // False with *error to stop the run before the layout is stamped with the new version.
    virtual bool runMigrationForLayout(ILLayout &layout, Error *error) = 0;
};
