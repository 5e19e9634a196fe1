// What the settings tests stand on: a new database opened in its window with the settings pane made,
// and the page of an identifier with its view loaded.
#pragma once

#include "Workbench/Settings/INWorkbenchSettingsController.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"
#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include <QSize>

class ManagedObjectContext;

namespace SettingsTest {

using WorkbenchTest::settle;

class SettingsFixture : public WorkbenchWindowTest::WorkbenchWindowFixture
{
protected:
    void SetUp() override;
    // The settings pane leaves the registry, as the other tests expect it.
    void TearDown() override;

    // The page of the identifier, shown in the settings pane.
    template<class Page> Page *showPage(const char *identifier)
    {
        INWorkbenchDetailViewController *page = showSetting(identifier);
        return dynamic_cast<Page *>(page);
    }
    INWorkbenchDetailViewController *showSetting(const char *identifier);
    ManagedObjectContext &context() const;
    // Shows the window at this size and writes a screenshot of it when AMBREL_SCREENSHOT_DIR is set.
    void screenshot(const char *name, QSize size = QSize(1180, 760));

    INWorkbench *m_workbench = nullptr;
    INWorkbenchSettingsController *m_pane = nullptr;
};

} // namespace SettingsTest
