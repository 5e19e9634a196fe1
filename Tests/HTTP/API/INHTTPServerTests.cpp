/*
 * Drives a started server's HTTP API end to end through the fixture's request helper, raw sockets,
 * curl and Python, and checks each route's JSON form and the status and text given for bad,
 * oversized or unreadable input. It also covers the options file and digest credentials, and how
 * kept answers, read contexts and long work on the database decide which thread answers. Most
 * tests call startServer first and then compare answers with the fixture's records (client,
 * project, invoice, category, item); a few change the store or those records before starting. One
 * test runs this same binary again as a child process, through a helper test that is skipped in an
 * ordinary run, to watch the unpacked web root disappear when that process ends.
 */
#include "HTTP/API/APITestFixture.h"
#include "OutsideConnection.h"

#include "Platform/Foundation/TimerHold.h"
#include "Platform/Pdf/PdfToolSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <future>
#include <iostream>

using namespace APITest;
using namespace HTTPTest;
using json = INJSON::json;

namespace {
// Uses the API fixture unchanged; the separate name only keeps these tests apart from the
// large-document suite below.
class INHTTPServerTest : public APIFixture { };

// Set by the parent test for its child only, so in a plain run of the whole binary the helper
// below is skipped and no web root is unpacked by it.
const char *kWebRootHelperVariable = "AMBREL_TEST_WEBROOT_HELPER";
} // namespace

// The second process of the test below: unpacks the web root, says where, and ends normally.
TEST(INHTTPServerWebRootHelper, UnpacksTheWebRootAndEnds)
{
    // Without the variable the helper does nothing, so only the child started below with the
    // filter ever runs its body.
    if (qEnvironmentVariableIsEmpty(kWebRootHelperVariable))
        GTEST_SKIP() << "runs only as the second process of the web root test";
    // Asking for the path unpacks the web root into this process's temporary folder, which the
    // parent has pointed into a folder of its own.
    const QString root = INHTTPServer::webRootPath();
    // One line the parent searches for: the marker, 1 or 0 for whether index.html is on disk, then
    // the path; std::endl flushes it before the process ends.
    std::cout << "WEBROOT " << QFileInfo(root + QStringLiteral("/index.html")).isFile() << ' ' << root.toStdString()
              << std::endl;
}

TEST(INHTTPServerWebRoot, UnpackedFolder_IsRemovedWhenTheProcessEnds)
{
    // The child's temporary folder: a web root left behind would stay here, not in the shared one.
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kWebRootHelperVariable), QStringLiteral("1"));
    // Pointing TMPDIR here keeps the child's temporary files inside this test's own folder, so the
    // checks below see only what the child left behind.
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    // Runs this same test binary, filtered down to the helper test alone.
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_filter=INHTTPServerWebRootHelper.UnpacksTheWebRootAndEnds") });
    // Waits at most 60 seconds, so a hanging child fails the test instead of stalling it.
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), 0);
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    // The marker includes the 1, so finding it also proves the child saw index.html before it
    // ended.
    const qsizetype line = output.indexOf(QStringLiteral("WEBROOT 1 "));
    ASSERT_GE(line, 0) << "the web root was not unpacked: " << output.toStdString();
    // Skips the ten characters of "WEBROOT 1 " and keeps the rest of that line, which is the path.
    const QString root = output.mid(line + 10).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(root.startsWith(temporary.path())) << root.toStdString();
    // The child has ended by now, so the folder must be gone, not merely emptied.
    EXPECT_FALSE(QFileInfo::exists(root)) << root.toStdString();
    // Nor may any other entry with the web root's prefix be left, hidden ones included.
    EXPECT_EQ(QDir(temporary.path()).entryList({ QStringLiteral("ambrel-webroot-*") }, QDir::AllEntries | QDir::Hidden),
              QStringList());
}

TEST_F(INHTTPServerTest, ClientList_ListFormKeyByKey)
{
    ASSERT_TRUE(startServer());
    const QByteArray response = request("GET", "/clients.json");
    ASSERT_EQ(statusOf(response), 200);
    // JSON answers carry no type of their own, only the server's and the connection's fields.
    EXPECT_TRUE(headerOf(response, "Content-Type").isNull());
    EXPECT_TRUE(headerOf(response, "Server").startsWith("Ambrel"));
    const json list = jsonOf(response);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 1u);
    const json &c = list[0];
    // The list form carries exactly these eight keys; a missing or extra key fails the set
    // comparison.
    EXPECT_EQ(keysOf(c), (std::set<std::string>{"id", "nr", "is_client", "is_supplier", "is_company", "open_balance", "name1", "name2"}));
    EXPECT_EQ(text(c, "id"), client->uniqueID());
    // The fixture's single client holds the first number; the next client made through the API
    // gets 0002.
    EXPECT_EQ(text(c, "nr"), QStringLiteral("0001"));
    EXPECT_EQ(c["is_client"], true);
    EXPECT_EQ(c["is_supplier"], false);
    EXPECT_EQ(c["is_company"], true);
    // Compared with the record's own balance, so the check holds whatever amount the fixture set.
    EXPECT_EQ(number(c, "open_balance"), client->nativeOpenBalance());
    EXPECT_EQ(text(c, "name1"), client->primaryName());
    EXPECT_EQ(text(c, "name2"), client->secondaryName());
}

