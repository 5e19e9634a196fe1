// What one import put into a database, kept small so that an import of any size can be taken back
// without holding its objects: the keys of the objects it inserted, saved a page at a time, and the
// stored values it changed on objects that were there before (number counters), as they were before and
// as the import left them. Taking the import back deletes exactly those objects, newest first, and
// restores those values where nobody changed them since. Used on the context's thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectID.h"

#include <QVariantMap>

#include <functional>
#include <vector>

class EntityDescription;
class ManagedObjectContext;

class INXMLImportRecord
{
public:
    // Objects deleted between two saves when the import is taken back.
    static constexpr int kObjectsPerPage = 2000;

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

    std::vector<Inserted> m_inserted; // ascending keys: the store hands them out in order
    std::vector<Changed> m_changed;
    QString m_storeIdentifier;
};
