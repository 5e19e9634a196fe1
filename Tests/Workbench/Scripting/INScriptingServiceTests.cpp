/*
 * Tests the scripting service by running gdbus as a separate process against a private bus while
 * this test's event loop answers each call. SetUp builds a sample database with one client and a
 * two-line invoice, opens it as a document registered with the controller, connects to the bus and
 * starts the service; TearDown takes these down in reverse. Each test goes through call(), which
 * assembles a gdbus command line, waits for the process while serving the bus, and returns the
 * exit code with the merged output. Checks compare gdbus's text rendering of replies and error
 * names, and read the model and undo manager directly.
 */
#include "Workbench/Scripting/INScriptingService.h"

#include "Layout/Records/MOLayoutContent.h"
#include "Model/Entities/MOAttributeValue.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Pdf/PdfToolSupport.h"
#include "Platform/Undo/UndoManager.h"
#include "SampleDatabase.h"
#include "Storage/Document/INPersistentDocument.h"
#include "TestData.h"
#include "Workbench/PrivateBus.h"
#include "Workbench/WorkbenchTestSupport.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <algorithm>

using namespace WorkbenchTest;

namespace {

// The result of one gdbus run, as returned by call().
struct Reply
{
    // Stays -1 only in a Reply not built by call(), which always fills it from the finished
    // process.
    int exitCode = -1;
    QString output; // what gdbus printed: the reply, or the error's name and message
};

// Another program of the session: gdbus calling the service on the private bus, while this test's event
// loop serves the call.
class ScriptingServiceTest : public WorkbenchFixture
{
protected:
    void SetUp() override
    {
        // Every test reaches the service only through the gdbus program, so the fixture stops here
        // if it is not on the path.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty());
        ASSERT_FALSE(bus.address().isEmpty());
        // The package must exist on disk before the document opens it at the same path.
        makeDatabase(packagePath(), QStringLiteral("Shop Ltd"));
        document = std::make_unique<INPersistentDocument>(services().documentServices());
        ASSERT_TRUE(document->open(packagePath()));
        // The service is handed m_controller, and the Databases call is expected to list this
        // document's path, so it must be added before the service starts.
        m_controller.addDocument(document.get());
        ManagedObjectContext &context = *document->managedObjectContext();
        client = SampleDatabase::insertClient(context);
        // Net of these lines is 3 × 2.50 + 1 × 12.00 = 19.5, the amount the first test reads back
        // as scriptingNet.
        invoice = SampleDatabase::makeInvoice(context, client, { { "Bread", "3", "2.50" }, { "Cake", "1", "12.00" } });
        // gdbus addresses this connection by its unique bus name, taken from baseService() in
        // call().
        connection = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("service")));
        service = std::make_unique<INScriptingService>(m_controller, *connection);
        // The service needs the connection made above; a failed start would leave every later call
        // unanswered.
        ASSERT_TRUE(service->start());
    }

    void TearDown() override
    {
        // The service goes first so that it stops answering before the document it reads is
        // removed and closed.
        service.reset();
        m_controller.removeDocument(document.get());
        document->close();
    }

    // Serves the calls gdbus makes until it ends. Its end can be noticed while serving, after which
    // waiting for it would answer false for ever, so the state decides.
    static void awaitFinished(QProcess &process)
    {
        // Caps the whole wait at 60 seconds so a gdbus that never gets a reply cannot hang the
        // test run.
        const QDeadlineTimer deadline(60000);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            // Blocks at most 10 ms, then settles the event loop so the service can read and answer
            // the call gdbus is waiting on; without settling, the reply would never be sent.
            process.waitForFinished(10);
            settle();
        }
    }

    // Runs one method of the scripting interface and returns what gdbus reported; the arguments
    // must already be in gdbus's text syntax.
    Reply call(const QString &method, const QStringList &arguments)
    {
        QProcess gdbus;
        // Errors are printed on stderr, so merging the channels lets tests find error names in the
        // same output as replies.
        gdbus.setProcessChannelMode(QProcess::MergedChannels);
        // The method is named in full as interface plus '.' plus method, and the given arguments
        // follow the fixed options unchanged.
        gdbus.start(QStringLiteral("gdbus"),
                    QStringList { QStringLiteral("call"), QStringLiteral("--address"), bus.address(),
                                  QStringLiteral("--dest"), connection->baseService(), QStringLiteral("--object-path"),
                                  INScriptingService::kObjectPath, QStringLiteral("--method"),
                                  INScriptingService::kInterface + QLatin1Char('.') + method }
                        + arguments);
        awaitFinished(gdbus);
        // trimmed() drops gdbus's trailing newline so outputs can be compared whole.
        return { gdbus.exitCode(), QString::fromUtf8(gdbus.readAll()).trimmed() };
    }

    // gdbus's text of a string argument.
    static QString quoted(const QString &text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }
    // The database path as a quoted string, the first argument of every call here except
    // Databases.
    QString db() const { return quoted(packagePath()); }

    // Declared first so it is destroyed last: members go in reverse, so the service dies before
    // the connection it holds, and the connection before its bus.
    PrivateBus bus;
    std::unique_ptr<QDBusConnection> connection;
    std::unique_ptr<INPersistentDocument> document;
    std::unique_ptr<INScriptingService> service;
    // Objects of the open document's context; they are valid only while the document is open.
    MOClient *client = nullptr;
    MOEntry *invoice = nullptr;
};

} // namespace

