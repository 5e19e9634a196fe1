// SQLite's process-wide settings, made once first thing in each main function, before any connection
// opens (README.md). setUp on the main thread before other threads start; requireSetUp from any thread.
#pragma once

namespace SqliteLibrary {

// Makes the settings. Fails an assertion if SQLite was used before: it would silently keep its defaults.
void setUp();
// Fails an assertion unless setUp ran: every opener of a connection calls this first.
void requireSetUp();

} // namespace SqliteLibrary
