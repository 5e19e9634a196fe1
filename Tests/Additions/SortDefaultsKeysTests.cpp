#include "Additions/INSortController.h"

#include <gtest/gtest.h>

TEST(INSortController, DefaultsKeys_AppendToTheListName)
{
    EXPECT_EQ(INSortController::defaultsKeyForSortKey(QStringLiteral("ClientList")), QStringLiteral("ClientListSortKey"));
    EXPECT_EQ(INSortController::defaultsKeyForAscending(QStringLiteral("ClientList")),
              QStringLiteral("ClientListAscending"));
    const INSortController controller(QStringLiteral("EntryList"));
    EXPECT_EQ(controller.defaultsKeyForSortKey(), QStringLiteral("EntryListSortKey"));
    EXPECT_EQ(controller.defaultsKeyForAscending(), QStringLiteral("EntryListAscending"));
}
