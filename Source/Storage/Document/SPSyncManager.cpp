#include "Storage/Document/SPSyncManager.h"

// Without a sync engine there is nothing to exchange: every request is answered by doing nothing.

void SPSyncManager::setSyncDataSource(const QString &, const QString &, double) { }

void SPSyncManager::pushIterationDependingOnDevice(const QString &) { }

void SPSyncManager::setDatabaseDataSource(ManagedObjectContext *) { }

bool SPSyncManager::isSyncing() const
{
    return false;
}

void SPSyncManager::sync() { }

void SPSyncManager::syncAfterDelay(int) { }
