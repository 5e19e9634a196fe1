// The JSON API under load beside nginx: wrk drives the API's document list and one document, and the same
// JSON served as static files by nginx as one process, in the same run on 127.0.0.1; the figures are the
// requests per second, the latency percentiles and the server's processor time per request of each (the
// API's connections are served on several cores, nginx's on one). Goal: the API at least half of nginx's rate,
// with a 99th percentile under 10 ms, warm (answers kept) and right after a change: one change saved just
// before the run, so the first requests wait for an answer made anew in a read context, which is then
// kept. Also under a change saved every 5 ms: a request that meets a change not yet saved is answered by
// the main thread once it has saved, and one after a save is made anew in a read context that waits for
// the next save under way (answers are kept by path, so no query string makes one anew); beside those
// runs, how long the saves took and, their floor, bare SQLite committing one row on the same disk. A driver of
// wrk (not Google Benchmark): run it from a release build,
// `build/release/bench/bench_HTTPAPIBench [seconds] [connections]`.
#include "HTTP/API/INHTTPServer.h"
#include "HTTP/API/INHTTPServerPool.h"
#include "HTTP/Routing/RoutedHTTPServer.h"
#include "LargeDatabase.h"
#include "Logging/LGLog.h"
#include "Model/Entities/MOEntry.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Sqlite/SqliteLibrary.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/Package/INDBLocationCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include <sqlite3.h>
#include <unistd.h>

namespace {

struct WrkFigures
{
    double requestsPerSecond = 0;
    double requests = 0;
    QString p50, p90, p99;
    QString errors;
    qint64 longestMainThreadGapMs = -1; // between two turns of the main thread's event loop, while serving
    double serverCPUSeconds = -1;       // processor time the serving process took during the run
};

// Processor time (user and system) a process has taken so far, in seconds; "self" for this process.
double processCPUSeconds(const QString &pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = file.readAll().split(')').last().trimmed().split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Runs wrk (on this thread) and reads its summary.
WrkFigures runWrk(const QString &url, int seconds, int connections)
{
    QStringList arguments {QStringLiteral("-t2"), QStringLiteral("-c%1").arg(connections),
                           QStringLiteral("-d%1s").arg(seconds), QStringLiteral("--latency")};
    QProcess wrk;
    wrk.start(QStringLiteral("wrk"), arguments << url);
    wrk.waitForFinished(seconds * 1000 + 30000);
    const QString output = QString::fromLocal8Bit(wrk.readAllStandardOutput());
    WrkFigures figures;
    const QRegularExpressionMatch rate = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(output);
    figures.requestsPerSecond = rate.captured(1).toDouble();
    figures.requests = QRegularExpression(QStringLiteral("([0-9]+) requests in")).match(output).captured(1).toDouble();
    auto percentile = [&](const char *which) {
        return QRegularExpression(QStringLiteral("\\s%1%\\s+([0-9.]+\\w+)").arg(QLatin1String(which))).match(output).captured(1);
    };
    figures.p50 = percentile("50");
    figures.p90 = percentile("90");
    figures.p99 = percentile("99");
    const QRegularExpressionMatch errors = QRegularExpression(QStringLiteral("(Non-2xx.*|Socket errors.*)")).match(output);
    figures.errors = errors.captured(1);
    if (figures.requestsPerSecond == 0)
        std::fprintf(stderr, "wrk said:\n%s\n%s\n", qPrintable(output), wrk.readAllStandardError().constData());
    return figures;
}

// Runs wrk on another thread while the main thread runs its event loop, as the application's does: it
// sleeps until there is work (an API handler, a timer), so it takes no core from the server or wrk.
// `onTick`, when given, is work of the window done at each tick (a change saved).
// Runs wrk against a server in another process, taking that process's processor time.
WrkFigures runWrkAgainst(const QString &pid, const QString &url, int seconds, int connections)
{
    const double before = processCPUSeconds(pid);
    WrkFigures figures = runWrk(url, seconds, connections);
    figures.serverCPUSeconds = processCPUSeconds(pid) - before;
    return figures;
}

WrkFigures runWrkServing(const QString &url, int seconds, int connections, const std::function<void()> &onTick = {})
{
    const double cpuBefore = processCPUSeconds(QStringLiteral("self"));
    WrkFigures figures;
    QEventLoop loop;
    // A timer of the window: the longest time between its ticks tells how long the window's events waited.
    constexpr int kTickMs = 5;
    qint64 longestGap = 0;
    QElapsedTimer sinceLastTick;
    sinceLastTick.start();
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(kTickMs);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (onTick)
            onTick();
        longestGap = std::max(longestGap, sinceLastTick.restart());
    });
    ticks.start();
    std::thread thread([&] {
        figures = runWrk(url, seconds, connections);
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
    figures.longestMainThreadGapMs = longestGap;
    figures.serverCPUSeconds = processCPUSeconds(QStringLiteral("self")) - cpuBefore;
    return figures;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QByteArray fetch(quint16 port, const QString &path)
{
    QByteArray body;
    std::atomic<bool> done = false;
    std::thread thread([&] {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)});
        curl.waitForFinished(60000);
        body = curl.readAllStandardOutput();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    thread.join();
    return body;
}

// The machine's load averages (1, 5 and 15 minutes): the figures mean little without them on a shared machine.
QString machineLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

void report(const char *what, const WrkFigures &figures)
{
    std::printf("%-40s %10.0f req/s   p50 %-9s p90 %-9s p99 %-9s %s", what, figures.requestsPerSecond,
                qPrintable(figures.p50), qPrintable(figures.p90), qPrintable(figures.p99), qPrintable(figures.errors));
    // Processor time per request: the server's own cost, however many cores it spread over.
    if (figures.serverCPUSeconds >= 0 && figures.requests > 0)
        std::printf("  %.1f us CPU/request", figures.serverCPUSeconds * 1e6 / figures.requests);
    if (figures.longestMainThreadGapMs >= 0)
        std::printf("  longest gap between 5 ms ticks of the main thread %lld ms", (long long)figures.longestMainThreadGapMs);
    std::printf("\n");
}

// The p-th percentile (0-100) of `values`, which it sorts.
double percentile(std::vector<double> &values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p / 100 * double(values.size())))];
}

