// Reads a window's store on a thread of its own, one read after the other, each in a private context over
// a read-only SQLite connection to the store's file that no other read uses meanwhile (PersistentStoreCoordinator::
// takeReadCoordinator, given back after the read): a count or a sum that reads 100,000 documents for a second neither waits for the
// window's fetches and saves nor holds them. A save of the window interrupts a statement under way; a read
// that saw the file change (a save committed between two of its statements, or an interrupted statement)
// is read again, so that what a read hands on saw one state of the file, whole.
//
// Made and fed on the main thread; the reads and what follows them run on the reader's thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>

#include <functional>
#include <memory>

class DispatchQueue;
class ManagedObjectContext;
class PersistentStoreCoordinator;

class BackgroundStoreReader
{
public:
    // What a read reads in `context`. It may be called again for one read: each call starts afresh.
    using Read = std::function<void(ManagedObjectContext &context)>;
    // Follows the read on the reader's thread, with the store let go: the error when the store could not
    // be opened for reading (the read did not run), else a null one.
    using Done = std::function<void(const Error &error)>;

    explicit BackgroundStoreReader(const QByteArray &label);
    // Waits for the read under way (it reads a store the window may be closing).
    ~BackgroundStoreReader();
    BackgroundStoreReader(const BackgroundStoreReader &) = delete;
    BackgroundStoreReader &operator=(const BackgroundStoreReader &) = delete;

    // Reads the store of `coordinator` after the reads started before.
    void read(std::shared_ptr<PersistentStoreCoordinator> coordinator, Read read, Done done);
    // Waits for the reads started so far, their Done included.
    void waitForReads();

    // How often one read is read again at most while saves keep changing the file under it; the last
    // reading is handed on as it is.
    static constexpr int kAttempts = 8;

private:
    std::shared_ptr<DispatchQueue> m_queue;
};