TEST_F(INHTTPServerTest, ClientDetail_FullFormAndWrongKindIsNotFound)
{
    ASSERT_TRUE(startServer());
    const json c = jsonOf(request("GET", "/client/" + client->uniqueID().toUtf8() + ".json"));
    // The detail form leaves out name1, which only the list form carries.
    EXPECT_FALSE(c.contains("name1"));
    EXPECT_EQ(text(c, "company"), QStringLiteral("Fernwood Bakery GmbH"));
    EXPECT_EQ(text(c, "website"), QStringLiteral("https://fernwood.example"));
    ASSERT_EQ(c["contacts"].size(), 1u);
    EXPECT_EQ(text(c["contacts"][0], "first_name"), QStringLiteral("Jonas"));
    EXPECT_EQ(text(c["contacts"][0], "email"), QStringLiteral("jonas@fernwood.example"));
    ASSERT_EQ(c["addresses"].size(), 1u);
    EXPECT_EQ(text(c["addresses"][0], "address_line"), QStringLiteral("Mühlenweg 7"));

    // Three misses: a project's id asked for as a client, an id that names nothing, and a client's
    // id under the project route; each must be 404 with an empty body.
    for (const QByteArray &target : {"/client/" + project->uniqueID().toUtf8() + ".json", QByteArray("/client/nothing.json"),
                                     "/project/" + client->uniqueID().toUtf8() + "/documents.json"}) {
        const QByteArray response = request("GET", target);
        EXPECT_EQ(statusOf(response), 404) << target.toStdString();
        EXPECT_TRUE(bodyOf(response).isEmpty());
    }
}

// A record that cannot be read because the store fails is no record that does not exist.
TEST_F(INHTTPServerTest, RecordLookUpThatTheStoreCannotAnswer_IsAServerErrorNotNotFound)
{
    ASSERT_TRUE(startServer());
    // A second SQLite connection changes the store behind the server's back, so the tables vanish
    // without the server being told.
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(location->pathForResource(QStringLiteral("Ambrel.db")), &db),
              SQLITE_OK);
    // With these tables gone, every lookup below fails in the store itself instead of finding
    // nothing.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE \"Client\"; DROP TABLE \"Entry\"", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // Client detail, a client's documents and a document detail each need one of the dropped
    // tables.
    for (const QByteArray &target : { "/client/" + client->uniqueID().toUtf8() + ".json",
                                      "/client/" + client->uniqueID().toUtf8() + "/documents.json",
                                      "/document/" + invoice->uniqueID().toUtf8() + ".json" }) {
        const QByteArray response = request("GET", target);
        // 500 and not 404, with a text saying the database could not be read.
        EXPECT_EQ(statusOf(response), 500) << target.toStdString();
        EXPECT_TRUE(bodyOf(response).startsWith("The database could not be read")) << response.toStdString();
    }
}

