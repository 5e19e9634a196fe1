// What the pickers' tests stand on: the contacts fixture with a new database's window open and the
// new-document command registered (and taken out again afterwards), and that window shown for the
// pickers' popovers.
#pragma once

#include "Workbench/Contacts/ContactsTestSupport.h"

#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Documents/INMakeDocumentAction.h"

#include <QMainWindow>
#include <QSize>
#include <QTest>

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

    // The database's window, shown (at `size` when given); null when it never shows.
    QMainWindow *shownWindow(const QSize &size = {})
    {
        QMainWindow *window = workbench->window();
        if (size.isValid())
            window->resize(size);
        window->show();
        return QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

    INWorkbench *workbench = nullptr;
    ManagedObjectContext *context = nullptr;
};
