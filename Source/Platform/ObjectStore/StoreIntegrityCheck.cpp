#include "Platform/ObjectStore/StoreIntegrityCheck.h"

#include "Platform/ObjectStore/SqlFunctions.h"

#include <QFile>

#include <sqlite3.h>

QString StoreIntegrityCheck::findingOf(sqlite3 *db, bool *failed)
{
    // quick_check reads every page and b-tree but skips comparing indexes with their tables, which
    // would cost several times as much; one problem is enough to refuse the store.
    sqlite3_stmt *statement = nullptr;
    int result = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    QString verdict;
    if (result == SQLITE_OK) {
        result = sqlite3_step(statement);
        if (result == SQLITE_ROW)
            verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    const int code = sqlite3_errcode(db);
    *failed = result != SQLITE_ROW && (code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_INTERRUPT);
    if (result != SQLITE_ROW)
        return *failed ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
    return verdict == QLatin1String("ok") ? QString() : verdict;
}

StoreIntegrityCheck::StoreIntegrityCheck(const QString &path)
    : m_thread([this, path] { run(path); })
{ }

StoreIntegrityCheck::~StoreIntegrityCheck()
{
    cancel();
}

StoreIntegrityCheck::Verdict StoreIntegrityCheck::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        if (m_db)
            sqlite3_interrupt(m_db);
    }
    if (m_thread.joinable())
        m_thread.join();
    return verdict();
}

void StoreIntegrityCheck::run(const QString &path)
{
    Verdict verdict;
    sqlite3 *db = nullptr;
    // The store's own connection may be reading meanwhile: a shared lock each, no waiting on the other.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            == SQLITE_OK
        && SqlFunctions::registerAll(db)) {
        sqlite3_busy_timeout(db, 5000);
        bool start;
        {
            std::lock_guard lock(m_mutex);
            start = !m_cancelled;
            if (start)
                m_db = db;
        }
        if (start) {
            bool failed = false;
            verdict.finding = findingOf(db, &failed);
            verdict.known = !failed;
        }
    }
    std::lock_guard lock(m_mutex);
    m_db = nullptr;
    sqlite3_close(db);
    m_verdict = verdict;
    m_done.notify_all();
}

StoreIntegrityCheck::Verdict StoreIntegrityCheck::verdict()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_verdict.has_value(); });
    return *m_verdict;
}