// A posted record that names another by id the store cannot read is refused as a server error and not
// made, rather than made without the reference as if the id named nothing.
TEST_F(INHTTPServerTest, PostedReferenceThatTheStoreCannotRead_IsAServerErrorAndMakesNothing)
{
    ASSERT_TRUE(startServer());
    // Each case drops the table the posted reference points into, then posts a body naming a
    // record of it by id.
    const struct
    {
        const char *droppedTable;
        const char *target;
        QByteArray body;
    } cases[] = {
        { "Category", "/items/new", R"({"title":"Desk","catalog_id":")" + category->uniqueID().toUtf8() + R"("})" },
        { "Project", "/documents/new", R"({"type":"Invoice","project_id":")" + project->uniqueID().toUtf8() + R"("})" },
        { "Item", "/documents/new",
          R"({"type":"Invoice","lines":[{"type":"Note"},{"type":"Item","item_id":")" + item->uniqueID().toUtf8() + R"("}]})" },
    };
    // Drops add up over the loop: by the third case Category and Project are gone as well.
    for (const auto &c : cases) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(openOutsideConnection(location->pathForResource(QStringLiteral("Ambrel.db")), &db),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, (QByteArray("DROP TABLE \"") + c.droppedTable + "\"").constData(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        const QByteArray response = request("POST", c.target, c.body);
        EXPECT_EQ(statusOf(response), 500) << c.droppedTable;
        EXPECT_TRUE(bodyOf(response).startsWith("The database could not be read")) << response.toStdString();
        // processPendingChanges folds any pending insert into insertedObjects, so a half-built
        // record left behind by a refused post would show up in the check below.
        context->processPendingChanges();
        // Nothing was inserted in any case, not even the item or document that held the reference.
        EXPECT_TRUE(context->insertedObjects().isEmpty()) << c.droppedTable;
    }
}

TEST_F(INHTTPServerTest, Documents_ListsLeaveOutAttachableTypesAndMoneyIsExact)
{
    ASSERT_TRUE(startServer());
    const json all = jsonOf(request("GET", "/documents.json"));
    // The overall list holds one document, the invoice.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(text(all[0], "id"), invoice->uniqueID());
    const json ofClient = jsonOf(request("GET", "/client/" + client->uniqueID().toUtf8() + "/documents.json"));
    EXPECT_EQ(ofClient.size(), 2u);
    const json ofProject = jsonOf(request("GET", "/project/" + project->uniqueID().toUtf8() + "/documents.json"));
    EXPECT_EQ(ofProject.size(), 1u);

    const QByteArray response = request("GET", "/document/" + invoice->uniqueID().toUtf8() + ".json");
    const json d = jsonOf(response);
    // 3 × 0.10 + 12 × 80.05 = 960.90 net: binary floating point would have written 0.30000000000000004.
    EXPECT_EQ(number(d, "net"), dec("960.90"));
    EXPECT_EQ(number(d, "gross"), invoice->gross());
    EXPECT_EQ(number(d, "tax"), invoice->tax());
    // Not one run of seven zeros anywhere in the body, as a float written out in binary would
    // leave.
    EXPECT_FALSE(bodyOf(response).contains("0000000"));
    EXPECT_EQ(text(d, "type"), invoice->entryType()->label());
    EXPECT_EQ(text(d, "client_id"), client->uniqueID());
    EXPECT_EQ(text(d, "project_name"), QStringLiteral("Shop front"));
    EXPECT_EQ(text(d, "currency_code"), invoice->currency()->code());
    EXPECT_FALSE(d.contains("sent_date")); // a draft has none: the member is left out, never null
    EXPECT_TRUE(d.contains("curreny_rate") || !invoice->currencyRate());
    // Three lines in the fixture's order: the priced workshop line first and a subtotal last.
    ASSERT_EQ(d["lines"].size(), 3u);
    const json &first = d["lines"][0];
    EXPECT_EQ(text(first, "title"), QStringLiteral("Discovery workshop"));
    EXPECT_EQ(number(first, "price"), dec("0.10"));
    EXPECT_EQ(number(first, "total"), dec("0.30"));
    const json &subtotal = d["lines"][2];
    // A subtotal carries no price, quantity or description keys, only these four.
    EXPECT_EQ(keysOf(subtotal), (std::set<std::string>{"id", "type", "title", "total"}));
    // Its total equals the document's net 960.90, the sum of every line above it.
    EXPECT_EQ(number(subtotal, "total"), dec("960.90"));
}

TEST_F(INHTTPServerTest, CataloguesItemsProjectsAndInfo)
{
    ASSERT_TRUE(startServer());
    const json catalogs = jsonOf(request("GET", "/catalogs.json"));
    // Other catalogues may be listed, in any order; only the presence of Services is checked.
    EXPECT_TRUE(std::any_of(catalogs.begin(), catalogs.end(), [&](const json &c) { return text(c, "title") == QStringLiteral("Services"); }));
    const json items = jsonOf(request("GET", "/catalog/" + category->uniqueID().toUtf8() + "/items.json"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(number(items[0], "net_price"), dec("95.10"));
    EXPECT_EQ(text(items[0], "color"), QStringLiteral("yellow"));
    EXPECT_EQ(text(items[0], "catalog_id"), category->uniqueID());
    EXPECT_EQ(jsonOf(request("GET", "/items.json")).size(), 1u);
    const json projects = jsonOf(request("GET", "/projects.json"));
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(text(projects[0], "client_id"), client->uniqueID());
    const json info = jsonOf(request("GET", "/info.json"));
    EXPECT_EQ(text(info, "database"), QStringLiteral("DB-4711"));
    EXPECT_FALSE(text(info, "computer_name").isEmpty());
    // HEAD runs the same handler and sends the head only.
    const QByteArray head = request("HEAD", "/clients.json");
    EXPECT_EQ(statusOf(head), 200);
    // Content-Length is that of the body a GET would send, so it is above zero while no body
    // follows.
    EXPECT_GT(headerOf(head, "Content-Length").toInt(), 0);
    EXPECT_TRUE(bodyOf(head).isEmpty());
}

TEST_F(INHTTPServerTest, NewClient_EmptyBodyGetsNumberContactAndAddress)
{
    ASSERT_TRUE(startServer());
    const json c = jsonOf(request("POST", "/clients/new", "{}"));
    // The fixture's client holds 0001, so the first client made here gets 0002.
    EXPECT_EQ(text(c, "nr"), QStringLiteral("0002"));
    EXPECT_EQ(c["contacts"].size(), 1u);
    EXPECT_EQ(c["addresses"].size(), 1u);
    const json named = jsonOf(request("POST", "/clients/new",
                                      R"({"nr":"K-9","company":"Alder & Co","is_company":1,
                                          "contacts":[{"first_name":"Ida","salutation":7},{"last_name":"Moe","salutation":-1}],
                                          "addresses":[{"city":"Kiel"}]})"));
    EXPECT_EQ(text(named, "nr"), QStringLiteral("K-9"));
    // The posted 1 comes back as the JSON boolean true.
    EXPECT_EQ(named["is_company"], true);
    ASSERT_EQ(named["contacts"].size(), 2u);
    std::set<int> salutations;
    for (const json &contact : named["contacts"])
        salutations.insert(contact["salutation"].get<int>());
    // The posted salutations 7 and -1 come back as 0 and 2; the set ignores which contact got
    // which.
    EXPECT_EQ(salutations, (std::set<int>{0, 2}));
    // The new records join the unsaved changes: the workbench sees them at once.
    EXPECT_TRUE(context->hasChanges());
}

TEST_F(INHTTPServerTest, NewRecords_RefusedBeforeAnythingIsMade)
{
    ASSERT_TRUE(startServer());
    // Counted first so the last check can prove that no case made a client, not even one refused
    // halfway.
    const int clientsBefore = int(jsonOf(request("GET", "/clients.json")).size());
    // Unreadable or unusable input and missing required members give 500, a member of the wrong
    // JSON type 400, and a text over 65536 bytes or a list over 2000 elements 413; the last case
    // posts 2000 notes plus one more object, 2001 elements.
    const struct
    {
        const char *target;
        QByteArray body;
        int status;
        QString text;
    } cases[] = {
        {"/clients/new", "[1,2]", 500, QStringLiteral("Expecting dictionary: (null)")},
        {"/clients/new", "{nope", 500, {}},
        {"/projects/new", "{}", 500, QStringLiteral("Expecting 'name'")},
        {"/documents/new", "{}", 500, QStringLiteral("Expecting 'type'")},
        {"/documents/new", R"({"type":"Nonsense"})", 500, QStringLiteral("Invalid document type 'Nonsense'")},
        {"/catalogs/new", R"({"id":"x"})", 500, QStringLiteral("Expecting 'title'")},
        {"/items/new", "{}", 500, QStringLiteral("Expecting 'title'")},
        {"/clients/new", R"({"company":42})", 400, QStringLiteral("Expecting 'company' to be a string")},
        {"/clients/new", R"({"contacts":{"first_name":"x"}})", 400, QStringLiteral("Expecting 'contacts' to be a list of objects")},
        {"/clients/new", R"({"addresses":["Kiel"]})", 400, QStringLiteral("Expecting 'addresses' to be a list of objects")},
        {"/clients/new", R"({"contacts":[{"email":["a"]}]})", 400, QStringLiteral("Expecting 'email' to be a string")},
        {"/documents/new", R"({"type":7})", 400, QStringLiteral("Expecting 'type' to be a string")},
        {"/documents/new", R"({"type":"Invoice","lines":"none"})", 400, QStringLiteral("Expecting 'lines' to be a list of objects")},
        // A name is no 4 MB, a document no 40,000 lines: refused before the main thread builds anything.
        {"/clients/new", "{\"company\":\"" + QByteArray(64 * 1024 + 1, 'x') + "\"}", 413,
         QStringLiteral("A text is longer than 65536 bytes")},
        {"/clients/new", "{\"contacts\":[{\"notes\":\"" + QByteArray(100000, 'x') + "\"}]}", 413, {}},
        {"/documents/new", "{\"type\":\"Invoice\",\"lines\":[" + QByteArray("{\"type\":\"Note\"},").repeated(2000) + "{}]}",
         413, QStringLiteral("A list holds more than 2000 elements")},
    };
    // The cases run in table order against the same server, so one case's leftovers would reach
    // the next.
    for (const auto &c : cases) {
        const QByteArray response = request("POST", c.target, c.body);
        EXPECT_EQ(statusOf(response), c.status) << c.target << " " << c.body.toStdString();
        // isNull and not isEmpty: a case written with {} has a null text and skips the body check,
        // since its message is not fixed here.
        if (!c.text.isNull()) {
            EXPECT_EQ(QString::fromUtf8(bodyOf(response)), c.text) << c.body.toStdString();
        }
    }
    // The client count is unchanged after all sixteen refused posts.
    EXPECT_EQ(int(jsonOf(request("GET", "/clients.json")).size()), clientsBefore);
}

TEST_F(INHTTPServerTest, NewDocument_LinesInOrderUnknownSkippedAndValuesChecked)
{
    ASSERT_TRUE(startServer());
    // Each value tests one rule: a discount rate given as a string, a code naming no currency, a
    // date with a +0100 offset, markup and %% in the subject, and a line of unknown type.
    const QByteArray body = R"({"type":"Invoice","client_id":")" + client->uniqueID().toUtf8() + R"(",
        "nr":"R-77","discount_rate":"5","currency_code":"XQZ","entry_date":"2014-03-07T09:05:00+0100",
        "subject":"Hello <b>%%x%%</b>",
        "lines":[{"type":"Item","title":"First","price":12.345,"quantity1":2},
                 {"type":"Bogus","title":"Skipped"},
                 {"type":"Subtotal","title":"Sum","price":5,"description":"ignored"},
                 {"type":"Note","description":"Thanks"}]})";
    const QString currencyBefore = invoice->currency()->code();
    const json d = jsonOf(request("POST", "/documents/new", body));
    EXPECT_EQ(text(d, "nr"), QStringLiteral("R-77"));
    EXPECT_EQ(text(d, "client_id"), client->uniqueID());
    // A rate posted as a string is not a number: the default stays.
    EXPECT_EQ(number(d, "discount_rate"), Decimal::zero());
    // A code that names no currency leaves the document's currency as it was.
    EXPECT_EQ(text(d, "currency_code"), currencyBefore);
    // 09:05 at +0100 is 08:05 UTC; comparing in UTC keeps the check apart from the zone the answer
    // writes the date in.
    EXPECT_EQ(QDateTime::fromString(text(d, "entry_date"), Qt::ISODate).toUTC(),
              QDateTime(QDate(2014, 3, 7), QTime(8, 5), Qt::UTC));
    // The subject comes back verbatim: neither the markup nor the %%x%% is escaped or replaced.
    EXPECT_EQ(text(d, "subject"), QStringLiteral("Hello <b>%%x%%</b>"));
    // Four lines posted, Bogus skipped, so three remain, in their posted order.
    ASSERT_EQ(d["lines"].size(), 3u);
    EXPECT_EQ(text(d["lines"][0], "title"), QStringLiteral("First"));
    // 12.345 keeps all three decimals; the price is not rounded to cents on the way in.
    EXPECT_EQ(number(d["lines"][0], "price"), dec("12.345"));
    EXPECT_EQ(text(d["lines"][1], "title"), QStringLiteral("Sum"));
    // The subtotal's posted description is not kept, so the text comes back empty.
    EXPECT_EQ(text(d["lines"][1], "description"), QString());
    EXPECT_EQ(text(d["lines"][2], "description"), QStringLiteral("Thanks"));
}

TEST_F(INHTTPServerTest, NewItemProjectAndCatalogue)
{
    ASSERT_TRUE(startServer());
    // Of the posted values, the price, colour and catalogue name are checked below.
    const json item = jsonOf(request("POST", "/items/new", R"({"title":"Bread","net_price":3.40,"color":"mauve","currency_code":"USD","catalog":"Bakery"})"));
    EXPECT_EQ(number(item, "net_price"), dec("3.40"));
    // mauve is not accepted as a colour, and white comes back instead.
    EXPECT_EQ(text(item, "color"), QStringLiteral("white"));
    EXPECT_EQ(text(item, "catalog"), QStringLiteral("Bakery"));
    const json project = jsonOf(request("POST", "/projects/new", R"({"name":"Kiosk","is_active":false,"client_id":")" + client->uniqueID().toUtf8() + "\"}"));
    EXPECT_EQ(text(project, "name"), QStringLiteral("Kiosk"));
    // A posted false is kept rather than replaced by a default of true.
    EXPECT_EQ(project["is_active"], false);
    EXPECT_EQ(text(project, "client_id"), client->uniqueID());
    const json catalogue = jsonOf(request("POST", "/catalogs/new", R"({"title":"Cakes","id":"ignored"})"));
    EXPECT_EQ(text(catalogue, "title"), QStringLiteral("Cakes"));
    // The id posted for the catalogue is not taken; the server gives it one of its own.
    EXPECT_NE(text(catalogue, "id"), QStringLiteral("ignored"));
}

