#include "Platform/ObjectStore/StoreIntegrityCheck.h"

#include "Platform/ObjectStore/RangedTableCheck.h"
#include "Platform/ObjectStore/SqlFunctions.h"
#include "Platform/ObjectStore/SqliteStore.h"
#include "Platform/Sqlite/SqliteLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

// The full checks running, for giveWayToWriter and waitForTurnOfCheck; a check's turn ended.
std::mutex runningMutex;
std::condition_variable turnEnded;
std::vector<StoreIntegrityCheck *> running;

// A writer commits in a few tens of milliseconds. Under writers in the background that never stop (an
// import's pages), a read given up this often is then read to its end while they wait: the check must end.
constexpr int kTimesToGiveWayPerRead = 20;
// A check kept from the file longer than one commit takes is kept out by writes in a row: it takes its
// turn. It gives up (its verdict then unknown) only after as long as SQLite's busy timeout would wait;
// writers wait for a turn at most as long, then go on regardless.
constexpr auto kKeptOutBeforeTurn = std::chrono::milliseconds(100);
constexpr auto kBusyTimeout = std::chrono::milliseconds(5000);
constexpr auto kLongestTurn = std::chrono::milliseconds(5000);
constexpr auto kBusyPoll = std::chrono::milliseconds(1);
// A table the writers cut is read in ranges of rows, as many as read between two of their commits: half
// as many after a cut, twice as many after a range read whole.
constexpr int kFirstRangeRows = 64;
constexpr int kMostRangeRows = 4096;
// The window's save cuts every read at once; only a read it cut this many times already (a range of one
// row, or one index's count) is then read to its end while the save waits, so that the check ends under a
// window that saves without pause.
constexpr int kTimesToGiveWayToTheWindow = 10;

// The window's thread: a writer there never waits for a check's turn; the check gives way to it.
bool onTheWindowsThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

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

StoreIntegrityCheck::StoreIntegrityCheck(const QString &path, Depth depth, Completion done, WhenSound whenSound)
    : m_path(path)
    , m_completions(done ? std::vector<Completion> { std::move(done) } : std::vector<Completion> {})
    , m_whenSound(std::move(whenSound))
    , m_thread([this, path, depth] { run(path, depth); })
{ }

void StoreIntegrityCheck::clearStaleInterruption()
{
    // SQLite forgets an interruption only when a statement starts with none running; until then it
    // refuses to prepare any text. Stepping a statement prepared beforehand makes it forget.
    if (!m_idle)
        return;
    sqlite3_step(m_idle);
    sqlite3_reset(m_idle);
}

StoreIntegrityCheck::Outcome StoreIntegrityCheck::readOnce(sqlite3 *db, const QByteArray &sql, const Bind &bind,
                                                        const Row &row, int *code)
{
    clearStaleInterruption();
    sqlite3_stmt *statement = nullptr;
    int result = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr);
    if (result == SQLITE_OK) {
        if (bind)
            bind(statement);
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
            row(statement);
    }
    *code = result == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    sqlite3_finalize(statement);
    endTurn();
    std::lock_guard lock(m_mutex);
    m_heldAgainstTheWindow = false;
    // Interrupted inside its walk, SQLite's check can still answer "ok" for the pages it never reached: a
    // statement given way during its run is read again, whatever it answered.
    const bool gaveWay = std::exchange(m_gaveWay, false);
    if (m_cancelled) {
        *code = SQLITE_INTERRUPT;
        return Outcome::Failed;
    }
    if (gaveWay)
        return Outcome::GaveWay;
    m_timesGivenWay = 0;
    m_timesGivenWayToTheWindow = 0;
    return *code == SQLITE_OK ? Outcome::Read : Outcome::Failed;
}

int StoreIntegrityCheck::readGivingWay(sqlite3 *db, const QByteArray &sql, const Bind &bind, const Row &row,
                                       const std::function<void()> &again)
{
    for (;;) {
        int code = SQLITE_OK;
        if (readOnce(db, sql, bind, row, &code) != Outcome::GaveWay)
            return code;
        if (again)
            again();
        // The writer has the file now (its pending lock keeps new reads out until it commits).
        std::this_thread::sleep_for(kBusyPoll);
    }
}

