// What the tests of the catalogue, projects and upcoming panes stand on: the window fixture with those
// panes, the documents pane and their add commands registered for the test alone (so that tests that
// expect them missing hold whatever ran before), and a recording sheet runner to end sheets with.
#pragma once

#include "Workbench/Workbench/WorkbenchWindowFixture.h"

class INWorkbenchContentController;

namespace WorkbenchWindowTest {

class PanesWindowFixture : public WorkbenchWindowFixture
{
protected:
    PanesWindowFixture();
    ~PanesWindowFixture() override;

    // The pane of the key made current in the workbench.
    template<class T> T *showPane(INWorkbench *workbench, const char *key)
    {
        workbench->selectContentControllerWithKey(QString::fromLatin1(key));
        settle();
        return dynamic_cast<T *>(workbench->currentContentController());
    }
    // Ends the last sheet begun with OK (1) or Cancel (0).
    void endLastSheet(int returnCode);
    // By keys alone in the shown window, with the pane's list focused: F6 goes to the detail pages' tab
    // bar, the arrow keys choose each page, and Tab from there walks the page until the focus leaves it.
    // What went wrong: a line per page with the controls Tab did not reach (and the walk), or F6 missing
    // the tab bar; empty when every control of every page was reached.
    static QStringList keyboardWalkMisses(INWorkbench *workbench, INWorkbenchContentController *pane);
};

} // namespace WorkbenchWindowTest
