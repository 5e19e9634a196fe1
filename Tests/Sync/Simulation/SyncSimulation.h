// A simulation of several devices sharing one database through a file-synchronising service: each
// device has its own package folder; a courier carries the files each device writes to the others late,
// out of order, half-written at first and with conflict copies. Devices insert, edit and delete clients,
// documents and line items at random and are killed between a save and a sync. After quiescence every
// store must hold the same content, and every acknowledged edit must be there unless a logged rule
// (deletion wins, one winner per property) decided against it. Deterministic for a seed.
#pragma once

#include <QString>
#include <QStringList>

struct SyncSimulationOptions
{
    quint32 seed = 1;
    int devices = 3; // 3 to 5
    int steps = 120;
    qint64 partBytes = 0; // above 0: devices push their saves in parts of about this many bytes
    qint64 incomingObjects = 0; // above 0: one sync takes in about this many objects of other devices
    // Faults beside the courier's: deletions undone, a store copied while it holds saves its device has
    // not pushed, two devices joining at the same moment, a device
    // stopped right after a change file is in place (its store records nothing more), the package
    // folder gone for a while (an unmounted share), writes of sync files failing, the disk full for a sync
    // (each package on a small file system of its own, where the system lets one be mounted) and files
    // delivered damaged before their real content.
    bool faults = false;
};

struct SyncSimulationResult
{
    QStringList failures; // empty: the run converged and lost nothing
    int syncs = 0;
    int decisions = 0;
    int deliveries = 0;
    int fullDiskSyncs = 0; // syncs run with the device's disk full
};

SyncSimulationResult runSyncSimulation(const SyncSimulationOptions &options);
