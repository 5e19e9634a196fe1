/*
 * Checks that the support and cache folder helpers create their folders on the first call and
 * return the same path when asked again, and that an app name with a slash is created as a whole
 * nested path.
 */
#include "Additions/ApplicationFolders.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(ApplicationFolders, SupportAndCacheFolders_AreMadeOnFirstUseAndStable)
{
    // Test mode points Qt's standard locations at test folders instead of the user's real ones, so
    // the folders made here are throwaway.
    QStandardPaths::setTestModeEnabled(true);
    const QString support = ApplicationFolders::applicationSupportFolder();
    EXPECT_TRUE(support.endsWith(QStringLiteral("/Ambrel")));
    EXPECT_TRUE(QDir(support).exists());
    EXPECT_EQ(ApplicationFolders::applicationSupportFolder(), support);

    const QString named = ApplicationFolders::applicationSupportFolderWithAppName(QStringLiteral("AmbrelTest/Nested"));
    EXPECT_TRUE(QDir(named).exists());
    QDir(named).removeRecursively();

    const QString cache = ApplicationFolders::applicationCacheFolder();
    EXPECT_TRUE(cache.endsWith(QStringLiteral("/com.morvanta.Ambrel")));
    EXPECT_TRUE(QDir(cache).exists());
    QStandardPaths::setTestModeEnabled(false);
}
