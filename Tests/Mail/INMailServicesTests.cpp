/*
 * An integration test that opens a real database in a temporary directory, with the mail services'
 * sender factory registered as the shared factory. It checks that the document's sender is the
 * scripting kind until the INMailUseAmbrel parameter is set, and the internal kind after that,
 * bound to the document's own context. The internal sender then reads its SMTP settings from the
 * document's parameters and moves a clear-text password into the password store.
 */
#include "Mail/INMailServices.h"

#include "Mail/INInternalDocumentSender.h"
#include "Mail/INScriptingDocumentSender.h"
#include "Mail/MailSenderTestSupport.h"
#include "Mail/MailTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INDocumentParams.h"
#include "Storage/Document/INPersistentDocument.h"

#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace MailTest;

TEST(INMailServices, OpenDatabase_SendsThroughTheKindItsParametersChoose)
{
    QTemporaryDir dir;
    // The defaults are backed by an INI file inside the temporary directory.
    UserDefaults defaults(std::make_unique<QSettings>(dir.filePath("defaults.ini"), QSettings::IniFormat));
    Error error;
    RecordingUserInterface ui;
    MemoryPasswordStore passwords;
    INMailServices mail;
    mail.userInterface = &ui;
    mail.passwords = &passwords;
    // As the application registers it.
    AmbrelDocumentServices::setSharedDocumentSenderFactory(mail.senderFactory());
    // The guard clears the shared factory on every exit, including a failed ASSERT, so other tests
    // do not inherit it.
    const auto unregister = qScopeGuard([] { AmbrelDocumentServices::setSharedDocumentSenderFactory({}); });
    INDocumentServices services = AmbrelDocumentServices::standard(&error);
    ASSERT_TRUE(services.model) << error.toString().toStdString();
    services.defaults = &defaults;

    INPersistentDocument document(services);
    ASSERT_TRUE(document.open(dir.filePath("Shop.ambreldb3"), &error)) << error.toString().toStdString();
    INDocumentController::sharedDocumentController().addDocument(&document);
    INDocumentParams &params = *document.params();

    // A new database hands over to the mail application.
    EXPECT_TRUE(dynamic_cast<INScriptingDocumentSender *>(document.documentSender()));
    // Changing the parameter changes the kind returned by the next documentSender() call, so the
    // choice follows the parameter on each call.
    params.setValueForKey(true, "INMailUseAmbrel");
    auto *internal = dynamic_cast<INInternalDocumentSender *>(document.documentSender());
    ASSERT_TRUE(internal);
    EXPECT_EQ(&internal->managedObjectContext(), document.managedObjectContext());

    // Its settings come from the database's parameters, found through its context.
    internal->emailFile("/tmp/a.pdf", "jane@example.com", "Invoice", "Hello");
    // With no SMTP host in the parameters, emailFile shows this alert instead of sending.
    EXPECT_EQ(ui.alerts, QStringList { "SMTP information incomplete | Please setup SMTP data in the preferences." });
    params.setValueForKey("mail.example.com", "INMailSMTPHost");
    params.setValueForKey("Acme Ltd", "INMailFromName");
    params.setValueForKey("office@acme.example", "INMailFromEmail");
    params.setValueForKey("jane", "INMailUsername");
    params.setValueForKey("kept in clear by an older version", "INMailUsePassword");
    ASSERT_TRUE(internal->setupSMTPVariables());
    // Port and TLS were never set here; 587 and TLS on come from the database's default
    // parameters.
    EXPECT_EQ(internal->settings().port, 587); // the default parameters
    EXPECT_TRUE(internal->settings().useTLS);
    EXPECT_EQ(passwords.password("mail.example.com", "jane"), "kept in clear by an older version");
    // Once the password has moved into the store, the parameter reads back as null.
    EXPECT_TRUE(params.valueForKey("INMailUsePassword").isNull());

    ASSERT_TRUE(document.close(&error)) << error.toString().toStdString();
}
