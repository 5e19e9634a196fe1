// The base of graphics edited with an inspector view of their own (the payment code). Same threading
// as ILGraphic.
#pragma once

#include "Layout/Graphics/ILResolvableGraphic.h"

class ILCustomGraphic : public ILResolvableGraphic
{
public:
    using ILResolvableGraphic::ILResolvableGraphic;

    // The name of the inspector view; none for the base class.
    virtual QString viewNibName() const { return {}; }
};
