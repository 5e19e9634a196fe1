/*
 * Tests the compose controller's state machine. Incomplete input is refused with an alert and the
 * state stays Editing. Complete input moves to Sending and calls the send handler once. A failed
 * send returns to Editing with every field kept, and Cancelled blocks later sends. A Recorder
 * hooked to the controller's signals and send handler collects alerts, states and handler calls,
 * so each test drives the setters and send/cancel and then checks what was recorded.
 */
#include "Mail/INMailComposeController.h"

#include "Mail/MailTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Alerts are kept as "message | text" and states as plain ints, so whole lists can be compared
// with EXPECT_EQ.
struct Recorder
{
    explicit Recorder(INMailComposeController &controller)
    {
        QObject::connect(&controller, &INMailComposeController::alertRequested, &controller,
                         [this](const QString &message, const QString &text) { alerts << message + " | " + text; });
        QObject::connect(&controller, &INMailComposeController::stateChanged, &controller,
                         [this](INMailComposeController::State state) { states << int(state); });
        // The handler takes the place of a real send and only counts calls, so reaching Sending is
        // observable without any network.
        controller.setSendHandler([this](INMailComposeController &) { ++sends; });
    }
    QStringList alerts;
    QList<int> states;
    int sends = 0;
};

} // namespace

TEST(INMailComposeController, IncompleteInput_IsRefusedAndTheSheetStays)
{
    struct Case
    {
        QString to;
        QString subject;
        QString body;
        QString missing;
    };
    // The empty string in the last column means the input is complete and a real send is expected.
    // A whitespace-only recipient counts as missing. With all three fields empty, only the
    // recipient is named, so the recipient is checked first.
    const Case cases[] = {
        { "", "Invoice", "Hello", "No recipient" },
        { "  ", "Invoice", "Hello", "No recipient" },
        { "jane@example.com", "", "Hello", "No Subject" },
        { "jane@example.com", "Invoice", "", "No body" },
        { "", "", "", "No recipient" },
        { "jane@example.com", "Invoice", "Hello", "" },
    };
    for (const Case &test : cases) {
        INMailComposeController controller;
        Recorder recorder(controller);
        controller.setTo(test.to);
        controller.setSubject(test.subject);
        controller.setBody(test.body);
        EXPECT_EQ(controller.missingInput(), test.missing);
        // send() is called even for incomplete input, to prove it is refused rather than queued.
        controller.send();
        if (test.missing.isEmpty()) {
            EXPECT_EQ(recorder.sends, 1);
            EXPECT_EQ(controller.state(), INMailComposeController::State::Sending);
        } else {
            EXPECT_EQ(recorder.sends, 0);
            EXPECT_EQ(recorder.alerts, QStringList { "Incomplete email | " + test.missing });
            EXPECT_EQ(controller.state(), INMailComposeController::State::Editing);
        }
    }
}

TEST(INMailComposeController, FailedSend_ReturnsToEditingWithEverythingTyped)
{
    INMailComposeController controller;
    Recorder recorder(controller);
    controller.setTo("jane@example.com");
    controller.setCc("cc@example.com");
    controller.setSubject("Invoice 1001");
    controller.setBody("Dear Jane");
    EXPECT_TRUE(controller.isEditable());
    EXPECT_TRUE(controller.progressText().isEmpty());

    controller.send();
    EXPECT_FALSE(controller.isEditable());
    EXPECT_EQ(controller.progressText(), "Sending Email...");
    // While Sending, cancel is ignored, and a second send does not call the handler again.
    controller.cancel(); // not while sending
    controller.send(); // nor twice
    EXPECT_EQ(recorder.sends, 1);

    // The alert shows the error's description prefixed with "Error: ", under the title "Error".
    controller.sendDidFail(Error("SMTPMessageError", -5, "Timeout sending message."));
    EXPECT_TRUE(controller.isEditable());
    EXPECT_EQ(recorder.alerts, QStringList { "Error | Error: Timeout sending message." });
    EXPECT_EQ(controller.to(), "jane@example.com");
    EXPECT_EQ(controller.cc(), "cc@example.com");
    EXPECT_EQ(controller.subject(), "Invoice 1001");
    EXPECT_EQ(controller.body(), "Dear Jane");

    controller.send();
    controller.sendDidSucceed();
    EXPECT_EQ(controller.state(), INMailComposeController::State::Sent);
    using S = INMailComposeController::State;
    // Exactly four transitions are recorded: the refused cancel and the second send emit no state
    // change.
    EXPECT_EQ(recorder.states, (QList<int> { int(S::Sending), int(S::Editing), int(S::Sending), int(S::Sent) }));
}

TEST(INMailComposeController, CancelAndFields_BehaveAsTheSheetShowsThem)
{
    INMailComposeController controller;
    Recorder recorder(controller);
    // With no path set the name reads "-". Once a path is set, the name is its last component with
    // spaces kept.
    EXPECT_EQ(controller.fileName(), "-");
    controller.setFilePath("/tmp/Rechnung 1001.pdf");
    EXPECT_EQ(controller.fileName(), "Rechnung 1001.pdf");
    controller.setTo(QString());
    // A null string given to the setter reads back as an empty, non-null string, and an unset cc
    // also reads empty.
    EXPECT_FALSE(controller.to().isNull());
    EXPECT_TRUE(controller.cc().isEmpty());
    controller.cancel();
    EXPECT_EQ(controller.state(), INMailComposeController::State::Cancelled);
    controller.send();
    EXPECT_EQ(recorder.sends, 0);
}
