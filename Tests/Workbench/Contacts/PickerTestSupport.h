// What the pickers' tests stand on: the contacts fixture with a new database's window open and the
// new-document command registered (and taken out again afterwards).
#pragma once

#include "Workbench/Contacts/ContactsTestSupport.h"

#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Documents/INMakeDocumentAction.h"

class PickerTest : public ContactsTest
{
protected:
    void SetUp() override
    {
        ContactsTest::SetUp();
        INMakeDocumentAction::registerAction();
        workbench = openNew();
        ASSERT_NE(workbench, nullptr);
        context = workbench->managedObjectContext();
    }
    void TearDown() override
    {
        INWorkbenchActionRegistry::shared().unregisterClass(QStringLiteral("INMakeDocumentAction"));
        ContactsTest::TearDown();
    }

    INWorkbench *workbench = nullptr;
    ManagedObjectContext *context = nullptr;
};