// Reads data that SetUp made, through the read-only methods.
TEST_F(ScriptingServiceTest, AnotherProgram_ListsAndReadsTheOpenDatabase)
{
    // Exactly one open database, so the reply is a one-element array holding its path.
    EXPECT_EQ(call(QStringLiteral("Databases"), {}).output, QStringLiteral("(['%1'],)").arg(packagePath()));
    const Reply clients = call(QStringLiteral("Elements"), { db(), QStringLiteral("scriptingClients") });
    EXPECT_EQ(clients.exitCode, 0);
    EXPECT_TRUE(clients.output.contains(client->uniqueID())) << clients.output.toStdString();
    EXPECT_EQ(call(QStringLiteral("Get"), { db(), client->uniqueID(), QStringLiteral("scriptingCompany") }).output,
              QStringLiteral("(<'Fernwood Bakery'>,)"));
    // Amounts travel as exact decimal text.
    EXPECT_EQ(call(QStringLiteral("Get"), { db(), invoice->uniqueID(), QStringLiteral("scriptingNet") }).output,
              QStringLiteral("(<'19.5'>,)"));
    // The specifier is the database path, the collection key and the object's ID.
    EXPECT_EQ(call(QStringLiteral("Specifier"), { db(), invoice->uniqueID() }).output,
              QStringLiteral("(['%1', 'scriptingEntries', '%2'],)").arg(packagePath(), invoice->uniqueID()));
    const Reply lines = call(QStringLiteral("Get"), { db(), invoice->uniqueID(), QStringLiteral("scriptingLineItems") });
    // Counts occurrences of that text in the reply, expecting one for each of the two lines made
    // in SetUp.
    EXPECT_EQ(lines.output.count(QStringLiteral("@LineItem")), 2) << lines.output.toStdString();
}

TEST_F(ScriptingServiceTest, AnotherProgram_MakesAClientAndChangesIt_EachCallOneUndoStep)
{
    UndoManager *undo = document->managedObjectContext()->undoManager();
    // With event grouping off and the stack emptied, the only undo steps left are the ones the
    // service's calls open.
    undo->setGroupsByEvent(false);
    undo->removeAllActions();
    const Reply made = call(QStringLiteral("Make"),
                            { db(), QStringLiteral("scriptingClients"), QStringLiteral("{'scriptingCompany': <'Mill & Co'>}") });
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    // The reply looks like ('ID',), so the text between the first pair of quotes is the new
    // client's ID.
    const QString id = made.output.section(QLatin1Char('\''), 1, 1);
    EXPECT_EQ(call(QStringLiteral("Get"), { db(), id, QStringLiteral("scriptingCompany") }).output,
              QStringLiteral("(<'Mill & Co'>,)"));
    EXPECT_EQ(call(QStringLiteral("Set"), { db(), id, QStringLiteral("scriptingWebsite"), QStringLiteral("<'mill.example'>") })
                  .exitCode,
              0);
    // One Make and one Set gave exactly two steps.
    EXPECT_EQ(undo->undoCount(), 2);
    undo->undo();
    // Undoing the Set restores the empty website while the client remains.
    EXPECT_EQ(call(QStringLiteral("Get"), { db(), id, QStringLiteral("scriptingWebsite") }).output, QStringLiteral("(<''>,)"));
    undo->undo();
    // Undoing the Make removes the client, so reading it fails with exit code 1.
    EXPECT_EQ(call(QStringLiteral("Get"), { db(), id, QStringLiteral("scriptingCompany") }).exitCode, 1) << "made no more";

    // A make that fails on one property leaves nothing behind.
    const Reply refused = call(QStringLiteral("Make"), { db(), QStringLiteral("scriptingClients"),
                                                          QStringLiteral("{'scriptingCompany': <'Half'>, 'scriptingIsCompany': <'yes'>}") });
    // Company alone would be accepted; the 'yes' value makes the whole Make fail.
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.output.contains(INScriptingService::kFailedError)) << refused.output.toStdString();
    EXPECT_FALSE(call(QStringLiteral("Elements"), { db(), QStringLiteral("scriptingClients") }).output.contains(QStringLiteral("Half")));
    // Zero means the failed Make left no undo step, after both earlier steps were undone.
    EXPECT_EQ(undo->undoCount(), 0);
}

