// Workbench windows over a large database for the benchmarks of panes: what the application gives its
// windows (its documents, with the database's device and defaults, and backups in a folder of their
// own), and the database opened in a window from a copy of its package made once per process (opening
// writes into a package). Main thread only.
#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Package/StorageFileSystem.h"
#include "Workbench/Application/INApplicationDocuments.h"

#include <QTemporaryDir>

#include <memory>

class INWorkbench;
class LargeDatabase;

class BenchWorkbench
{
public:
    explicit BenchWorkbench(const LargeDatabase &database);
    // Closes the windows as when the application ends: without the automatic backup.
    ~BenchWorkbench();
    BenchWorkbench(const BenchWorkbench &) = delete;
    BenchWorkbench &operator=(const BenchWorkbench &) = delete;

    // The database's window, opened from the copy of its package; a failure is fatal.
    INWorkbench *open();
    // The copy of the database's package that windows open, made on first use.
    static const QString &packageCopy(const LargeDatabase &database);
    // The store file inside that copy, for changing it before the windows open it.
    static QString copiedStorePath(const LargeDatabase &database);

private:
    const LargeDatabase &m_database;
    QTemporaryDir m_folder;
    NotificationCenter m_center;
    StorageFileSystem m_fileSystem;
    INDBBackupManager m_backups;
    INDocumentController m_controller;
    std::unique_ptr<INApplicationDocuments> m_documents;
};
