#include "Platform/ObjectStore/StoreIntegrityCheck.h"

#include "Platform/ObjectStore/SqlFunctions.h"

#include <QFile>
#include <QStringList>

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

StoreIntegrityCheck::StoreIntegrityCheck(const QString &path, Depth depth, Completion done)
    : m_thread([this, path, depth, done = std::move(done)] { run(path, depth, done); })
{ }

QString StoreIntegrityCheck::fullFinding(sqlite3 *db, bool *failed)
{
    *failed = false;
    QStringList tables;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table'", -1, &statement, nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            tables.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    }
    const int listed = sqlite3_finalize(statement);
    if (listed != SQLITE_OK) {
        *failed = listed == SQLITE_BUSY || listed == SQLITE_LOCKED || listed == SQLITE_INTERRUPT;
        return *failed ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
    }
    for (const QString &table : std::as_const(tables)) {
        {
            std::lock_guard lock(m_mutex);
            if (m_cancelled) {
                *failed = true;
                return {};
            }
        }
        const QByteArray sql = "PRAGMA integrity_check(\"" + table.toUtf8().replace('"', "\"\"") + "\")";
        statement = nullptr;
        int result = sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        QString verdict;
        if (result == SQLITE_OK) {
            result = sqlite3_step(statement);
            if (result == SQLITE_ROW)
                verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        if (result != SQLITE_ROW) {
            const int code = sqlite3_errcode(db);
            *failed = code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_INTERRUPT;
            return *failed ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
        }
        if (verdict != QLatin1String("ok"))
            return verdict;
    }
    return {};
}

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

void StoreIntegrityCheck::run(const QString &path, Depth depth, const Completion &done)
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
            verdict.finding = depth == Depth::Full ? fullFinding(db, &failed) : findingOf(db, &failed);
            verdict.known = !failed;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_db = nullptr;
        sqlite3_close(db);
        m_verdict = verdict;
        m_done.notify_all();
    }
    if (done)
        done();
}

bool StoreIntegrityCheck::isDone()
{
    std::lock_guard lock(m_mutex);
    return m_verdict.has_value();
}

StoreIntegrityCheck::Verdict StoreIntegrityCheck::verdict()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_verdict.has_value(); });
    return *m_verdict;
}
