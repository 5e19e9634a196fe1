#include "Workbench/Catalog/PanesWindowFixture.h"

#include "ViewsAndControls/Sheets/Sheets.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Catalog/INWorkbenchCatalogController.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Projects/INWorkbenchProjectController.h"
#include "Workbench/SmartCollections/INMakeSmartCollectionAction.h"
#include "Workbench/Upcoming/INWorkbenchUpcomingController.h"

#include <QDialog>

namespace WorkbenchWindowTest {

namespace {

const char *const kPaneKeys[] = { INWorkbench::kCatalogControllerKey, INWorkbench::kProjectControllerKey,
                                  INWorkbench::kUpcomingControllerKey };
const char *const kActions[] = { "INMakeItemAction", "INMakeCategoryAction", "INMakeProjectAction",
                                 "INMakeSmartCollectionAction" };

} // namespace

PanesWindowFixture::PanesWindowFixture()
{
    INWorkbenchEntryController::registerController();
    INWorkbenchCatalogController::registerController();
    INWorkbenchProjectController::registerController();
    INWorkbenchUpcomingController::registerController();
    INMakeSmartCollectionAction::registerAction();
}

PanesWindowFixture::~PanesWindowFixture()
{
    settle();
    m_documents.reset();
    for (const char *key : kPaneKeys)
        INContentControllerRegistry::shared().unregisterClass(QString::fromLatin1(key));
    for (const char *action : kActions)
        INWorkbenchActionRegistry::shared().unregisterClass(QString::fromLatin1(action));
}

void PanesWindowFixture::endLastSheet(int returnCode)
{
    ASSERT_FALSE(m_sheets.sheets.isEmpty());
    QDialog *sheet = m_sheets.sheets.last();
    ASSERT_TRUE(sheet);
    if (returnCode == 1)
        Sheets::endSheetWithOKButton(sheet);
    else
        Sheets::endSheetWithCancelButton(sheet);
    settle();
}

} // namespace WorkbenchWindowTest
