// Where the saves of every context on one store hand what they recorded for sync: the sync layer's
// record of the changes not yet pushed, attached to the store's main context. Each save records into a
// change set of its own and gives it to the sink inside the save's transaction, so a save made by
// background work is stored with its own save (it survives a crash) and the records join in the order
// the store took the saves (a later save's value wins, whichever context made it).
#pragma once

#include "Model/Sync/SPChangeSet.h"

#include "Platform/ObjectStore/SaveRecords.h"

class SPSaveRecordSink
{
public:
    virtual ~SPSaveRecordSink() = default;

    // What is written with a save that recorded `recorded` (store metadata, a save record). Called inside
    // the store's lock, on the saving context's thread: implementations are thread-safe.
    virtual SaveAdditions additionsForSave(const SPChangeSet &recorded) = 0;
    // Whether that save committed, and the id of the save record it appended (0 for none); still inside
    // the store's lock.
    virtual void saveDidEnd(const SPChangeSet &recorded, bool committed, qint64 recordID) = 0;
};
