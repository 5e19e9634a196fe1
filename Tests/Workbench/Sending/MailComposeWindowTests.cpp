/*
 * Tests the mail compose window and the sheet interface that opens it, driving an
 * INMailComposeController whose send handler only counts calls. Before each window is built the
 * fixture fills the controller with a complete message, because the window reads the controller's
 * fields when it is constructed. The tests then type into the window's named child widgets, send
 * or reject, and feed sendDidFail or sendDidSucceed back into the controller. Alerts go to a
 * recording presenter, so both their texts and the window they were shown on can be checked.
 */
#include "Workbench/Sending/MailComposeWindow.h"

#include "Mail/INMailComposeController.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Sending/INMailSheetUserInterface.h"

#include "ViewsAndControls/Support/RecordingServices.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MailComposeWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fill();
        // Counting calls shows whether a send was attempted without anything leaving the machine.
        controller.setSendHandler([this](INMailComposeController &) { ++sends; });
    }
    // The fields of a message ready to send.
    void fill()
    {
        controller.setTo(QStringLiteral("jonas@fernwood.example"));
        controller.setSubject(QStringLiteral("Invoice 0001"));
        controller.setBody(QStringLiteral("Please find attached."));
        controller.setFilePath(QStringLiteral("/tmp/private/0001.pdf"));
        controller.setFrom(QStringLiteral("Harbour Lane <office@harbour.example>"));
    }
    // Widgets are found by object name, so renaming a child in the window breaks these lookups.
    template<class T> T *field(MailComposeWindow &window, const char *name)
    {
        return window.findChild<T *>(QString::fromLatin1(name));
    }

    QWidget parent;
    INMailComposeController controller;
    RecordingAlertPresenter alerts;
    int sends = 0;
};

} // namespace

TEST_F(MailComposeWindowTest, ShowsTheControllersFields_AndSendsWhatWasTyped)
{
    MailComposeWindow window(controller, alerts, &parent);
    EXPECT_EQ(field<QLineEdit>(window, "toField")->text(), QStringLiteral("jonas@fernwood.example"));
    EXPECT_EQ(field<QLineEdit>(window, "subjectField")->text(), QStringLiteral("Invoice 0001"));
    EXPECT_EQ(field<QPlainTextEdit>(window, "bodyField")->toPlainText(), QStringLiteral("Please find attached."));
    // Only the file name of the attached path is shown.
    EXPECT_EQ(field<QLabel>(window, "fileNameLabel")->text(), QStringLiteral("0001.pdf"));
    EXPECT_EQ(field<QLabel>(window, "fromLabel")->text(), QStringLiteral("Harbour Lane <office@harbour.example>"));

    QTest::keyClicks(field<QLineEdit>(window, "ccField"), QStringLiteral("books@fernwood.example"));
    // Clicking send copies the typed cc into the controller, calls the handler once and moves the
    // state to Sending.
    window.sendButton()->click();
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(controller.cc(), QStringLiteral("books@fernwood.example"));
    EXPECT_EQ(controller.state(), INMailComposeController::State::Sending);
    // While sending: nothing editable, the progress shows, Escape does not close.
    EXPECT_FALSE(field<QLineEdit>(window, "toField")->isEnabled());
    EXPECT_FALSE(field<QProgressBar>(window, "progressBar")->isHidden());
    EXPECT_EQ(field<QLabel>(window, "progressLabel")->text(), QStringLiteral("Sending Email..."));
    // Rejecting while the state is Sending leaves it unchanged.
    window.reject();
    EXPECT_EQ(controller.state(), INMailComposeController::State::Sending);

    // A failure re-enables the fields, keeps what was typed and reports the error text prefixed
    // with "Error: ".
    controller.sendDidFail(Error(QStringLiteral("SMTPMessageError"), -1, QStringLiteral("Connection refused")));
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts[0].informativeText, QStringLiteral("Error: Connection refused"));
    EXPECT_TRUE(field<QLineEdit>(window, "toField")->isEnabled());
    EXPECT_EQ(field<QLineEdit>(window, "ccField")->text(), QStringLiteral("books@fernwood.example"));

    // Sending again, followed by success, accepts the dialog and hides it.
    window.open();
    window.send();
    controller.sendDidSucceed();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MailComposeWindowTest, IncompleteInput_AlertNamesWhatIsMissing_SheetStays)
{
    const struct
    {
        const char *field;
        const char *missing;
    } cases[] = { { "toField", "No recipient" }, { "subjectField", "No Subject" } };
    for (const auto &c : cases) {
        // Each case refills the controller so that only its own cleared field is missing.
        fill();
        MailComposeWindow window(controller, alerts, &parent);
        window.open();
        field<QLineEdit>(window, c.field)->clear();
        // Earlier alerts are dropped so the size check counts only this send.
        alerts.alerts.clear();
        window.send();
        ASSERT_EQ(alerts.alerts.size(), 1) << c.field;
        EXPECT_EQ(alerts.alerts[0].messageText, QStringLiteral("Incomplete email"));
        EXPECT_EQ(alerts.alerts[0].informativeText, QString::fromLatin1(c.missing));
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(sends, 0);
    }
    fill();
    MailComposeWindow window(controller, alerts, &parent);
    // The body lives in a plain text edit rather than a line edit, so it is checked outside the
    // loop through the newest alert.
    field<QPlainTextEdit>(window, "bodyField")->clear();
    window.send();
    EXPECT_EQ(alerts.alerts.last().informativeText, QStringLiteral("No body"));
}

TEST_F(MailComposeWindowTest, SheetUserInterface_OpensWindowModalOnTheDatabasesWindow_CancelCancels)
{
    // The resolver returns the same parent for any context, standing for the database's window.
    INMailSheetUserInterface ui(alerts, [this](ManagedObjectContext &) { return &parent; });
    ManagedObjectContext context;
    ui.beginComposeSheet(context, controller);
    MailComposeWindow *window = ui.composeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), &parent);
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    // Rejecting before any send puts the controller in Cancelled.
    window->reject();
    EXPECT_EQ(controller.state(), INMailComposeController::State::Cancelled);

    // Alerts shown through the sheet interface go to the same parent window.
    ui.showAlert(context, QStringLiteral("SMTP information incomplete"), QStringLiteral("Please setup SMTP data in the preferences."));
    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.windows[0], &parent);
}