// Its own suite: rendering some sixty pages is the slowest step of the API's tests.
class INHTTPServerLargeDocumentTest : public APIFixture { };

TEST_F(INHTTPServerLargeDocumentTest, DocumentPDF_TwoThousandLinesPassQpdf)
{
    // Lines made directly (the line controller renumbers the whole document on every insert).
    const int first = int(invoice->lineItems().size());
    // Orders continue after the invoice's existing lines, so the 2000 new lines follow them
    // without sharing an order.
    for (int i = 0; i < 2000; ++i) {
        auto *line = insert<MOLineItem>();
        line->setType(MOLineItem::kItem);
        line->setOrder(first + i);
        line->setTitle(QStringLiteral("Line %1").arg(i));
        line->setQuantity1(Decimal(1));
        line->setPrice(dec("1.25"));
        line->setEntry(invoice);
    }
    // Started after the inserts, so the rendered PDF holds all 2000 lines.
    ASSERT_TRUE(startServer());
    const QByteArray response = request("GET", "/document/" + invoice->uniqueID().toUtf8() + ".pdf");
    ASSERT_EQ(statusOf(response), 200) << bodyOf(response).toStdString();
    EXPECT_EQ(headerOf(response, "content-type"), QByteArray("application/pdf"));
    const QByteArray pdf = bodyOf(response);
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // The whole file must pass qpdf's structural check, not only begin with the PDF header.
    EXPECT_TRUE(PdfToolSupport::qpdfCheckPasses(pdf));
}

