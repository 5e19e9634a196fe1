// An SQLite online backup copied a few pages a step, so that other connections may go on between steps.
// SQLite starts such a copy over whenever another connection writes the source between two steps; a
// writer that wrote between every two (the sync's process) would keep it from ever ending. After a few
// restarts the rest is therefore copied in one step, which holds the source while it copies: that writer
// waits for it. Every stepped copy of a store goes through this. Used on one thread at a time.
#pragma once

struct sqlite3_backup;

class SteppedBackup
{
public:
    // How often the copy may start over before the rest goes in one step.
    static constexpr int kRestartsInSteps = 3;

    SteppedBackup(sqlite3_backup *backup, int pagesPerStep);

    // Copies the next step: SQLITE_OK while pages remain, SQLITE_DONE once the copy is whole, else SQLite's
    // error (SQLITE_BUSY and SQLITE_LOCKED copied nothing; stepping again tries again).
    int step();

private:
    sqlite3_backup *m_backup;
    int m_pagesPerStep;
    int m_restarts = 0;
    int m_remaining = -1; // pages left after the last step that copied, -1 before it
};
