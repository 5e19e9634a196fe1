/*
 * Registers the catalogue, projects, upcoming and entry controllers and the smart-collection
 * action for each test. On teardown it unregisters three pane classes and four action classes by
 * name. endLastSheet ends the newest recorded sheet. keyboardWalkMisses drives the keyboard
 * through each detail page of a pane and returns one line per page whose focusable controls Tab
 * did not reach.
 */
#include "Workbench/Catalog/PanesWindowFixture.h"

#include "ViewsAndControls/Sheets/Sheets.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Catalog/INWorkbenchCatalogController.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Projects/INWorkbenchProjectController.h"
#include "Workbench/SmartCollections/INMakeSmartCollectionAction.h"
#include "Workbench/Upcoming/INWorkbenchUpcomingController.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"
#include "Workbench/View/INWorkbenchViewController.h"

#include <QApplication>
#include <QDialog>
#include <QSet>
#include <QTabBar>
#include <QTableView>
#include <QTest>

namespace WorkbenchWindowTest {

namespace {

// Content-controller class names unregistered on teardown.
const char *const kPaneKeys[] = { INWorkbench::kCatalogControllerKey, INWorkbench::kProjectControllerKey,
                                  INWorkbench::kUpcomingControllerKey };
// Action class names unregistered on teardown.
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
    // Pending events run first, while the documents and registered classes still exist.
    settle();
    m_documents.reset();
    for (const char *key : kPaneKeys)
        INContentControllerRegistry::shared().unregisterClass(QString::fromLatin1(key));
    for (const char *action : kActions)
        INWorkbenchActionRegistry::shared().unregisterClass(QString::fromLatin1(action));
}

void PanesWindowFixture::endLastSheet(int returnCode)
{
    // On failure, ASSERT_ returns from this void function, so an empty sheet list touches no
    // sheet.
    ASSERT_FALSE(m_sheets.sheets.isEmpty());
    QDialog *sheet = m_sheets.sheets.last();
    ASSERT_TRUE(sheet);
    // Any code other than 1 cancels, not only 0.
    if (returnCode == 1)
        Sheets::endSheetWithOKButton(sheet);
    else
        Sheets::endSheetWithCancelButton(sheet);
    settle();
}

QStringList PanesWindowFixture::keyboardWalkMisses(INWorkbench *workbench, INWorkbenchContentController *pane)
{
    const auto focused = [] { return QApplication::focusWidget(); };
    // Gives "objectName(ClassName)", such as "save(QPushButton)", or "nothing" for null.
    const auto nameOf = [](const QWidget *widget) {
        return widget ? QStringLiteral("%1(%2)").arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()))
                      : QStringLiteral("nothing");
    };
    QTabBar *tabs = workbench->workbenchViewController()->segmentedControl();
    if (!tabs || !tabs->isVisible())
        return { QStringLiteral("no tab bar of detail pages") };
    pane->tableView()->setFocus(Qt::OtherFocusReason);
    settle();
    QTest::keyClick(pane->tableView(), Qt::Key_F6);
    settle();
    // If F6 does not land exactly on the tab bar, the single miss names where the focus went, and
    // no page is walked.
    if (focused() != tabs)
        return { QStringLiteral("F6 from the list: ") + nameOf(focused()) };

    QStringList misses;
    for (INViewController *page : pane->detailViewControllers()) {
        int index = -1;
        // Pages are matched to tabs by title. With duplicate titles the last tab wins, and with no
        // match the index stays -1.
        for (int tab = 0; tab < tabs->count(); ++tab) {
            if (tabs->tabText(tab) == page->title())
                index = tab;
        }
        tabs->setFocus(Qt::TabFocusReason);
        // The tab count bounds the presses, so a bar that ignores the arrows cannot loop forever.
        // For example, going from current 0 to index 2 takes two Right presses.
        for (int step = 0; index >= 0 && step < tabs->count() && tabs->currentIndex() != index; ++step) {
            QTest::keyClick(tabs, tabs->currentIndex() < index ? Qt::Key_Right : Qt::Key_Left);
            settle();
        }
        if (index < 0 || tabs->currentIndex() != index) {
            misses.append(page->title() + QStringLiteral(": not chosen by the arrow keys"));
            continue;
        }
        QWidget *view = page->view();
        QSet<QWidget *> expected;
        // A widget is expected only if it is visible, enabled, takes Tab focus and has no focus
        // proxy.
        for (QWidget *child : view->findChildren<QWidget *>()) {
            // A tab widget hands its focus to its tab bar.
            if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::TabFocus) && !child->focusProxy())
                expected.insert(child);
        }
        // The first Tab from the tab bar should enter the page.
        QTest::keyClick(tabs, Qt::Key_Tab);
        settle();
        QStringList walked;
        // The walk stops when focus is null, leaves the page, or after 60 steps, which bounds a
        // Tab cycle inside the page. Each widget reached is struck from the expected set.
        for (int step = 0; step < 60 && focused() && view->isAncestorOf(focused()); ++step) {
            expected.remove(focused());
            walked.append(nameOf(focused()));
            QTest::keyClick(focused(), Qt::Key_Tab);
            settle();
        }
        QStringList missed;
        // Whatever remains was never reached. Its names follow the set's iteration order, not the
        // tab order.
        for (const QWidget *widget : std::as_const(expected))
            missed.append(nameOf(widget));
        if (!missed.isEmpty())
            misses.append(page->title() + QStringLiteral(": not reached ") + missed.join(u' ') + QStringLiteral("; walked ")
                          + walked.join(u' '));
    }
    return misses;
}

} // namespace WorkbenchWindowTest
