// Backing up a database of a business after ten years (LargeDatabase: 100,000 documents of 10 lines) as
// closing its window does: the backup manager archives the open store (a consistent copy through its
// coordinator, gzip-compressed with the layouts) under its progress sheet. Beside it:
// - the same archive written on the calling thread (the windowless backup), which holds the main thread
//   for the whole backup, as every backup did before the copy moved off the main thread;
// - the bare pair: sqlite3's backup API copying the same file, and libarchive writing that copy into the
//   same format (pax, gzip).
// Each reports the longest hold of the main thread (MainThreadProbe: no turn of its event loop) and the
// number of holds over 100 ms; goal: none.
// AMBREL_LARGE_DATABASE_DOCUMENTS=<n> runs on a database of n documents instead (made once per size).
#include "BenchStore.h"
#include "LargeDatabase.h"
#include "MainThreadProbe.h"

#include "Model/AmbrelModel.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Storage/Package/StorageFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

const LargeDatabase &database()
{
    return LargeDatabase::forBenchmarks();
}

// The package open as a document holds it: the store's coordinator, and the location whose copies of the
// store go through it. The backups go to a folder of their own.
struct OpenPackage
{
    QTemporaryDir folder;
    std::shared_ptr<PersistentStoreCoordinator> coordinator
        = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    INDBLocationCoordinator location { database().packagePath(), LargeDatabase::kDeviceID, StorageFileSystem::standard() };
    UserDefaults defaults { std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")),
                                                        QSettings::IniFormat) };
    INDBBackupManager manager { defaults, StorageFileSystem::standard() };

    OpenPackage()
    {
        ensureBenchApplication();
        Error error;
        if (!coordinator->addPersistentStore(database().storePath(), &error))
            qFatal("%s", qPrintable(error.toString()));
        location.setStoreCopier([this](const QString &target, Error *copyError) {
            return coordinator->copyStore(target, copyError);
        });
        QDir().mkpath(folder.filePath(QStringLiteral("Backups")));
        manager.setDefaultBackupPath(folder.filePath(QStringLiteral("Backups")));
    }
};

void report(benchmark::State &state, const MainThreadProbe &probe, const QString &archivePath)
{
    state.counters["longest_hold_ms"] = probe.longestHoldMs();
    state.counters["holds_over_100ms"] = probe.holdsOver100Ms();
    state.counters["archive_MiB"] = double(QFileInfo(archivePath).size()) / (1024.0 * 1024.0);
    state.counters["store_MiB"] = double(QFileInfo(database().storePath()).size()) / (1024.0 * 1024.0);
}

// The backup made when the window closes (under the progress sheet), or the same archive written on the
// calling thread (`onCallingThread`).
void backup(benchmark::State &state, bool onCallingThread)
{
    OpenPackage package;
    for (auto _ : state) {
        MainThreadProbe probe;
        QString archivePath = package.folder.filePath(QStringLiteral("Backup.ambrel3backup"));
        Error error;
        const bool made = onCallingThread
            ? package.manager.backupLocationToPath(package.location, archivePath, false, &error)
            : package.manager.backupLocationWithPrefix(package.location, INDBBackupManager::kPrefixAutobackup, false,
                                                       &archivePath, &error);
        probe.stop();
        if (!made) {
            state.SkipWithError(qPrintable(error.toString()));
            break;
        }
        state.PauseTiming();
        report(state, probe, archivePath);
        QFile::remove(archivePath);
        state.ResumeTiming();
    }
}

void BM_Backup_AsTheWindowCloses(benchmark::State &state)
{
    backup(state, false);
}
BENCHMARK(BM_Backup_AsTheWindowCloses)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Backup_OnTheCallingThread(benchmark::State &state)
{
    backup(state, true);
}
BENCHMARK(BM_Backup_OnTheCallingThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void check(bool ok, const char *what)
{
    if (!ok)
        qFatal("bare backup: %s failed", what);
}

// Bare sqlite3 and libarchive: the store copied by the backup API, that copy archived (pax, gzip).
void BM_Bare_SqliteBackupAndLibarchive(benchmark::State &state)
{
    ensureBenchApplication();
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("Ambrel.db"));
    const QString archivePath = folder.filePath(QStringLiteral("Bare.tar.gz"));
    sqlite3 *source = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(database().storePath()).constData(), &source, SQLITE_OPEN_READONLY, nullptr)
              == SQLITE_OK,
          "open");
    for (auto _ : state) {
        MainThreadProbe probe;
        sqlite3 *target = nullptr;
        check(sqlite3_open(QFile::encodeName(copy).constData(), &target) == SQLITE_OK, "open the copy");
        sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
        check(backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE, "backup");
        sqlite3_backup_finish(backup);
        sqlite3_close(target);

        struct archive *writer = archive_write_new();
        check(archive_write_add_filter_gzip(writer) == ARCHIVE_OK && archive_write_set_format_pax_restricted(writer) == ARCHIVE_OK
                  && archive_write_open_filename(writer, QFile::encodeName(archivePath).constData()) == ARCHIVE_OK,
              "archive");
        QFile file(copy);
        check(file.open(QIODevice::ReadOnly), "read the copy");
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, "Ambrel.db");
        archive_entry_set_size(entry, file.size());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        check(archive_write_header(writer, entry) == ARCHIVE_OK, "header");
        QByteArray block(1 << 16, Qt::Uninitialized);
        for (qint64 read; (read = file.read(block.data(), block.size())) > 0;)
            check(archive_write_data(writer, block.constData(), size_t(read)) == read, "write");
        archive_entry_free(entry);
        check(archive_write_close(writer) == ARCHIVE_OK, "close");
        archive_write_free(writer);
        probe.stop();
        state.PauseTiming();
        report(state, probe, archivePath);
        QFile::remove(copy);
        QFile::remove(archivePath);
        state.ResumeTiming();
    }
    sqlite3_close(source);
}
BENCHMARK(BM_Bare_SqliteBackupAndLibarchive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