QString StoreIntegrityCheck::findingOfFailure(sqlite3 *db, int code, bool *failed)
{
    // Busy or cut short, nothing is known; SQL of the check's own that SQLite refuses is no damage either.
    *failed = code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_INTERRUPT || code == SQLITE_ERROR;
    return *failed ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
}

QString StoreIntegrityCheck::fullFinding(sqlite3 *db, bool *failed)
{
    *failed = false;
    const auto text = [](QStringList *rows) {
        return [rows](sqlite3_stmt *statement) {
            rows->append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
        };
    };
    QStringList tables;
    int code = readGivingWay(db, "SELECT name FROM sqlite_schema WHERE type = 'table'", {}, text(&tables),
                             [&tables] { tables.clear(); });
    if (code != SQLITE_OK)
        return findingOfFailure(db, code, failed);
    for (const QString &table : std::as_const(tables)) {
        // The table whole, with its indexes compared to it, as SQLite checks it; a writer that cuts that
        // read has the rest of the table read in ranges.
        QStringList findings;
        const QByteArray whole = "PRAGMA integrity_check(\"" + table.toUtf8().replace('"', "\"\"") + "\")";
        switch (readOnce(db, whole, {}, text(&findings), &code)) {
        case Outcome::Read:
            if (findings != QStringList { QStringLiteral("ok") })
                return findings.join(QLatin1Char('\n'));
            break;
        case Outcome::GaveWay: {
            const QString finding = rangedFinding(db, table, failed);
            if (!finding.isEmpty() || *failed)
                return finding;
            break;
        }
        case Outcome::Failed:
            return findingOfFailure(db, code, failed);
        }
    }
    return {};
}

QString StoreIntegrityCheck::rangedFinding(sqlite3 *db, const QString &table, bool *failed)
{
    int code = SQLITE_OK;
    const QString finding = RangedTableCheck::findingOf(
        table,
        [this, db](const QByteArray &sql, const Bind &bind, const Row &row, int *readCode) {
            const Outcome outcome = readOnce(db, sql, bind, row, readCode);
            // The writer has the file now (its pending lock keeps new reads out until it commits).
            if (outcome == Outcome::GaveWay)
                std::this_thread::sleep_for(kBusyPoll);
            return outcome;
        },
        &code, kFirstRangeRows, kMostRangeRows);
    return code == SQLITE_OK ? finding : findingOfFailure(db, code, failed);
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

void StoreIntegrityCheck::whenDone(Completion done)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_verdict) {
            m_completions.push_back(std::move(done));
            return;
        }
    }
    done();
}

void StoreIntegrityCheck::run(const QString &path, Depth depth)
{
    Verdict verdict;
    SqliteLibrary::requireSetUp();
    sqlite3 *db = nullptr;
    // The store's own connection may be reading meanwhile: a shared lock each, no waiting on the other.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            == SQLITE_OK
        && SqlFunctions::registerAll(db)) {
        if (depth == Depth::Full)
            sqlite3_busy_handler(db, &StoreIntegrityCheck::waitForWriter, this);
        else
            sqlite3_busy_timeout(db, int(kBusyTimeout.count()));
        sqlite3_prepare_v2(db, "SELECT 1", -1, &m_idle, nullptr);
        bool start;
        {
            std::lock_guard lock(m_mutex);
            start = !m_cancelled;
            if (start)
                m_db = db;
        }
        if (start) {
            if (depth == Depth::Full) {
                std::lock_guard lock(runningMutex);
                running.push_back(this);
            }
            bool failed = false;
            // Read without a lock: a commit under way when the first is read moves the second (the check's
            // reads wait for it to end), so the two are equal only where no commit came between.
            const std::optional<quint32> before
                = depth == Depth::Full ? SqliteStore::fileChangeCounter(db) : std::nullopt;
            verdict.finding = depth == Depth::Full ? fullFinding(db, &failed) : findingOf(db, &failed);
            if (before && before == SqliteStore::fileChangeCounter(db))
                verdict.fileCounter = before;
            std::lock_guard lock(m_mutex);
            // A check cut short may have called the pages it never reached sound: nothing is known.
            verdict.known = !failed && !m_cancelled;
        }
    }
    if (m_whenSound && verdict.known && verdict.finding.isEmpty()) {
        m_whenSound([this, db](sqlite3 *working) {
            std::lock_guard lock(m_mutex);
            m_db = working ? working : db;
            return !m_cancelled;
        });
    }
    {
        std::lock_guard lock(runningMutex);
        running.erase(std::remove(running.begin(), running.end(), this), running.end());
        m_hasTurn = false;
        turnEnded.notify_all();
    }
    std::vector<Completion> completions;
    {
        std::lock_guard lock(m_mutex);
        m_db = nullptr;
        sqlite3_finalize(std::exchange(m_idle, nullptr));
        sqlite3_close(db);
        m_verdict = verdict;
        completions = std::move(m_completions);
        m_done.notify_all();
    }
    for (const Completion &done : completions)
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

