/*
 * Builds each settings test a workbench over a new database with the settings pane current, and
 * takes the pane out of the registry afterwards. SetUp registers the settings controller, opens
 * the workbench, selects the pane by its key and keeps the cast result in m_pane. showSetting
 * selects a page by identifier, settles and loads its view.
 */
#include "Workbench/Settings/SettingsTestFixture.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QDir>
#include <QMainWindow>
#include <QTest>

namespace SettingsTest {

void SettingsFixture::SetUp()
{
    // Registered before the key is selected, so the key names a class in the registry.
    INWorkbenchSettingsController::registerController();
    m_workbench = openNew();
    ASSERT_NE(m_workbench, nullptr);
    m_workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kSettingsControllerKey));
    settle();
    m_pane = dynamic_cast<INWorkbenchSettingsController *>(m_workbench->currentContentController());
    ASSERT_NE(m_pane, nullptr);
}

void SettingsFixture::TearDown()
{
    INContentControllerRegistry::shared().unregisterClass(QString::fromLatin1(INWorkbench::kSettingsControllerKey));
}

INWorkbenchDetailViewController *SettingsFixture::showSetting(const char *identifier)
{
    EXPECT_TRUE(m_pane->selectSettingWithIdentifier(QString::fromLatin1(identifier))) << identifier;
    settle();
    INWorkbenchDetailViewController *page = m_pane->controllerForSettingWithIdentifier(QString::fromLatin1(identifier));
    // Calling view() loads the page's view before the test touches it.
    if (page)
        page->view();
    return page;
}

ManagedObjectContext &SettingsFixture::context() const
{
    return *m_workbench->managedObjectContext();
}

void SettingsFixture::screenshot(const char *name, QSize size)
{
    const QString folder = WorkbenchTest::screenshotFolder();
    // With no screenshot folder set, the window is neither shown nor grabbed.
    if (folder.isEmpty())
        return;
    QMainWindow *window = m_workbench->window();
    window->resize(size);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    settle();
    QTest::qWait(100);
    EXPECT_TRUE(window->grab().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
}

} // namespace SettingsTest
