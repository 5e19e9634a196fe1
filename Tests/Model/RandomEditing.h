// What the random-edit tests of kept figures share: another context of the same store whose saves reach the
// working context only when merged (at once or some steps later), and an undo or redo step.
#pragma once

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Undo/UndoManager.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

// A second context whose saves wait until `mergeOne` hands the oldest to the working context.
class LateMergedContext
{
public:
    LateMergedContext(const std::shared_ptr<PersistentStoreCoordinator> &coordinator, ManagedObjectContext &working)
        : m_working(working)
    {
        other.setPersistentStoreCoordinator(coordinator);
        QObject::connect(&other, &ManagedObjectContext::didSave, &other,
                         [this](const ContextSaveInfo &info) { m_unmerged.push_back(info); });
    }

    void mergeOne()
    {
        if (m_unmerged.empty())
            return;
        Error error;
        EXPECT_TRUE(m_working.mergeChangesFromContextDidSave(m_unmerged.front(), &error)) << error.toString().toStdString();
        m_unmerged.pop_front();
    }

    void mergeAll()
    {
        while (!m_unmerged.empty())
            mergeOne();
    }

    bool allMerged() const { return m_unmerged.empty(); }

    ManagedObjectContext other;

private:
    ManagedObjectContext &m_working;
    std::deque<ContextSaveInfo> m_unmerged;
};

// Inside an open undo group: closes it, undoes the last group (two times in three) or redoes one, and opens
// a new group.
inline void undoOrRedo(UndoManager &undo, QRandomGenerator &random)
{
    undo.endUndoGrouping();
    if (random.bounded(3) && undo.canUndo())
        undo.undo();
    else if (undo.canRedo())
        undo.redo();
    undo.beginUndoGrouping();
}