TEST_F(ScriptingServiceTest, AFinalisedDocument_RefusesLockedChangesButTakesItsSubject)
{
    // Setting a sent date finalises the invoice, which the next line requires.
    invoice->setSentDate(QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(invoice->isLocked());
    const QDateTime due = invoice->dueDate();
    // The subject stays writable on a locked entry.
    EXPECT_EQ(call(QStringLiteral("Set"), { db(), invoice->uniqueID(), QStringLiteral("scriptingSubject"), QStringLiteral("<'March'>") })
                  .exitCode,
              0);
    EXPECT_EQ(invoice->subject(), QStringLiteral("March"));
    // The due date is refused, and the reply carries both the error name and the lock message.
    const Reply refused = call(QStringLiteral("Set"), { db(), invoice->uniqueID(), QStringLiteral("scriptingDueDate"),
                                                         QStringLiteral("<'2030-01-01T00:00:00Z'>") });
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.output.contains(INScriptingService::kNotModifiableError)) << refused.output.toStdString();
    EXPECT_TRUE(refused.output.contains(QStringLiteral("Entry is locked"))) << refused.output.toStdString();
    EXPECT_EQ(invoice->dueDate(), due);
    const QString line = invoice->orderedLineItems().first()->uniqueID();
    // A line item of a locked entry is refused as well.
    EXPECT_NE(call(QStringLiteral("Set"), { db(), line, QStringLiteral("scriptingPrice"), QStringLiteral("<'1'>") }).exitCode, 0);

    // Its custom fields are part of it, as they are to the console's scripts.
    MOAttributeValue *field = invoice->attributeValueForName(QStringLiteral("PO"), true);
    // The tests below need a real field object to address by ID.
    ASSERT_NE(field, nullptr);
    field->setValue(QStringLiteral("4711"));
    const Reply fields = call(QStringLiteral("Get"), { db(), invoice->uniqueID(), QStringLiteral("scriptingCustomFields") });
    EXPECT_TRUE(fields.output.contains(field->uniqueID())) << fields.output.toStdString();
    // A custom field of the locked invoice counts as part of it and is refused.
    const Reply refusedField = call(QStringLiteral("Set"), { db(), field->uniqueID(), QStringLiteral("scriptingValue"),
                                                              QStringLiteral("<'0815'>") });
    EXPECT_TRUE(refusedField.output.contains(INScriptingService::kNotModifiableError)) << refusedField.output.toStdString();
    EXPECT_EQ(field->value(), QStringLiteral("4711"));
    // A client's custom field is no document's.
    MOAttributeValue *clientField = client->attributeValueForName(QStringLiteral("Region"), true);
    ASSERT_NE(clientField, nullptr);
    // The client is not locked, so its field accepts the value.
    const Reply clientFieldSet = call(QStringLiteral("Set"), { db(), clientField->uniqueID(), QStringLiteral("scriptingValue"),
                                                                QStringLiteral("<'North'>") });
    EXPECT_EQ(clientFieldSet.exitCode, 0) << clientFieldSet.output.toStdString();
    EXPECT_EQ(clientField->value(), QStringLiteral("North"));
}