TEST_F(INHTTPServerTest, DocumentWithoutLayout_AnswersAnErrorNotACrash)
{
    // Both the document's own layout and its type's are cleared, so rendering finds none.
    invoice->setLayout(nullptr);
    invoice->entryType()->setLayout(nullptr);
    ASSERT_TRUE(startServer());
    const QByteArray response = request("GET", "/document/" + invoice->uniqueID().toUtf8() + ".pdf");
    // Answered with 500 and a message instead of bringing the server down.
    EXPECT_EQ(statusOf(response), 500);
    EXPECT_TRUE(bodyOf(response).startsWith("The document could not be rendered"));
}

TEST_F(INHTTPServerTest, DigestCredentials_ThroughCurl)
{
    // Written before the start, so the server reads these options instead of writing its own.
    const QString optionsPath = location->pathForResource(INHTTPServer::kOptionsFileName);
    ASSERT_TRUE(PropertyList::writeFile(QVariantMap{{QStringLiteral("useCredentials"), true},
                                                    {QStringLiteral("username"), QStringLiteral("anna")},
                                                    {QStringLiteral("password"), QStringLiteral("s3cret")},
                                                    {QStringLiteral("serviceName"), QStringLiteral("Shop API")}},
                                        optionsPath, PropertyList::Format::Xml));
    auto server = startServer();
    ASSERT_TRUE(server);
    const QString url = QStringLiteral("http://127.0.0.1:%1/clients.json").arg(port);
    // offMain keeps curl off the main thread while the test waits, so the server is not held up by
    // the test's own wait.
    auto curl = [&](const QString &user) {
        return offMain([&] {
            return run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-i"), QStringLiteral("--digest"),
                                                QStringLiteral("-u"), user, url});
        });
    };
    const ProcessResult granted = curl(QStringLiteral("anna:s3cret"));
    // curl's first try is refused with the challenge, its answer passes.
    EXPECT_TRUE(granted.output.contains("realm=\"Shop API\"")) << granted.output.toStdString();
    EXPECT_TRUE(granted.output.contains("HTTP/1.1 200 OK")) << granted.output.toStdString();
    EXPECT_TRUE(granted.output.contains(client->uniqueID().toUtf8()));
    // A wrong password and an unknown user name are both refused with 401 and never reach 200.
    for (const QString &wrong : {QStringLiteral("anna:guess"), QStringLiteral("otto:s3cret")}) {
        const ProcessResult refused = curl(wrong);
        EXPECT_FALSE(refused.output.contains("HTTP/1.1 200")) << wrong.toStdString();
        EXPECT_TRUE(refused.output.contains("HTTP/1.1 401")) << wrong.toStdString();
    }
    // A body that would follow a refused head is never read: the 401 closes the connection instead.
    const QByteArray response = request("POST", "/clients/new", "{}");
    EXPECT_EQ(statusOf(response), 401);
    EXPECT_EQ(headerOf(response, "Connection"), QByteArray("close"));
    // With credentials in use no warning is given; the next test shows one when they are off.
    EXPECT_TRUE(server->credentialsWarning().isEmpty());
}

