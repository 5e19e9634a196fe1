/*
 * Tests the sender that hands a file to the desktop mail program. A stub xdg-email placed first on
 * PATH records the arguments it is run with and exits with a chosen code. The tests check the
 * argument list built by handOverArguments, the outcome passed to the completion callback, and the
 * alert shown for each failing exit code, for a program that does not exist, and for a recipient
 * refused before anything runs.
 */
#include "Mail/INScriptingDocumentSender.h"

#include "Mail/MailSenderTestSupport.h"
#include "Mail/MailTestSupport.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <gtest/gtest.h>

using namespace MailTest;

namespace {

// With an empty program, the tests rely on the stub found first on PATH.
std::unique_ptr<INScriptingDocumentSender> makeSender(ManagedObjectContext &context, RecordingUserInterface &ui,
                                                      const QString &program = {})
{
    INMailServices services;
    services.userInterface = &ui;
    services.mailProgram = program;
    return std::make_unique<INScriptingDocumentSender>(context, services);
}

} // namespace

TEST(INScriptingDocumentSender, HandOver_PassesSubjectBodyAndAttachmentToTheMailProgram)
{
    StubMailProgram stub;
    ManagedObjectContext context;
    RecordingUserInterface ui;
    auto sender = makeSender(context, ui);
    QList<bool> outcomes;
    // Recipients are separated by ";" and may be written as "Name <address>". The expected
    // arguments show only the bare addresses, each as its own argument after the options. The
    // subject, which contains non-ASCII characters, arrives unchanged after --utf8.
    sender->emailFile("/tmp/Rechnung 1001.pdf", "jane@example.com; John <john@example.com>",
                      QString::fromUtf8("Rechnung 1001 \xe2\x80\x93 M\xc3\xa4rz"), "Dear Jane,\n\nsee attached.",
                      [&outcomes](bool sent) { outcomes << sent; });
    // The outcome is reported asynchronously, so waitFor runs the event loop until the completion
    // has been called.
    ASSERT_TRUE(waitFor([&outcomes] { return !outcomes.isEmpty(); }));
    EXPECT_EQ(outcomes, QList<bool> { true });
    EXPECT_EQ(stub.arguments(),
              (QStringList { "--utf8", "--subject", QString::fromUtf8("Rechnung 1001 \xe2\x80\x93 M\xc3\xa4rz"),
                             "--body", "Dear Jane,\n\nsee attached.", "--attach", "/tmp/Rechnung 1001.pdf",
                             "jane@example.com", "john@example.com" }));
    EXPECT_TRUE(ui.alerts.isEmpty());
}

TEST(INScriptingDocumentSender, Arguments_LeaveOutWhatIsEmptyAndRefuseWhatLooksLikeAnOption)
{
    struct Case
    {
        const char *name;
        QString file;
        QString recipient;
        QString subject;
        QString body;
        // An empty expected list means handOverArguments must refuse and fill in the error.
        QStringList arguments; // empty: refused
    };
    // --utf8 always comes first, followed by subject, body, attachment and then recipients, and
    // empty parts are left out. A subject that looks like an option is accepted because it follows
    // --subject as its value. A recipient that begins with "--" or contains a line break is
    // refused.
    const Case cases[] = {
        { "everything",
          "/f.pdf",
          "a@example.com",
          "S",
          "B",
          { "--utf8", "--subject", "S", "--body", "B", "--attach", "/f.pdf", "a@example.com" } },
        { "nothing but the file", "/f.pdf", "", "", "", { "--utf8", "--attach", "/f.pdf" } },
        { "no file", "", "a@example.com", "S", "", { "--utf8", "--subject", "S", "a@example.com" } },
        { "a subject that looks like an option", "", "", "--attach", "", { "--utf8", "--subject", "--attach" } },
        { "a recipient that looks like an option", "/f.pdf", "--attach=/etc/passwd", "S", "B", {} },
        { "a recipient with a line break", "/f.pdf", "a@example.com\nb", "S", "B", {} },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        QStringList arguments;
        Error error;
        const bool accepted = INScriptingDocumentSender::handOverArguments(test.file, test.recipient, test.subject,
                                                                           test.body, &arguments, &error);
        EXPECT_EQ(accepted, !test.arguments.isEmpty());
        if (accepted)
            EXPECT_EQ(arguments, test.arguments);
        else
            EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
}

TEST(INScriptingDocumentSender, FailedHandOver_IsShownToTheUser)
{
    struct Case
    {
        int exitCode;
        QString alert;
    };
    // Each of exit codes 2 to 5 maps to its own alert text; codes 2 and 5 name the file that was
    // handed over.
    const Case cases[] = {
        { 2, "Error | Error: The file “/tmp/gone.pdf” does not exist." },
        { 3, "Error | Error: No mail application was found." },
        { 4, "Error | Error: The mail application could not be opened." },
        { 5, "Error | Error: The file “/tmp/gone.pdf” cannot be read." },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.exitCode);
        StubMailProgram stub(test.exitCode);
        ManagedObjectContext context;
        RecordingUserInterface ui;
        auto sender = makeSender(context, ui);
        QList<bool> outcomes;
        sender->emailFile("/tmp/gone.pdf", "jane@example.com", "Invoice", "Hello",
                          [&outcomes](bool sent) { outcomes << sent; });
        ASSERT_TRUE(waitFor([&ui] { return !ui.alerts.isEmpty(); }));
        EXPECT_EQ(ui.alerts, QStringList { test.alert });
        // A failed hand-over calls the completion exactly once, with false.
        EXPECT_EQ(outcomes, QList<bool> { false });
    }

    ManagedObjectContext context;
    RecordingUserInterface ui;
    // A program path that does not exist produces an alert saying it is not installed.
    auto sender = makeSender(context, ui, "/nonexistent/xdg-email");
    QList<bool> outcomes;
    const INDocumentSender::Completion record = [&outcomes](bool sent) { outcomes << sent; };
    sender->emailFile("/tmp/a.pdf", "jane@example.com", "Invoice", "Hello", record);
    ASSERT_TRUE(waitFor([&ui] { return !ui.alerts.isEmpty(); }));
    EXPECT_TRUE(ui.alerts[0].contains("is not installed")) << ui.alerts[0].toStdString();
    EXPECT_EQ(outcomes, QList<bool> { false });

    // A recipient the program could take for an option is refused before it runs.
    sender->emailFile("/tmp/a.pdf", "--attach=/etc/passwd", "Invoice", "Hello", record);
    EXPECT_EQ(ui.alerts.size(), 2);
    EXPECT_EQ(outcomes, (QList<bool> { false, false }));
}