// Another program imports an interchange file: its records arrive, and one undo takes them back.
TEST_F(ScriptingServiceTest, ImportXML_AddsTheFilesRecordsAsOneUndoStep)
{
    // Writes a two-client file in a test namespace that the import must read.
    const QString xml = path(QStringLiteral("mill.xml"));
    {
        QFile file(xml);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<objects xmlns=\"urn:test\">"
                   "<client><company>Riverside Mill</company></client><client><company>Oak Barn</company></client>"
                   "</objects>\n");
    }
    ManagedObjectContext &context = *document->managedObjectContext();
    // Company names of every Client in the context, fetched fresh on each call so later checks see
    // the current store.
    const auto companies = [&context] {
        QStringList names;
        for (ManagedObject *object : context.executeFetchRequest(FetchRequest(QStringLiteral("Client"))))
            names.append(static_cast<MOClient *>(object)->company());
        return names;
    };

    // The file path is passed quoted, as a string argument.
    const Reply reply = call(QStringLiteral("ImportXML"), { db(), quoted(xml) });
    ASSERT_EQ(reply.exitCode, 0) << reply.output.toStdString();
    EXPECT_TRUE(companies().contains(QStringLiteral("Riverside Mill"))) << companies().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(companies().contains(QStringLiteral("Oak Barn")));
    // The client from SetUp survives the import.
    EXPECT_TRUE(companies().contains(QStringLiteral("Fernwood Bakery")));
    UndoManager *undo = context.undoManager();
    // Both imported clients arrive in one undo step.
    ASSERT_EQ(undo->undoCount(), 1);
    undo->undo();
    // Pending changes from the undo are processed before the fetch reads the store.
    context.processPendingChanges();
    EXPECT_FALSE(companies().contains(QStringLiteral("Riverside Mill")));
    EXPECT_FALSE(companies().contains(QStringLiteral("Oak Barn")));
    // The undo removes only the imported clients.
    EXPECT_TRUE(companies().contains(QStringLiteral("Fernwood Bakery")));
}

// Malformed calls get error replies; the service goes on answering.
TEST_F(ScriptingServiceTest, MalformedCalls_GetErrorReplies)
{
    // Each case names a method, gdbus arguments and text the failure output must contain; DB,
    // CLIENT, INVOICE and LINE are replaced by live values below, and anything else is passed
    // unchanged.
    const struct
    {
        const char *method;
        QStringList arguments;
        const char *error;
    } cases[] = {
        { "Get", { "'/no/such.ambreldb3'", "'x'", "'scriptingNr'" }, "NoSuchObject" },
        { "Get", { "DB", "'Client@nothing'", "'scriptingCompany'" }, "NoSuchObject" },
        { "Get", { "DB", "CLIENT", "'scriptingNoSuchKey'" }, "Failed" },
        { "Get", { "DB", "LINE", "'scriptingQuantity'" }, "quantity property is deprecated" },
        { "Set", { "DB", "CLIENT", "'scriptingCompany'", "<['a', 'b']>" }, "InvalidArgs" },
        { "Set", { "DB", "CLIENT", "'scriptingCompany'", "<{'a': <1>}>" }, "InvalidArgs" },
        { "Set", { "DB", "CLIENT", "'scriptingIsCompany'", "<'maybe'>" }, "Failed" },
        { "Set", { "DB", "INVOICE", "'scriptingDueDate'", "<'not a date'>" }, "Failed" },
        { "Set", { "DB", "INVOICE", "'scriptingGross'", "<'1'>" }, "read-only" },
        { "Set", { "DB", "INVOICE", "'scriptingClient'", "<'Entry@nothing'>" }, "Failed" },
        { "Elements", { "DB", "'scriptingEverything'" }, "Failed" },
        { "Make", { "DB", "'scriptingEntries'", "@a{sv} {}" }, "Failed" },
        { "ExportPDF", { "DB", "INVOICE", "'relative.pdf'" }, "InvalidArgs" },
        { "ImportXML", { "DB", "'/no/such/file.xml'" }, "Failed" },
    };
    // Cases cover an unknown path, ID or key, a deprecated property, wrong variant shapes,
    // unparsable values, a read-only key, a bad reference, an unknown collection, an empty Make, a
    // relative export path and a missing import file.
    for (const auto &testCase : cases) {
        QStringList arguments;
        for (const QString &argument : testCase.arguments)
            arguments.append(argument == QLatin1String("DB")           ? db()
                                 : argument == QLatin1String("CLIENT")  ? client->uniqueID()
                                 : argument == QLatin1String("INVOICE") ? invoice->uniqueID()
                                 : argument == QLatin1String("LINE")    ? invoice->orderedLineItems().first()->uniqueID()
                                                                        : argument);
        const Reply reply = call(QString::fromLatin1(testCase.method), arguments);
        // Failure messages name the call and its arguments so the failing case can be told apart.
        EXPECT_NE(reply.exitCode, 0) << testCase.method << ' ' << arguments.join(' ').toStdString();
        EXPECT_TRUE(reply.output.contains(QLatin1String(testCase.error)))
            << testCase.method << ' ' << arguments.join(' ').toStdString() << ": " << reply.output.toStdString();
    }
    // After every failure the service still answers, and the client's company is unchanged.
    EXPECT_EQ(call(QStringLiteral("Get"), { db(), client->uniqueID(), QStringLiteral("scriptingCompany") }).exitCode, 0);
    EXPECT_EQ(client->company(), QStringLiteral("Fernwood Bakery"));
}