TEST_F(INHTTPServerTest, OptionsFile_WrittenOwnerOnlyAndKeptAcrossStarts)
{
    // No options file exists yet, so this first start writes one with generated values.
    auto first = startServer();
    ASSERT_TRUE(first);
    const QString optionsPath = location->pathForResource(INHTTPServer::kOptionsFileName);
    ASSERT_TRUE(QFileInfo::exists(optionsPath));
    // No read or write bit for group or others may be set; only the owner reads the stored
    // options.
    EXPECT_EQ(QFileInfo(optionsPath).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    const QVariantMap options = PropertyList::readFile(optionsPath).toMap();
    EXPECT_EQ(options.value(QStringLiteral("useCredentials")), QVariant(false));
    const QString name = options.value(QStringLiteral("serviceName")).toString();
    // The generated name is Ambrel- and four more characters, eleven in all.
    EXPECT_TRUE(name.startsWith(QStringLiteral("Ambrel-")) && name.size() == 11) << name.toStdString();
    // Credentials are off by default, and the server warns about it.
    EXPECT_FALSE(first->credentialsWarning().isEmpty());
    // Starting a running server again gives the same server.
    EXPECT_EQ(startServer(), first);
    // Stopped on purpose, so the next start makes a new server object that reads the kept file.
    INHTTPServerPool::shared().stopServer(*context);
    EXPECT_FALSE(INHTTPServerPool::shared().isServerRunning(*context));
    auto second = startServer();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // The new server takes the name from the file instead of generating another.
    EXPECT_EQ(second->name(), name);
}

TEST_F(INHTTPServerTest, StartPage_ShowsTheAddressEscaped)
{
    ASSERT_TRUE(startServer());
    const QByteArray page = bodyOf(request("GET", "/"));
    // The port the fixture listens on shows in the page as a full address.
    EXPECT_TRUE(page.contains("http://127.0.0.1:" + QByteArray::number(port) + "/")) << page.toStdString();
    // The %%host%% placeholder in the page is replaced.
    EXPECT_FALSE(page.contains("%%host%%"));
    // A Host field that is no host name is not shown at all; markup never reaches the page.
    const quint16 serverPort = port;
    const QByteArray hostile = offMain([=] {
        RawClient raw(serverPort);
        // A Host made of markup with a port after it, sent as it stands by a raw socket.
        raw.send("GET / HTTP/1.1\r\nHost: <script>alert(1)</script>:80\r\n\r\n");
        return raw.receiveResponse(10000);
    });
    // The page is still served: the bad Host only keeps the address off it.
    EXPECT_EQ(statusOf(hostile), 200);
    EXPECT_FALSE(hostile.contains("<script>alert"));
}

TEST_F(INHTTPServerTest, PythonScript_ReadsAndCreatesAsAUserWould)
{
    ASSERT_TRUE(startServer());
    // The script lists the clients, creates one over a single connection, reads it back by the
    // returned id, then asks for a document that does not exist, and prints the count, company,
    // number and the last status on one line.
    const QString script = QStringLiteral(R"(
import http.client, json, sys, urllib.request
port = int(sys.argv[1])
clients = json.load(urllib.request.urlopen("http://127.0.0.1:%d/clients.json" % port))
conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
conn.request("POST", "/clients/new", body=json.dumps({"company": "Script GmbH", "nr": "S-1"}))
made = json.loads(conn.getresponse().read())
conn.request("GET", "/client/%s.json" % made["id"])
again = json.loads(conn.getresponse().read())
conn.request("GET", "/document/no-such-id.json")
missing = conn.getresponse()
missing.read()
print(len(clients), again["company"], again["nr"], missing.status)
)");
    const ProcessResult result = offMain([&] {
        return run(QStringLiteral("python3"), {QStringLiteral("-c"), script, QString::number(port)});
    });
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // 1 is the fixture's single client, counted before the script posted its own.
    EXPECT_EQ(result.output.trimmed(), QByteArray("1 Script GmbH S-1 404"));
}

TEST_F(INHTTPServerTest, BurstOfRequests_LeavesTheMainThreadTurnsBetweenThem)
{
    ASSERT_TRUE(startServer());
    // Each change is one item of work on the main thread: a timer of the window keeps firing between
    // them however many requests wait. (Reads would be answered off the main thread, or kept.)
    std::atomic<int> handled = 0;
    int ticksDuringBurst = 0;
    QTimer ticker;
    // An interval of zero fires on every turn of the event loop, so the tick count measures how
    // often the loop turns.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const int done = handled.load();
        // Only ticks between the first and the last handled post count, that is while the burst is
        // under way.
        if (done > 0 && done < 40)
            ++ticksDuringBurst;
    });
    ticker.start();
    const quint16 serverPort = port;
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i) {
        // Four threads posting ten times each: 40 posts, the count the wait below expects.
        clients.emplace_back([&, serverPort, i] {
            RawClient raw(serverPort);
            for (int j = 0; j < 10; ++j) {
                // Content-Length 2 is the length of the {} body that follows.
                raw.send("POST /clients/new HTTP/1.1\r\nHost: t\r\nContent-Length: 2\r\n\r\n{}");
                if (statusOf(raw.receiveResponse(30000)) == 200)
                    ++handled;
            }
        });
    }
    // waitFor lets the main thread run while it waits, so the posts it must answer can be handled.
    waitFor([&] { return handled.load() == 40; }, 60000);
    for (auto &thread : clients)
        thread.join();
    ticker.stop();
    EXPECT_EQ(handled.load(), 40);
    // More than five turns during the burst shows the posts were answered one item at a time, with
    // other work between them.
    EXPECT_GT(ticksDuringBurst, 5);
}

