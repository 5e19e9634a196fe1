/*
 * Tests how InternetReachability maps QNetworkInformation reachability to online: only Online and
 * Unknown count as online, and asking the system gives an answer even when no backend is loaded.
 */
#include "ViewsAndControls/Controls/InternetReachability.h"

#include <gtest/gtest.h>

TEST(InternetReachability, EachReachability_GivesOnlineOnlyWhenTheInternetMayBeReached)
{
    using R = QNetworkInformation::Reachability;
    const struct {
        R reachability;
        bool online;
    } cases[] = {{R::Online, true}, {R::Unknown, true}, {R::Disconnected, false}, {R::Local, false}, {R::Site, false}};
    for (const auto &c : cases)
        EXPECT_EQ(InternetReachability::isOnline(c.reachability), c.online) << int(c.reachability);
}

TEST(InternetReachability, AskedOfTheSystem_AnswersWithoutWaitingAndAgreesWithTheBackend)
{
    const bool online = InternetReachability::internetOnline();
    // QNetworkInformation::instance() is null when no backend has been loaded, so the test falls
    // back to the else branch.
    if (QNetworkInformation *information = QNetworkInformation::instance())
        EXPECT_EQ(online, InternetReachability::isOnline(information->reachability()));
    else
        EXPECT_TRUE(online); // no backend here: unknown counts as online
}