TEST_F(ScriptingServiceTest, ExportPDF_WritesTheDocumentWithItsLayout)
{
    // Without a layout there is nothing to print with, and the caller is told so.
    invoice->setLayout(nullptr);
    const QString pdf = path(QStringLiteral("invoice.pdf"));
    Reply reply = call(QStringLiteral("ExportPDF"), { db(), invoice->uniqueID(), quoted(pdf) });
    EXPECT_NE(reply.exitCode, 0);
    EXPECT_TRUE(reply.output.contains(QLatin1String("no layout"))) << reply.output.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));

    Error error;
    // Inserts the shipped default layout into the invoice's own context.
    MOLayout *layout = MOLayoutContent::insertNewLayoutFromBundle(QStringLiteral("Default"),
                                                                  *invoice->managedObjectContext(), &error);
    ASSERT_TRUE(layout) << error.toString().toStdString();
    invoice->setLayout(layout);
    reply = call(QStringLiteral("ExportPDF"), { db(), invoice->uniqueID(), quoted(pdf) });
    // The same path now succeeds, since the earlier attempt left no file behind.
    ASSERT_EQ(reply.exitCode, 0) << reply.output.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = PdfToolSupport::runTool(QStringLiteral("pdftotext"), { QStringLiteral("IN"), QStringLiteral("-") },
                                                 file.readAll()).output;
    // The text extracted from the PDF contains both line titles made in SetUp.
    EXPECT_TRUE(text.contains(QLatin1String("Bread")) && text.contains(QLatin1String("Cake"))) << text.toStdString();
}

// The interface the bus shows is the one its XML file promises.
TEST_F(ScriptingServiceTest, Introspection_MatchesTheInterfaceFile)
{
    // Maps each method of the interface named kInterface to its argument list as "direction type"
    // strings; elements of other interfaces are ignored.
    const auto methods = [](const QString &xml) {
        QMap<QString, QStringList> found;
        QXmlStreamReader reader(xml);
        QString method;
        bool inInterface = false;
        while (!reader.atEnd()) {
            reader.readNext();
            // The flag is set only inside the interface element whose name matches, and cleared
            // again at its end tag.
            if (reader.isStartElement() && reader.name() == QLatin1String("interface"))
                inInterface = reader.attributes().value(QLatin1String("name")) == INScriptingService::kInterface;
            else if (inInterface && reader.isStartElement() && reader.name() == QLatin1String("method"))
                method = reader.attributes().value(QLatin1String("name")).toString(), found[method];
            else if (inInterface && reader.isStartElement() && reader.name() == QLatin1String("arg"))
                found[method] << reader.attributes().value(QLatin1String("direction")).toString() + QLatin1Char(' ')
                        + reader.attributes().value(QLatin1String("type")).toString();
            else if (reader.isEndElement() && reader.name() == QLatin1String("interface"))
                inInterface = false;
        }
        // Only the order among the in-arguments and among the out-arguments is part of a method's
        // signature; the bus lists the out-arguments first.
        for (QStringList &arguments : found)
            std::stable_partition(arguments.begin(), arguments.end(),
                                  [](const QString &argument) { return argument.startsWith(QLatin1String("in ")); });
        return found;
    };
    // The interface file is read from the source tree, relative to the test data folder.
    QFile file(testDataPath(QStringLiteral("../Source/Workbench/Scripting/com.morvanta.Ambrel.Scripting.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QProcess gdbus;
    // Channels stay separate here, so only the XML on stdout is parsed below.
    gdbus.start(QStringLiteral("gdbus"), { QStringLiteral("introspect"), QStringLiteral("--address"), bus.address(),
                                           QStringLiteral("--dest"), connection->baseService(),
                                           QStringLiteral("--object-path"), INScriptingService::kObjectPath,
                                           QStringLiteral("--xml") });
    awaitFinished(gdbus);
    const auto promised = methods(QString::fromUtf8(file.readAll()));
    // The interface file declares nine methods, and the bus must show the same nine with the same
    // arguments.
    EXPECT_EQ(promised.size(), 9);
    EXPECT_EQ(methods(QString::fromUtf8(gdbus.readAllStandardOutput())), promised);
}
