/*
 * Checks that the sort defaults keys are the list name followed by a fixed suffix.
 */
#include "Additions/SortDefaultsKeys.h"

#include <gtest/gtest.h>

TEST(SortDefaultsKeys, AppendToTheListName)
{
    EXPECT_EQ(SortDefaultsKeys::forSortKey(QStringLiteral("ClientList")), QStringLiteral("ClientListSortKey"));
    EXPECT_EQ(SortDefaultsKeys::forAscending(QStringLiteral("ClientList")), QStringLiteral("ClientListAscending"));
}
