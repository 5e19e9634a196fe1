/*
 * Checks that the shared standard services object fills every service slot, uses the system
 * dispatch clock, and returns the same instance on each call.
 */
#include "ViewsAndControls/Sheets/InterfaceServices.h"

#include "Platform/Dispatch/DispatchClock.h"

#include <gtest/gtest.h>

TEST(InterfaceServices, Standard_GivesEveryServiceOnce)
{
    InterfaceServices &services = InterfaceServices::standard();
    EXPECT_NE(services.sheets, nullptr);
    EXPECT_NE(services.alerts, nullptr);
    EXPECT_NE(services.fileDialogs, nullptr);
    EXPECT_EQ(services.clock, &DispatchClock::system());
    EXPECT_NE(services.printing, nullptr);
    EXPECT_EQ(&InterfaceServices::standard(), &services);
}