TEST_F(INHTTPServerTest, KeptAnswers_NeverHideAnEdit)
{
    ASSERT_TRUE(startServer());
    const QByteArray target = "/client/" + client->uniqueID().toUtf8() + ".json";
    EXPECT_EQ(text(jsonOf(request("GET", target)), "company"), QStringLiteral("Fernwood Bakery GmbH"));
    // Asked twice, so the second answer can come from the one kept.
    EXPECT_EQ(text(jsonOf(request("GET", target)), "company"), QStringLiteral("Fernwood Bakery GmbH"));
    // An unsaved edit in the window, made between two requests.
    client->setCompany(QStringLiteral("Fernwood & Sons"));
    // The unsaved edit shows at once, although an answer for this path was kept before it.
    EXPECT_EQ(text(jsonOf(request("GET", target)), "company"), QStringLiteral("Fernwood & Sons"));
    // A record made through the API shows in the next list.
    const int before = int(jsonOf(request("GET", "/clients.json")).size());
    request("POST", "/clients/new", "{}");
    // The client posted just before makes the list one longer; an answer kept from before the post
    // would not.
    EXPECT_EQ(int(jsonOf(request("GET", "/clients.json")).size()), before + 1);
}

// A query string makes no answer anew: the answer kept for the path serves it. While long work holds the
// database nothing can be made, so only a kept answer can come back (before, "?2" asked for the work
// again: a client could have the main thread render a PDF for every request).
TEST_F(INHTTPServerTest, AQueryString_IsAnsweredFromTheAnswerKeptForThePath)
{
    ASSERT_TRUE(startServer());
    const QByteArray clientPath = "/client/" + client->uniqueID().toUtf8() + ".json";
    for (const QByteArray &path : {QByteArray("/clients.json"), clientPath}) {
        SCOPED_TRACE(path.toStdString());
        // The first request, with its own query, makes the answer kept for the path.
        const QByteArray first = request("GET", path + "?v=1");
        ASSERT_EQ(statusOf(first), 200);
        // Made only after that answer exists: while the hold lasts nothing new can be made, so a
        // 200 with the same body can only be the kept answer.
        const TimerHold longWork;
        // A new value, extra parameters with a percent escape, and no query at all are all served
        // alike.
        for (const char *query : {"?v=2", "?download=1&x=%41", ""}) {
            SCOPED_TRACE(query);
            const QByteArray again = request("GET", path + query);
            EXPECT_EQ(statusOf(again), 200) << again.toStdString();
            EXPECT_EQ(bodyOf(again), bodyOf(first));
        }
    }
}

// While long work holds the database (an import saving page by page, an export, a backup), a request the
// main thread would answer is asked to come back (an edit would otherwise join an import's pages and go
// with them on a cancel): nothing is made, an answer kept from before is still served, and everything is
// answered again once the work ended.
TEST_F(INHTTPServerTest, WhileLongWorkHoldsTheDatabase_RequestsComeBackLaterAndChangeNothing)
{
    ASSERT_TRUE(startServer());
    // Read before the hold, so an answer for /clients.json is kept and can be served during it.
    const QByteArray keptList = request("GET", "/clients.json");
    ASSERT_EQ(statusOf(keptList), 200);
    // Two posts and two reads that this test has not asked for yet, so none of them has a kept
    // answer.
    const struct {
        const char *method;
        const char *target;
        const char *body;
    } cases[] = {
        {"POST", "/clients/new", "{}"},
        {"POST", "/documents/new", R"({"type":"Invoice"})"},
        {"GET", "/documents.json", nullptr},
        {"GET", "/info.json", nullptr},
    };
    {
        const TimerHold longWork;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.method) + ' ' + c.target);
            const QByteArray answer = request(c.method, c.target, c.body ? QByteArray(c.body) : QByteArray());
            // 503 with Retry-After 1 asks the client to try again in a second.
            EXPECT_EQ(statusOf(answer), 503) << answer.toStdString();
            EXPECT_EQ(headerOf(answer, "Retry-After"), "1");
        }
        // None of the refused posts left a record pending.
        EXPECT_FALSE(context->hasChanges());
        const QByteArray kept = request("GET", "/clients.json");
        EXPECT_EQ(statusOf(kept), 200);
        // Byte for byte the list read before the hold.
        EXPECT_EQ(bodyOf(kept), bodyOf(keptList));
    }
    // The hold ended with the block, so the same post now succeeds and becomes a change.
    EXPECT_EQ(statusOf(request("POST", "/clients/new", "{}")), 200);
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(statusOf(request("GET", "/documents.json")), 200);
}

