// The SQL statements the main thread runs to their end while a counter lives, on every SQLite connection
// opened meanwhile (a window opened after it is made: its store's connection among them): what a step of
// the window reads from the store on the main thread, where the reads of the background do not count. One
// counter at a time; made and read on the main thread.
#pragma once

#include <QtGlobal>

struct sqlite3;
struct sqlite3_api_routines;

class MainThreadStatements
{
public:
    MainThreadStatements();
    ~MainThreadStatements();
    MainThreadStatements(const MainThreadStatements &) = delete;
    MainThreadStatements &operator=(const MainThreadStatements &) = delete;

    // The statements the main thread ran so far.
    static quint64 count();

private:
    static int attach(sqlite3 *db, char **error, const sqlite3_api_routines *api);
};
