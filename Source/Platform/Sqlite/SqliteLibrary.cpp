/*
 * Applies SQLite's process-wide settings once: memory statistics off and multi-thread mode. It
 * records that this happened, so connection openers can check it.
 */
#include "Platform/Sqlite/SqliteLibrary.h"

#include "Platform/Core/Assert.h"

#include <sqlite3.h>

#include <atomic>

namespace SqliteLibrary {

static std::atomic<bool> s_setUp { false };

void setUp()
{
    // SQLite answers SQLITE_MISUSE, changing nothing, once anything in the process has used it.
    const int result = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    AMBREL_ASSERT(result == SQLITE_OK, "SQLite was used before it was set up");
    const int threading = sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    AMBREL_ASSERT(threading == SQLITE_OK, "SQLite was built without threads");
    // The release store pairs with the acquire load in requireSetUp.
    s_setUp.store(true, std::memory_order_release);
}

void requireSetUp()
{
    AMBREL_ASSERT(s_setUp.load(std::memory_order_acquire),
                  "SQLite is set up first in the process's main function (SqliteLibrary::setUp)");
}

} // namespace SqliteLibrary