// A request that only reads is answered from a read context of its own, on the connection's thread: here
// the main thread waits for each answer without turning its event loop once (a long edit, a render), and
// the answers still come. While the window holds an edit it has not saved, reads are answered on the
// main thread again and show it; once it is saved, the read contexts show it too, not what they read
// before it.
TEST_F(INHTTPServerTest, Reads_AreAnsweredWhileTheMainThreadIsBusy_AndShowEveryChangeSavedOrNot)
{
    ASSERT_TRUE(startServer());
    const quint16 serverPort = port;
    // std::async with launch::async sends the request from a new thread, and get() blocks the main
    // thread until the answer is in, so its event loop does not turn meanwhile.
    const auto whileMainThreadWaits = [serverPort](const QByteArray &target) {
        std::future<QByteArray> answer = std::async(std::launch::async, [serverPort, target] {
            RawClient raw(serverPort);
            raw.send("GET " + target + " HTTP/1.1\r\nHost: t\r\n\r\n");
            return raw.receiveResponse(10000);
        });
        return answer.get();
    };
    const QByteArray detail = "/client/" + client->uniqueID().toUtf8() + ".json";
    const QByteArray list = whileMainThreadWaits("/clients.json");
    ASSERT_EQ(statusOf(list), 200) << list.toStdString();
    EXPECT_EQ(jsonOf(list).size(), 1u);
    EXPECT_EQ(text(jsonOf(whileMainThreadWaits(detail)), "company"), QStringLiteral("Fernwood Bakery GmbH"));
    const INJSON::json documents = jsonOf(whileMainThreadWaits("/documents.json"));
    // The fixture also holds an attachable document, which the list leaves out.
    ASSERT_EQ(documents.size(), 1u) << "the attachment is left out";
    EXPECT_EQ(text(documents[0], "nr"), invoice->nr());

    // From here the window holds an unsaved edit, so this read goes through the request helper
    // instead of a blocked main thread.
    client->setCompany(QStringLiteral("Fernwood & Sons"));
    EXPECT_EQ(text(jsonOf(request("GET", detail)), "company"), QStringLiteral("Fernwood & Sons"));
    // After the save the read again waits on a blocked main thread and must show the saved
    // company, not what the read contexts held before.
    ASSERT_TRUE(context->save());
    EXPECT_EQ(text(jsonOf(whileMainThreadWaits(detail)), "company"), QStringLiteral("Fernwood & Sons"));
}

// Many clients asking at once right after each save share the answers made for them, and every one of
// them sees the save: none is given an answer made before it, kept or still being made.
TEST_F(INHTTPServerTest, ManyClientsAtOnceAfterEachSave_AllSeeIt)
{
    ASSERT_TRUE(startServer());
    const quint16 serverPort = port;
    const QByteArray detail = "/client/" + client->uniqueID().toUtf8() + ".json";
    // Twelve clients each round: even ones ask for the list and odd ones for the detail, six of
    // each.
    constexpr int kClients = 12;
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        const QString company = QStringLiteral("Fernwood, round %1").arg(round);
        // A new company each round, saved before any request, so an answer made in an earlier
        // round would show the old name.
        client->setCompany(company);
        ASSERT_TRUE(context->save());
        // The list shows name1, the primary name, which contains the company.
        const QString name = client->primaryName();
        ASSERT_TRUE(name.contains(company));
        // The main thread waits meanwhile: these are answered from the read contexts.
        std::vector<std::future<QByteArray>> answers;
        for (int i = 0; i < kClients; ++i) {
            // Each thread opens its own connection, so all twelve requests can be in flight
            // together.
            answers.push_back(std::async(std::launch::async, [serverPort, target = i % 2 ? detail : QByteArray("/clients.json")] {
                RawClient raw(serverPort);
                raw.send("GET " + target + " HTTP/1.1\r\nHost: t\r\n\r\n");
                return raw.receiveResponse(30000);
            }));
        }
        for (int i = 0; i < kClients; ++i) {
            const QByteArray answer = answers[size_t(i)].get();
            ASSERT_EQ(statusOf(answer), 200) << answer.left(300).toStdString();
            const INJSON::json value = jsonOf(answer);
            // Odd indexes asked for the detail; even ones hold the list and check its first entry.
            if (i % 2)
                EXPECT_EQ(text(value, "company"), company);
            else
                EXPECT_EQ(text(value[0], "name1"), name);
        }
    }
}
