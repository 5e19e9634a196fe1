// Workbench windows for the benchmarks of panes: what the application gives its windows (its documents,
// with the database's device and defaults, and backups in a folder of the process's own), and a large database
// opened in a window from a copy of its package made once per process (opening writes into a package),
// or any other package. Main thread only.
#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Package/StorageFileSystem.h"
#include "Workbench/Application/INApplicationDocuments.h"


#include <functional>
#include <memory>

class INWorkbench;
class INWorkbenchContentController;
class LargeDatabase;
class UserDefaults;

class BenchWorkbench
{
public:
    explicit BenchWorkbench(const LargeDatabase &database);
    // Windows over other packages: the application's user defaults, and each database's services as
    // `documentServices` makes them but with this application's backup manager and file system.
    BenchWorkbench(UserDefaults &defaults, std::function<INDocumentServices()> documentServices);
    // Closes the windows as when the application ends: without the automatic backup.
    ~BenchWorkbench();
    BenchWorkbench(const BenchWorkbench &) = delete;
    BenchWorkbench &operator=(const BenchWorkbench &) = delete;

    // The large database's window, opened from the copy of its package; a failure is fatal.
    INWorkbench *open();
    // The window of the database at `packagePath`; a failure is fatal.
    INWorkbench *open(const QString &packagePath);
    // Opens the large database's window once and closes it again after the kept figures its copy lacked
    // are computed (in the background, as after a user's first opening), then once more until the full
    // integrity check has found it sound: what the copy has from then on.
    static void openOnce(const LargeDatabase &database);
    // The copy of the database's package that windows open, made on first use.
    static const QString &packageCopy(const LargeDatabase &database);
    // The store file inside that copy, for changing it before the windows open it.
    static QString copiedStorePath(const LargeDatabase &database);
    // Turns the event loop until the window shows the pane of the node it opened on (it comes after the
    // window's first paint), or until another pane took its place; the pane shown.
    static INWorkbenchContentController *waitForPane(INWorkbench *workbench);
    // The open documents and the center they post on, as the application's badge follows them.
    INDocumentController &documentController() { return m_controller; }
    NotificationCenter &center() { return m_center; }

private:
    const LargeDatabase *m_database = nullptr;
    NotificationCenter m_center;
    StorageFileSystem m_fileSystem;
    INDBBackupManager m_backups;
    INDocumentController m_controller;
    std::unique_ptr<INApplicationDocuments> m_documents;
};
