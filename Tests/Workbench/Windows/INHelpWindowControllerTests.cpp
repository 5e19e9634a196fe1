/*
 * Tests the help window controller. Jumping to an anchor scrolls the text browser, and the anchor
 * asked for is applied again after the page reloads. Links leaving the help go to the recording
 * desktop, while links to a help page load in the window and jump to their anchor.
 */
#include "Workbench/Windows/INHelpWindowController.h"

#include "Workbench/WorkbenchTestSupport.h"

#include <QScrollBar>
#include <QTextBrowser>

using namespace WorkbenchTest;

TEST(INHelpWindowController, Anchors_ScrollThePageAndStayForTheNextLoad)
{
    RecordingDesktop desktop;
    INHelpWindowController help(QUrl(INHelpWindowController::kJavaScriptReferencePage), "JavaScript", desktop);
    // The height leaves the page taller than the view, so the scroll bar has range for an anchor
    // jump.
    help.window()->resize(600, 300);
    help.showWindow();
    settle();
    EXPECT_TRUE(help.webView()->toPlainText().contains("db.fetch"));
    EXPECT_EQ(help.webView()->verticalScrollBar()->value(), 0);
    help.jumpToAnchor("MOPayment");
    settle();
    const int scrolled = help.webView()->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);
    // The anchor asked for is applied again when the page loads anew.
    help.webView()->setSource(QUrl(INHelpWindowController::kJavaScriptReferencePage));
    help.webView()->reload();
    settle();
    EXPECT_EQ(help.anchor(), "MOPayment");
    EXPECT_EQ(help.webView()->verticalScrollBar()->value(), scrolled);
    help.window()->hide();
}

TEST(INHelpWindowController, LinksOutsideTheHelp_OpenInTheBrowserAndThePageStays)
{
    RecordingDesktop desktop;
    INHelpWindowController help(QUrl(INHelpWindowController::kUserGuidePage), "Ambrel Help", desktop);
    const QUrl page = help.webView()->source();
    // Emitting the signal stands for a click without needing a laid-out link.
    emit help.webView()->anchorClicked(QUrl("https://example.org/manual"));
    EXPECT_EQ(desktop.opened, QList<QUrl> { QUrl("https://example.org/manual") });
    EXPECT_EQ(help.webView()->source(), page);

    // A link to the other help page stays in the window and jumps to its anchor.
    emit help.webView()->anchorClicked(QUrl("ambrel_javascript_reference.html#MOEntry"));
    EXPECT_EQ(help.webView()->source().fileName(), "ambrel_javascript_reference.html");
    EXPECT_EQ(help.anchor(), "MOEntry");
    // Still one: the link to a help page never reached the desktop.
    EXPECT_EQ(desktop.opened.size(), 1);
}
