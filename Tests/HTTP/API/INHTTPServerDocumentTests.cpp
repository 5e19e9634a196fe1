// The service as the application runs it: a database made by the storage code, opened as a database
// document whose HTTP service is the server pool, switched on, read by real clients, and closed.
#include "HTTP/API/INHTTPServer.h"
#include "HTTP/API/INHTTPServerPool.h"
#include "HTTP/API/INJSON.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Model/Controllers/INClientController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Document/INDBCreator.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/NewDatabase/INDBDefaultContent.h"
#include "Storage/Package/INDBLocationCoordinator.h"

#include "HTTP/HTTPTestSupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace HTTPTest;
using json = INJSON::json;

namespace {

class INHTTPServerDocumentTest : public ::testing::Test
{
protected:
    INHTTPServerDocumentTest()
        : m_defaults(std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat))
    {
        m_defaults.setValue(QStringLiteral("DEVICE-HTTP"), QString::fromLatin1(SPUniqueIDGenerator::kDeviceIDKey));
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Error error;
        services = AmbrelDocumentServices::standard(&error);
        ASSERT_TRUE(services.model) << error.toString().toStdString();
        services.defaults = &m_defaults;
        services.httpService = &INHTTPServerPool::shared();
        packagePath = m_dir.filePath(QStringLiteral("Quayside.ambreldb3"));
        const QVariantMap preferences {
            {QStringLiteral("storeOwner"), QVariantMap{{QStringLiteral("company"), QStringLiteral("Quayside Ropes")}}},
            {QStringLiteral("locales"), QVariantList{QStringLiteral("de_DE")}},
        };
        NotificationCenter center;
        INDocumentController controller(center);
        INDBDefaultContent content(&MOLayoutContent::insertNewLayoutFromBundle);
        ASSERT_TRUE(INDBCreator::createDatabaseAtPath(packagePath, preferences, services, &content, controller, center, &error))
            << error.toString().toStdString();
    }

    // The JSON of each path, fetched by Python's urllib as a user's script would; the event loop runs meanwhile.
    static json fetch(quint16 port, const QStringList &paths)
    {
        const QString script = QStringLiteral(R"(
import json, sys, urllib.request
port = int(sys.argv[1])
out = []
for path in sys.argv[2:]:
    with urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), timeout=60) as answer:
        out.append(json.loads(answer.read()))
print(json.dumps(out))
)");
        const ProcessResult result = offMain([&] {
            return run(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script, QString::number(port)} + paths);
        });
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        QString error;
        return INJSON::parse(result.output, &error).value_or(json());
    }

    static QString text(const json &object, const char *name)
    {
        return object.is_object() && object.contains(name) && object[name].is_string()
                   ? QString::fromStdString(object[name].get<std::string>())
                   : QString();
    }

    static quint16 portOf(const ManagedObjectContext &context)
    {
        const std::shared_ptr<INHTTPServer> server = INHTTPServerPool::shared().serverForManagedObjectContext(context);
        return server ? server->listeningPort() : 0;
    }

    QTemporaryDir m_dir;
    UserDefaults m_defaults;
    INDocumentServices services;
    QString packagePath;
};

} // namespace

