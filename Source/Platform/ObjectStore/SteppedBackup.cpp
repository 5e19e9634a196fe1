#include "Platform/ObjectStore/SteppedBackup.h"

#include <sqlite3.h>

SteppedBackup::SteppedBackup(sqlite3_backup *backup, int pagesPerStep)
    : m_backup(backup)
    , m_pagesPerStep(pagesPerStep)
{
}

int SteppedBackup::step()
{
    const int status = sqlite3_backup_step(m_backup, m_restarts < kRestartsInSteps ? m_pagesPerStep : -1);
    if (status == SQLITE_OK) {
        // A step that leaves no fewer pages than the last one did started over (or the source grew by a
        // step's worth meanwhile, which a steady writer would keep doing as well).
        const int left = sqlite3_backup_remaining(m_backup);
        if (m_remaining >= 0 && left >= m_remaining)
            ++m_restarts;
        m_remaining = left;
    }
    return status;
}
