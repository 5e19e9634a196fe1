// Fills the kept figures a store lacks (Model's KeptFiguresRepair: the items' stock left, the documents'
// balances) once the database is open, on a background performer, so that opening waits for none of it.
// The rows still without a figure are listed once on a read connection (one the store keeps; no lock of it
// is held while 100,000 documents are looked through; a listing the window's saves interrupted again and
// again is read on the window's connection at last); each page is then read, computed and saved by a
// context of its own, made just before its page is read (its sums read on a kept read connection, so that
// the window's reads and saves never wait for them), and merged into the window's context; a page begins
// only once a list the window reads on another thread is read (PersistentStoreCoordinator::
// holdBackgroundWrites), 10 s at most. Meanwhile lists and counts compute what is still unknown. A page
// that a save of the window overtook is written as unknown (its context missed that save), never wrong,
// and read again a few times; what is left unknown is computed at the next open.
// Made, started and stopped on the main thread.
#pragma once

#include "Model/Derived/KeptFiguresRepair.h"
#include "Storage/Background/INCoreDataBackgroundPerformer.h"

#include <QObject>

#include <memory>
#include <vector>

class ManagedObjectContext;

class KeptFiguresInBackground : public QObject
{
    Q_OBJECT

public:
    KeptFiguresInBackground(ManagedObjectContext &context, std::vector<KeptFiguresRepair::Repair> repairs,
                            QObject *parent = nullptr);
    // Stops as stop() does.
    ~KeptFiguresInBackground() override;

    void start();
    // Stops after the page under way, whose save is merged; the store may close then. What is left stays
    // unknown until the next open.
    void stop();
    bool isRunning() const { return m_running; }

signals:
    // Every repair went through its rows (some may have been left unknown by saves meanwhile).
    void finished(QPrivateSignal);

private:
    struct State;

    void queuePages(const std::vector<QList<ListedRow>> &rows);
    void blockDone();

    INCoreDataBackgroundPerformer m_performer;
    std::shared_ptr<State> m_state;
    qsizetype m_blocksLeft = 0; // the listing, then the pages
    bool m_running = false;
};