// The floor under a save: bare SQLite committing one changed row of a small table with the store's
// settings (rollback journal, synchronous=FULL), in `folder` (the store's disk); milliseconds per commit.
std::vector<double> bareCommitMilliseconds(const QString &folder, int commits)
{
    std::vector<double> times;
    sqlite3 *db = nullptr;
    if (sqlite3_open(QDir(folder).filePath(QStringLiteral("bare-commits.db")).toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return times;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                     "CREATE TABLE entry (id INTEGER PRIMARY KEY, subject TEXT);", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 100; ++i)
        sqlite3_exec(db, QStringLiteral("INSERT INTO entry VALUES (%1, 'Subject %1')").arg(i).toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    QElapsedTimer timer;
    for (int i = 0; i < commits; ++i) {
        const QByteArray update = QStringLiteral("BEGIN; UPDATE entry SET subject = 'Edited %1' WHERE id = 1; COMMIT;").arg(i).toUtf8();
        timer.start();
        sqlite3_exec(db, update.constData(), nullptr, nullptr, nullptr);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    sqlite3_close(db);
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    SqliteLibrary::setUp();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ambrel"));
    const int seconds = argc > 1 ? atoi(argv[1]) : 10;
    const int connections = argc > 2 ? atoi(argv[2]) : 32;

    // A small business's database: a hundred documents of ten lines.
    LargeDatabase::Shape shape;
    shape.documents = 100;
    shape.linesPerDocument = 10;
    shape.clients = 30;
    shape.items = 50;
    const LargeDatabase database(shape);
    QTemporaryDir work;
    const QString package = work.filePath(QStringLiteral("Bench.ambreldb3"));
    QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-R"), database.packagePath(), package});
    INPersistentDocument document(database.services());
    Error error;
    if (!document.open(package, &error)) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(error.toString()));
        return 1;
    }
    std::shared_ptr<INHTTPServer> server = INHTTPServerPool::shared().startServerForManagedObjectContext(
        *document.managedObjectContext(), *document.locationCoordinator(), &error);
    if (!server) {
        std::fprintf(stderr, "cannot start the API: %s\n", qPrintable(error.toString()));
        return 1;
    }
    const quint16 apiPort = server->listeningPort();
    const QByteArray list = fetch(apiPort, QStringLiteral("/documents.json"));
    const QString documentID = QRegularExpression(QStringLiteral("\"id\" : \"([^\"]+)\"")).match(QString::fromUtf8(list)).captured(1);
    const QByteArray one = fetch(apiPort, QStringLiteral("/document/%1.json").arg(documentID));

    // nginx as one process, serving the same bytes as static files.
    QTemporaryDir nginxRoot;
    QDir(nginxRoot.path()).mkpath(QStringLiteral("html/document"));
    QFile(nginxRoot.filePath(QStringLiteral("html/documents.json"))).open(QIODevice::WriteOnly);
    {
        QFile listFile(nginxRoot.filePath(QStringLiteral("html/documents.json")));
        listFile.open(QIODevice::WriteOnly);
        listFile.write(list);
        QFile oneFile(nginxRoot.filePath(QStringLiteral("html/document/one.json")));
        oneFile.open(QIODevice::WriteOnly);
        oneFile.write(one);
    }
    const quint16 nginxPort = freePort();
    const QString config = nginxRoot.filePath(QStringLiteral("nginx.conf"));
    {
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        // One process that serves (no master): its processor time is nginx's whole cost.
        file.write(QStringLiteral("user root; master_process off; daemon off; pid %1/nginx.pid; error_log %1/error.log;\n"
                                  "events { worker_connections 1024; }\n"
                                  "http { access_log off; keepalive_requests 1000000; types { application/json json; }\n"
                                  "  client_body_temp_path %1; proxy_temp_path %1; fastcgi_temp_path %1; uwsgi_temp_path %1; scgi_temp_path %1;\n"
                                  "  server { listen 127.0.0.1:%2; root %1/html; } }\n")
                       .arg(nginxRoot.path()).arg(nginxPort).toUtf8());
    }
    QProcess nginx;
    nginx.start(QStringLiteral("nginx"), {QStringLiteral("-c"), config, QStringLiteral("-p"), nginxRoot.path()});
    if (!nginx.waitForStarted(5000)) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    QThread::msleep(300);

    // The server stack alone: the same bytes from a route that runs on the connections' queue, without the
    // hop to the main thread that every API handler takes.
    std::shared_ptr<RoutedHTTPServer> stack = RoutedHTTPServer::create();
    stack->get(QStringLiteral("/one.json"), [one](RouteRequest &, RouteResponse &response) { response.respondWithData(one); });
    stack->setInterface(QStringLiteral("127.0.0.1"));
    stack->start();

    std::printf("list: %lld bytes, one document: %lld bytes; %d s per run, %d connections, 2 wrk threads; load %s\n",
                (long long)list.size(), (long long)one.size(), seconds, connections, qPrintable(machineLoad()));
    // Kept answers serve only while the database stays unchanged: how often it changed during the runs.
    const auto changes = document.managedObjectContext()->changeCounter();
    const quint64 changesBefore = changes->load();
    const WrkFigures apiList = runWrkServing(QStringLiteral("http://127.0.0.1:%1/documents.json").arg(apiPort), seconds, connections);
    const QString nginxPid = QString::number(nginx.processId());
    const WrkFigures nginxList = runWrkAgainst(nginxPid, QStringLiteral("http://127.0.0.1:%1/documents.json").arg(nginxPort), seconds, connections);
    const WrkFigures apiOne = runWrkServing(QStringLiteral("http://127.0.0.1:%1/document/%2.json").arg(apiPort).arg(documentID), seconds, connections);
    const WrkFigures nginxOne = runWrkAgainst(nginxPid, QStringLiteral("http://127.0.0.1:%1/document/one.json").arg(nginxPort), seconds, connections);
    const WrkFigures stackOne = runWrkAgainst(QStringLiteral("self"), QStringLiteral("http://127.0.0.1:%1/one.json").arg(stack->listeningPort()), seconds, connections);
    const quint64 changesWhileWarm = changes->load() - changesBefore;
    // A change saved: the subject of one document, as a user typing would.
    ManagedObjectContext &context = *document.managedObjectContext();
    const QList<ManagedObject *> entries = context.executeFetchRequest(FetchRequest(QStringLiteral("Entry")));
    auto *edited = entries.isEmpty() ? nullptr : dynamic_cast<MOEntry *>(entries.first());
    int saves = 0;
    std::vector<double> saveMilliseconds; // of the saves every 5 ms: the main thread answers none meanwhile
    const auto saveAChange = [&] {
        if (!edited)
            return;
        QElapsedTimer saving;
        saving.start();
        edited->setSubject(QStringLiteral("Edited %1").arg(++saves));
        Error saveError;
        if (!context.save(&saveError))
            std::fprintf(stderr, "cannot save: %s\n", qPrintable(saveError.toString()));
        saveMilliseconds.push_back(double(saving.nsecsElapsed()) / 1e6);
    };
    saveAChange();
    const WrkFigures changedList = runWrkServing(QStringLiteral("http://127.0.0.1:%1/documents.json").arg(apiPort), seconds,
                                                 connections);
    saveAChange();
    const WrkFigures changedOne = runWrkServing(QStringLiteral("http://127.0.0.1:%1/document/%2.json").arg(apiPort).arg(documentID),
                                                seconds, connections);
    const int savesBeforePaced = saves;
    saveMilliseconds.clear();
    const WrkFigures freshList = runWrkServing(QStringLiteral("http://127.0.0.1:%1/documents.json").arg(apiPort), seconds,
                                               connections, saveAChange);
    const WrkFigures freshOne = runWrkServing(QStringLiteral("http://127.0.0.1:%1/document/%2.json").arg(apiPort).arg(documentID),
                                              seconds, connections, saveAChange);
    std::vector<double> bareCommits = bareCommitMilliseconds(work.path(), 200);
    report("API /documents.json", apiList);
    report("nginx documents.json", nginxList);
    report("API /document/<id>.json", apiOne);
    report("nginx document/one.json", nginxOne);
    report("stack alone, one document", stackOne);
    report("API /documents.json, after a save", changedList);
    report("API /document/<id>.json, after a save", changedOne);
    report("API /documents.json, save every 5 ms", freshList);
    report("API /document/<id>.json, save every 5 ms", freshOne);
    std::printf("load after the runs %s; the database changed %llu times during the warm runs; %d changes saved "
                "during the runs with a save every 5 ms\n", qPrintable(machineLoad()), (unsigned long long)changesWhileWarm,
                saves - savesBeforePaced);
    // A request that meets a change not yet saved waits for the save under way: these bound its wait.
    std::printf("saves during those runs: p50 %.1f ms, p99 %.1f ms; bare SQLite commit of one row on the same disk "
                "(synchronous=FULL): p50 %.1f ms, p99 %.1f ms\n",
                percentile(saveMilliseconds, 50), percentile(saveMilliseconds, 99), percentile(bareCommits, 50),
                percentile(bareCommits, 99));
    std::printf("API / nginx: list %.2f, one document %.2f\n", apiList.requestsPerSecond / std::max(1.0, nginxList.requestsPerSecond),
                apiOne.requestsPerSecond / std::max(1.0, nginxOne.requestsPerSecond));
    std::printf("API after a save / nginx: list %.2f, one document %.2f\n",
                changedList.requestsPerSecond / std::max(1.0, nginxList.requestsPerSecond),
                changedOne.requestsPerSecond / std::max(1.0, nginxOne.requestsPerSecond));
    std::printf("API with a save every 5 ms / nginx: list %.2f, one document %.2f\n",
                freshList.requestsPerSecond / std::max(1.0, nginxList.requestsPerSecond),
                freshOne.requestsPerSecond / std::max(1.0, nginxOne.requestsPerSecond));

    stack->stop();
    nginx.terminate();
    nginx.waitForFinished(5000);
    // Requests wrk sent before it ended may still be read and answered: the stop waits for them, so the
    // database and the process's statics go only once no connection works any more.
    INHTTPServerPool::shared().stopServer(*document.managedObjectContext());
    server.reset();
    document.close();
    LGLog::flushLog();
    return 0;
}