int StoreIntegrityCheck::waitForWriter(void *context, int attempt)
{
    auto *check = static_cast<StoreIntegrityCheck *>(context);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0)
        check->m_waitingSince = now;
    const auto keptOut = now - check->m_waitingSince;
    if (keptOut >= kBusyTimeout)
        return 0;
    if (keptOut >= kKeptOutBeforeTurn) {
        std::lock_guard lock(runningMutex);
        check->m_hasTurn = true;
    }
    // Polled often: a commit ends within milliseconds, and between two in a row the file is free briefly.
    std::this_thread::sleep_for(kBusyPoll);
    return 1;
}

void StoreIntegrityCheck::endTurn()
{
    std::lock_guard lock(runningMutex);
    if (std::exchange(m_hasTurn, false))
        turnEnded.notify_all();
}

bool StoreIntegrityCheck::turnTakenFor(const QString &path)
{
    return std::any_of(running.begin(), running.end(), [&path](const StoreIntegrityCheck *check) {
        return check->m_hasTurn && check->m_path == path;
    });
}

bool StoreIntegrityCheck::hasTurn(const QString &path)
{
    std::lock_guard lock(runningMutex);
    return turnTakenFor(path);
}

void StoreIntegrityCheck::waitForTurnOfCheck(const QString &path)
{
    if (onTheWindowsThread())
        return;
    std::unique_lock lock(runningMutex);
    turnEnded.wait_for(lock, kLongestTurn, [&path] { return !turnTakenFor(path); });
}

void StoreIntegrityCheck::giveWayToWriter(const QString &path)
{
    const bool window = onTheWindowsThread();
    std::lock_guard runningLock(runningMutex);
    for (StoreIntegrityCheck *check : running) {
        if (check->m_path != path)
            continue;
        std::lock_guard lock(check->m_mutex);
        if (!check->m_db)
            continue;
        // Writers in the background cut a read only so often, so that the check ends under them; the
        // window's save cuts every read at once, but for one it cut many times already, which is short
        // (counted once per cut).
        if (window && !check->m_gaveWay) {
            if (check->m_timesGivenWayToTheWindow >= kTimesToGiveWayToTheWindow) {
                if (!std::exchange(check->m_heldAgainstTheWindow, true))
                    ++check->m_timesHeldAgainstTheWindow;
                continue;
            }
            ++check->m_timesGivenWayToTheWindow;
        } else if (!window && !check->m_gaveWay) {
            if (check->m_timesGivenWay >= kTimesToGiveWayPerRead)
                continue;
            ++check->m_timesGivenWay;
        }
        check->m_gaveWay = true;
        // Interrupted again each time the writer asks (every millisecond or so while it waits): SQLite
        // forgets an interruption that comes between two statements, and the next would then read
        // its table whole while the writer waits.
        sqlite3_interrupt(check->m_db);
    }
}

int StoreIntegrityCheck::timesHeldAgainstTheWindow()
{
    std::lock_guard lock(m_mutex);
    return m_timesHeldAgainstTheWindow;
}