TEST_F(INHTTPServerDocumentTest, DatabaseDocument_ServesThroughThePoolUntilClosedAndAgainWhenReopened)
{
    Error error;
    QString clientID;
    quint16 port = 0;
    {
        INPersistentDocument document(services);
        ASSERT_TRUE(document.open(packagePath, &error)) << error.toString().toStdString();
        ManagedObjectContext &context = *document.managedObjectContext();
        EXPECT_FALSE(services.httpService->isServerRunning(context));
        MOClient *client = INClientController(context).createDefaultClient(NumberTearing::TearNext);
        client->setCompany(QStringLiteral("Harbour Chandlery"));
        clientID = client->uniqueID();
        ASSERT_TRUE(document.save(&error)) << error.toString().toStdString();

        // Switched on as the user does: the service of the open database.
        ASSERT_TRUE(services.httpService->startServer(context, *document.locationCoordinator(), &error))
            << error.toString().toStdString();
        EXPECT_TRUE(services.httpService->isServerRunning(context));
        port = portOf(context);
        ASSERT_NE(port, 0);
        const json answers = fetch(port, {QStringLiteral("/info.json"), QStringLiteral("/clients.json")});
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(text(answers[0], "database"),
                  document.locationCoordinator()->infoDictionary().value(QStringLiteral("DatabaseID")).toString());
        ASSERT_EQ(answers[1].size(), 1u);
        EXPECT_EQ(text(answers[1][0], "id"), clientID);
        EXPECT_EQ(text(answers[1][0], "name1"), client->primaryName());

        ASSERT_TRUE(document.close(&error)) << error.toString().toStdString();
        EXPECT_TRUE(offMain([port] { return !RawClient(port).isConnected(); }));
    }

    // It ran at the last close: opening the database starts it again, with what was saved.
    INPersistentDocument again(services);
    ASSERT_TRUE(again.open(packagePath, &error)) << error.toString().toStdString();
    EXPECT_TRUE(services.httpService->isServerRunning(*again.managedObjectContext()));
    const quint16 reopenedPort = portOf(*again.managedObjectContext());
    ASSERT_NE(reopenedPort, 0);
    const json answers = fetch(reopenedPort, {QStringLiteral("/client/%1.json").arg(clientID)});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(text(answers[0], "company"), QStringLiteral("Harbour Chandlery"));
    ASSERT_TRUE(again.close(&error)) << error.toString().toStdString();
    EXPECT_TRUE(offMain([reopenedPort] { return !RawClient(reopenedPort).isConnected(); }));
}

// Answers are kept and served without the main thread; none of them may outlive a change of the database.
TEST_F(INHTTPServerDocumentTest, SaveThenRequest_ShowsTheSaveEveryTime)
{
    Error error;
    INPersistentDocument document(services);
    ASSERT_TRUE(document.open(packagePath, &error)) << error.toString().toStdString();
    ManagedObjectContext &context = *document.managedObjectContext();
    MOClient *client = INClientController(context).createDefaultClient(NumberTearing::TearNext);
    client->setCompany(QStringLiteral("Round -1"));
    ASSERT_TRUE(document.save(&error)) << error.toString().toStdString();
    ASSERT_TRUE(services.httpService->startServer(context, *document.locationCoordinator(), &error))
        << error.toString().toStdString();
    const QByteArray get = "GET /client/" + client->uniqueID().toUtf8() + ".json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    RawClient connection(portOf(context));
    ASSERT_TRUE(connection.isConnected());
    auto company = [&](const QByteArray &response) {
        QString parseError;
        return text(INJSON::parse(bodyOf(response), &parseError).value_or(json()), "company");
    };
    auto request = [&] {
        connection.send(get);
        return connection.receiveResponse(60000);
    };

    for (int round = 0; round < 20; ++round) {
        const QString previous = QStringLiteral("Round %1").arg(round - 1);
        // Made on the main thread and kept...
        EXPECT_EQ(company(offMain(request)), previous) << round;
        // ...then served while the main thread waits here and runs nothing.
        QByteArray blocked;
        std::thread waiting([&] {
            connection.send(get);
            blocked = connection.receiveResponse(5000);
        });
        waiting.join();
        EXPECT_EQ(company(blocked), previous) << round;
        if (blocked.isEmpty())
            offMain([&] { return connection.receiveResponse(60000); }); // the late answer, so the next one pairs up

        client->setCompany(QStringLiteral("Round %1").arg(round));
        ASSERT_TRUE(document.save(&error)) << error.toString().toStdString();
        EXPECT_EQ(company(offMain(request)), QStringLiteral("Round %1").arg(round)) << round;
        // An edit not saved yet counts as well.
        client->setCompany(QStringLiteral("Unsaved %1").arg(round));
        EXPECT_EQ(company(offMain(request)), QStringLiteral("Unsaved %1").arg(round)) << round;
        // Saved now: an edit left pending would be saved by the document's next-turn save at any moment,
        // perhaps just after the next answer was kept, and rightly make that answer stale.
        client->setCompany(QStringLiteral("Round %1").arg(round));
        ASSERT_TRUE(document.save(&error)) << error.toString().toStdString();
    }
    ASSERT_TRUE(document.close(&error)) << error.toString().toStdString();
}
