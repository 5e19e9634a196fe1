// The syncs of one open database, as its document drives them: the package's sync folders with this
// device registered, the store's context as the source of local changes, and sync requests (now, or
// after a delay that a later request replaces). The interface through which the storage layer reaches
// the sync engine (Source/Sync), which links above it and implements it; the application hands the
// document a factory of engines (INDocumentServices). This base does nothing: a document without an
// engine keeps its store to itself. Owned by the document; main thread only.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>

class ManagedObjectContext;
class SPSyncManager;

// Told about syncs and about other devices writing to the sync folders. Held weakly by the manager.
class SPSyncManagerDelegate
{
public:
    virtual ~SPSyncManagerDelegate() = default;
    virtual void syncManagerWillStartSync(SPSyncManager &manager) = 0;
    virtual void syncManagerDidFinishSync(SPSyncManager &manager) = 0;
    virtual void syncManagerDidFailSync(SPSyncManager &manager, const Error &error) = 0;
    // A sync finished but left something the user must look at (documents of one counter that now share
    // a number); `notice` says what, in the "Sync" domain.
    virtual void syncManagerDidFinishSyncWithNotice(SPSyncManager &manager, const Error &notice) = 0;
    // Another device wrote to the package's sync folders.
    virtual void fileBasedSyncAdapterDidBecomeDirty() = 0;
};

class SPSyncManager
{
public:
    // A failure that repeats at every sync until its cause is gone (the sync folder unmounted, the disk
    // full, a file that cannot be read, a short id taken twice): errors of the "Sync" domain with a code
    // from 2 on. Every change is kept meanwhile; the user is shown it, not alerted at each sync.
    static bool isStall(const Error &error) { return error.domain() == QLatin1String("Sync") && error.code() >= 2; }

    SPSyncManager() = default;
    virtual ~SPSyncManager() = default;
    SPSyncManager(const SPSyncManager &) = delete;
    SPSyncManager &operator=(const SPSyncManager &) = delete;

    void setDelegate(SPSyncManagerDelegate *delegate) { m_delegate = delegate; }
    SPSyncManagerDelegate *delegate() const { return m_delegate; }

    // The sync folders of the package at `packagePath`, with this device registered under its id and the
    // database version. A failure to register is the manager's to report; the open goes on.
    virtual void setSyncDataSource(const QString &packagePath, const QString &deviceID, double databaseVersion);
    // This device's store was just copied from `copiedDeviceID`'s: pushes an iteration of this device,
    // without changes, that depends on every iteration the copied store already contains.
    virtual void pushIterationDependingOnDevice(const QString &copiedDeviceID);
    // The context whose saves are the local changes and into which incoming changes are applied; null
    // detaches it.
    virtual void setDatabaseDataSource(ManagedObjectContext *context);

    // True from the start of a sync until its changes are applied and pushed.
    virtual bool isSyncing() const;
    // Cancels a pending request and syncs at once.
    virtual void sync();
    // Cancels a pending request and syncs after `seconds` (0: at the next turn of the event loop).
    virtual void syncAfterDelay(int seconds);

private:
    SPSyncManagerDelegate *m_delegate = nullptr;
};
