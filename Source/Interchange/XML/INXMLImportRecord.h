// What one import put into a database, kept small so that an import of any size can be taken back
// without holding its objects: the keys of the objects it inserted, saved a page at a time, and the
// stored values it changed on objects that were there before (number counters), as they were before and
// as the import left them. Taking the import back deletes exactly those objects, newest first, and
// restores those values where nobody changed them since.
//
// Across a crash: while the import runs, the store's metadata holds a marker (kUnfinishedImportKey),
// written when the import begins and again in each page's own transaction: the range of keys the import's objects have (the store hands out
// keys from one sequence, and nothing else saves while the import runs) and the values it changes, before
// and after. The import removes it when it ends, saved whole or taken back; a marker found when the
// database opens is an import that never ended, and takeBackUnfinished takes it back then.
//
// | marker key | value                                                                        |
// |------------|------------------------------------------------------------------------------|
// | firstKey   | the first key the import's objects may have                                  |
// | endKey     | above the last key the saved pages, and the page being saved, may have       |
// | changed    | list of { object: URI, before, after, saved }, each {key: value}: the values   |
// |            | before the import, after the page being saved, and in the store until it is   |
// |            | saved; a value as { v: value }, { uri: URI } for a related object, {} for none |
//
// Used on the context's thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectID.h"

#include <QVariantMap>

#include <deque>
#include <functional>
#include <vector>

class EntityDescription;
class ManagedObjectContext;

class INXMLImportRecord
{
public:
    // Objects deleted between two saves when the import is taken back.
    static constexpr int kObjectsPerPage = 2000;
    // "INXMLImportUnfinished", in the store's metadata while an import runs.
    static const QString kUnfinishedImportKey;

    // Keeps the marker of an import under way in the store from now on (each page saved writes it too);
    // false and *error when the store cannot be read or written.
    bool beginMarking(ManagedObjectContext &context, Error *error);
    // Marks the store again before an import that ended is taken back (an undo), as while it ran, so that
    // a take-back that cannot finish is finished by the next open: the recorded keys alone (objects saved
    // since have later ones), and the values the import left. False and *error when it cannot be written.
    bool beginMarkingTakeBack(ManagedObjectContext &context, Error *error);
    // Removes the marker once the import ended, saved whole or taken back.
    bool endMarking(ManagedObjectContext &context, Error *error);
    // Takes back the import the store's marker names, one that never ended, and removes the marker; true
    // without anything done when there is none. *tookBack says whether there was one. False and *error
    // when it could not be taken back whole (the marker stays for the next open).
    static bool takeBackUnfinished(ManagedObjectContext &context, bool *tookBack, Error *error,
                                   const std::function<void()> &afterPage = {});

    // Saves the context's pending changes as one page of the import and records them. False and *error
    // when the save fails; the page's changes are then still pending (discardPendingChanges drops them).
    bool savePage(ManagedObjectContext &context, Error *error);
    // Drops the changes of the page not saved yet: its new objects leave, changed values of objects that
    // were there before return to their saved ones. Leaves the undo stack alone (the import may run
    // inside an undo manager's redo).
    static void discardPendingChanges(ManagedObjectContext &context);
    // Notes the values the import left on the objects that were there before; once the last page is saved.
    void noteFinalValues(ManagedObjectContext &context);

    // Deletes the recorded objects, newest first, saving and letting go of the objects after each page
    // (`afterPage` runs then, for redraws), and gives the objects that were there before their earlier
    // values back where they still hold what the import left. Pending changes of the import must have
    // been saved or discarded. False and *error when a save fails: what was not deleted stays recorded.
    bool takeBack(ManagedObjectContext &context, Error *error, const std::function<void()> &afterPage = {});

    bool isEmpty() const { return m_inserted.empty() && m_changed.empty(); }
    qsizetype insertedCount() const { return qsizetype(m_inserted.size()); }

private:
    struct Inserted
    {
        qint64 key;
        const EntityDescription *entity;
    };
    struct Changed
    {
        ManagedObjectID objectID;
        QVariantMap before; // attributes and to-one relationships (as IDs)
        QVariantMap after;
    };

    bool isRecorded(const ManagedObjectID &objectID) const;
    Changed *changedRecord(const ManagedObjectID &objectID);
    void noteChanges(ManagedObjectContext &context);
    // The marker as the page about to be saved leaves the store, as the store's metadata keeps it; empty
    // and *error when the store cannot be read.
    QVariantMap marker(ManagedObjectContext &context, Error *error) const;

    // Ascending keys: the store hands them out in order. In blocks: a million keys grown by doubling were
    // copied whole at each step, holding the main thread up to seconds late in a large import.
    std::deque<Inserted> m_inserted;
    std::vector<Changed> m_changed;
    QString m_storeIdentifier;
    qint64 m_firstKey = 0; // while marking: the key the import's objects begin at
};
