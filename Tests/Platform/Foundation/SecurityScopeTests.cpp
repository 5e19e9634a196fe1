/*
 * Checks that the security-scope calls give a local folder back unchanged, with or without a
 * trailing slash, and report success for bookmarking and for starting access.
 */
#include "Platform/Foundation/SecurityScope.h"

#include <gtest/gtest.h>

TEST(SecurityScope, LocationsAreReachableAsTheyAre)
{
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/srv/backups/"));
    EXPECT_TRUE(SecurityScope::bookmarkWithSecurityScope(folder));
    EXPECT_EQ(SecurityScope::urlWithSecurityScope(folder), folder);
    EXPECT_EQ(SecurityScope::fileUrlWithSecurityScopeForPath(QStringLiteral("/srv/backups")),
              QUrl::fromLocalFile(QStringLiteral("/srv/backups")));
    EXPECT_TRUE(SecurityScope::startAccessing(folder));
}
