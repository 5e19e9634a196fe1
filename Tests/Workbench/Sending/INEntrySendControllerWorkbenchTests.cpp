/*
 * Checks that a send controller attached to a workbench takes its window from that workbench, runs
 * its print follow-up as a workbench action that the action's delegate is asked about and told of,
 * and shows the follow-up's failure on the workbench window. A small recording delegate captures
 * both delegate calls so the test can compare them with the controller's print action.
 */
#include "Workbench/Sending/INEntrySendController.h"

#include "Model/Entities/MOEntry.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include <QMainWindow>

using namespace WorkbenchWindowTest;

namespace {

// Hears the runs of the actions that name it as their delegate.
class RecordingActionDelegate : public QObject, public INWorkbenchActionDelegate
{
public:
    // Returns the action it was given, so the workbench goes on to perform that same action.
    INWorkbenchActionPtr workbenchWillPerformAction(INWorkbench &, const INWorkbenchActionPtr &action) override
    {
        asked.append(action);
        return action;
    }
    void workbenchDidPerformAction(INWorkbench &, const INWorkbenchActionPtr &action) override { told.append(action); }

    QList<INWorkbenchActionPtr> asked;
    QList<INWorkbenchActionPtr> told;
};

class INEntrySendControllerWorkbenchTest : public WorkbenchWindowFixture
{ };

} // namespace

TEST_F(INEntrySendControllerWorkbenchTest, FollowUpOfASentDocument_RunsAsTheWorkbenchsAction_OnItsWindow)
{
    INWorkbench *workbench = openNew();
    ASSERT_TRUE(workbench);
    // A sent document of a new database, which has no layout: the print shows why it cannot print.
    MOEntry *sent = makeEntry(workbench, QStringLiteral("2024-001"), QDateTime(QDate(2024, 5, 2), QTime(9, 0)),
                              QDateTime(QDate(2024, 5, 2), QTime(9, 0)));
    SendingServices services;
    services.interface = &m_interface;
    services.defaults = &m_defaults;
    INEntrySendController controller(services);
    controller.setWorkbench(workbench);
    EXPECT_EQ(controller.window(), workbench->window());
    RecordingActionDelegate delegate;
    controller.printAction().setDelegate(&delegate);
    bool ended = false;
    // Starts true, so the later check proves the follow-up signal arrived and reported failure.
    bool printed = true;
    QObject::connect(&controller, &INEntrySendController::followUpDidEnd, [&](const QString &key, bool done) {
        ended = key == INEntrySendController::kPrintEntryKey;
        printed = done;
    });

    // The document has no layout, so printing must fail with an alert while still passing once
    // through both delegate calls and ending the follow-up.
    controller.printEntry(sent);
    ASSERT_EQ(delegate.asked.size(), 1);
    EXPECT_EQ(delegate.asked.first().get(), &controller.printAction());
    EXPECT_EQ(delegate.told.size(), 1);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(printed);
    ASSERT_EQ(m_alerts.alerts.size(), 1);
    EXPECT_EQ(m_alerts.alerts.first().messageText, QStringLiteral("The PDF could not be made."));
    EXPECT_EQ(m_alerts.windows.first(), workbench->window());
}
