#include "Sync/Decisions/SPSyncDecisionsController.h"

#include "Sync/SyncTestSupport.h"

#include "Model/AmbrelModel.h"
#include "Model/Base/SPManagedObject.h"
#include "Platform/Undo/UndoManager.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// An edit that loses under the rules is kept in the database's "sync decisions" list, with the value
// kept and the value dropped; restoring puts the dropped value back as an edit the user can undo, syncs
// like any edit, and is not offered twice.
TEST(SPSyncDecisionsController, ALostEdit_IsListed_AndItsValueCanBeRestoredAndUndone)
{
    ASSERT_TRUE(AmbrelModel::currentModel());
    QTemporaryDir dir;
    const QString package = dir.filePath("Shop.ambreldb3");
    SyncDevice a(package, "DEVICE-A");
    SyncDevice b(package, "DEVICE-B");
    ASSERT_TRUE(a.open());
    ASSERT_TRUE(b.open());
    const QString id = SPManagedObject::uniqueIDOfObject(a.insert("Client", { { "company", "Acme" } }));
    a.save();
    ASSERT_TRUE(a.sync());
    ASSERT_TRUE(b.sync());

    // Both change the company before either syncs: B pushes first, and A's unpushed value gives way.
    b.set(id, "company", "Acme by B");
    b.save();
    ASSERT_TRUE(b.sync());
    a.set(id, "company", "Acme by A");
    a.save();
    ASSERT_TRUE(a.sync());
    ASSERT_EQ(a.object(id)->valueForKey("company").toString(), "Acme by B");

    SPSyncDecisionsController list(a.context());
    ASSERT_GE(list.rowCount(), 1);
    int row = -1;
    for (int each = 0; each < list.rowCount(); ++each) {
        if (list.entry(each).decision.objectID == id && list.entry(each).decision.key == "company")
            row = each;
    }
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.data(list.index(row, SPSyncDecisionsController::Kept)).toString(), "Acme by B");
    EXPECT_EQ(list.data(list.index(row, SPSyncDecisionsController::Dropped)).toString(), "Acme by A");
    EXPECT_EQ(list.data(list.index(row, SPSyncDecisionsController::Object)).toString(), "Client “Acme by B”");

    a.context().undoManager()->removeAllActions();
    ASSERT_TRUE(list.canRestore(row));
    Error error;
    ASSERT_TRUE(list.restore(row, &error)) << error.toString().toStdString();
    EXPECT_EQ(a.object(id)->valueForKey("company").toString(), "Acme by A");
    EXPECT_FALSE(list.canRestore(row));
    ASSERT_NE(a.context().undoManager(), nullptr);
    a.context().undoManager()->undo();
    EXPECT_EQ(a.object(id)->valueForKey("company").toString(), "Acme by B");
    a.context().undoManager()->redo();
    a.save();
    ASSERT_TRUE(a.sync());
    ASSERT_TRUE(b.sync());
    EXPECT_EQ(b.object(id)->valueForKey("company").toString(), "Acme by A");

    // Read again from the store, the row stays restored.
    list.reload();
    EXPECT_FALSE(list.canRestore(row));
}
