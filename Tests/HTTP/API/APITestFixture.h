// The sample database (default content with the shipped layouts, a client) in a package with its own
// location, a few more records of every kind the API shows, and its JSON API started through the server
// pool on loopback.
#pragma once

#include "HTTP/API/INHTTPServer.h"
#include "HTTP/API/INHTTPServerPool.h"
#include "HTTP/API/INJSON.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Controllers/INItemController.h"
#include "Model/Controllers/INProjectController.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOProject.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Package/INDBLocationCoordinator.h"

#include "HTTP/HTTPTestSupport.h"
#include "SampleDatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace APITest {

// Reads a decimal from a Latin-1 literal; the records below use it for prices and quantities.
inline Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

// Each test gets its own temporary package, database and records. A server runs only after the
// test calls startServer, and its port is then kept for request.
class APIFixture : public ::testing::Test
{
protected:
    // The package directory and its Info.plist with a DatabaseID come first, then the location
    // coordinator for that package, whose resource path is where the database opens. Any ASSERT
    // that fails here skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        packagePath = m_dir.filePath(QStringLiteral("Shop.ambreldb3"));
        ASSERT_TRUE(QDir().mkpath(packagePath));
        ASSERT_TRUE(PropertyList::writeFile(QVariantMap{{QStringLiteral("DatabaseID"), QStringLiteral("DB-4711")}},
                                            packagePath + QStringLiteral("/Info.plist"), PropertyList::Format::Xml));
        location = std::make_unique<INDBLocationCoordinator>(packagePath, QStringLiteral("DEVICE"));
        const QString store = location->pathForResource(QStringLiteral("Ambrel.db"));
        Error error;
        ASSERT_TRUE(m_database.open(store, QStringLiteral("de_DE"), &error)) << error.toString().toStdString();
        context = m_database.context.get();
        client = m_database.client;
        createRecords();
        // Saving once here means the server starts on records already stored.
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    }

    void TearDown() override
    {
        // Stops the pool's server for this context.
        INHTTPServerPool::shared().stopServer(*context);
    }

    std::shared_ptr<INHTTPServer> startServer()
    {
        Error error;
        // On failure, the error text goes into the test failure, null is returned and port keeps
        // its earlier value.
        std::shared_ptr<INHTTPServer> server = INHTTPServerPool::shared().startServerForManagedObjectContext(*context, *location, &error);
        EXPECT_TRUE(server) << error.toString().toStdString();
        if (server)
            port = server->listeningPort();
        return server;
    }

    // Inserts a new object of entity T, named by T's kEntityName.
    template<class T> T *insert() { return context->insertNewObject<T>(QString::fromLatin1(T::kEntityName)); }

    // One request on a new connection, answered while the main thread runs the handlers.
    QByteArray request(const QByteArray &method, const QByteArray &target, const QByteArray &body = {},
                       const QByteArray &extraHead = {})
    {
        // Copied into a local so that the lambda, which captures by value, never reads the fixture
        // from the other thread.
        const quint16 serverPort = port;
        return HTTPTest::offMain([=] {
            HTTPTest::RawClient client(serverPort);
            QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(serverPort) + "\r\n" + extraHead;
            // A default-constructed body is null, so a request without a body has no
            // Content-Length header. An empty but non-null body sends Content-Length: 0.
            if (!body.isNull())
                head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
            client.send(head + "\r\n" + body);
            // A HEAD answer has no body, so reading stops at the blank line after the headers and
            // uses a shorter limit than a full response.
            if (method == "HEAD")
                return client.receive(60000, [](const QByteArray &data) { return data.contains("\r\n\r\n"); });
            return client.receiveResponse(120000);
        });
    }

    // On a parse failure, the failure message shows the whole response, and a default json comes
    // back so the test can continue.
    INJSON::json jsonOf(const QByteArray &response)
    {
        QString error;
        const std::optional<INJSON::json> value = INJSON::parse(HTTPTest::bodyOf(response), &error);
        EXPECT_TRUE(value) << error.toStdString() << " in " << response.toStdString();
        return value.value_or(INJSON::json());
    }

    // Empty when the value is not an object, or the field is missing or not a string.
    static QString text(const INJSON::json &object, const char *name)
    {
        if (!object.is_object() || !object.contains(name) || !object[name].is_string())
            return {};
        return QString::fromStdString(object[name].get<std::string>());
    }

    // No value only when the field is missing; a present field goes to decimalValue as it is.
    static std::optional<Decimal> number(const INJSON::json &object, const char *name)
    {
        if (!object.is_object() || !object.contains(name))
            return std::nullopt;
        return INJSON::decimalValue(object[name]);
    }

    // Top-level keys in sorted order, for comparing an object's fields with an expected set.
    static std::set<std::string> keysOf(const INJSON::json &object)
    {
        std::set<std::string> keys;
        for (auto it = object.begin(); it != object.end(); ++it)
            keys.insert(it.key());
        return keys;
    }

    // Set in SetUp; the objects belong to the sample database's context.
    ManagedObjectContext *context = nullptr; // the sample database's
    std::unique_ptr<INDBLocationCoordinator> location;
    QString packagePath;
    quint16 port = 0;
    MOClient *client = nullptr;
    MOProject *project = nullptr;
    MOEntry *invoice = nullptr;
    MOEntry *attachment = nullptr;
    MOCategory *category = nullptr;
    MOItem *item = nullptr;

private:
    // Fills in the client and adds a project, a categorised item priced 95.10, an invoice for the
    // client in that project, and a Receipt entry.
    void createRecords()
    {
        client->setCompany(QStringLiteral("Fernwood Bakery GmbH"));
        client->setWebsite(QStringLiteral("https://fernwood.example"));
        client->defaultAddress()->setStreetNr(QStringLiteral("Mühlenweg 7"));

        project = INProjectController(*context).createProject(NumberTearing::TearNext);
        project->setName(QStringLiteral("Shop front"));
        project->setClient(client);

        category = insert<MOCategory>();
        category->setTitle(QStringLiteral("Services"));
        item = INItemController(*context).createDefaultItem(NumberTearing::TearNext);
        item->setTitle(QStringLiteral("Consulting hour"));
        item->setPrice(dec("95.10"));
        item->setCategory(category);
        item->setLabelColorIndex(3);

        INEntryController entries(*context);
        invoice = entries.createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        entries.assignClient(client, invoice);
        invoice->setProject(project);
        INEntryLineItemController lines(*context);
        const struct { const char *title; const char *quantity; const char *price; } rows[] = {
            {"Discovery workshop", "3", "0.10"}, {"Wireframes", "12", "80.05"}};
        for (const auto &row : rows) {
            // The position is the current line count, so each line goes at the end. The two rows
            // give 3 × 0.10 = 0.30 and 12 × 80.05 = 960.60.
            MOLineItem *line = lines.insertDefaultLineItemWithType(MOLineItem::kItem, invoice->lineItems().size(), invoice);
            line->setTitle(QString::fromLatin1(row.title));
            line->setQuantity1(dec(row.quantity));
            line->setPrice(dec(row.price));
        }
        // Appended after both item lines.
        MOLineItem *subtotal = lines.insertDefaultLineItemWithType(MOLineItem::kSubtotal, invoice->lineItems().size(), invoice);
        subtotal->setTitle(QStringLiteral("Subtotal"));

        MOEntryType *attachable = MOEntryType::insertEntryType(*context, true);
        attachable->setLabel(QStringLiteral("Receipt"));
        attachment = entries.createDefaultEntryWithType(attachable);
        entries.assignClient(client, attachment);
    }

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first and the database closes before the temporary
    // directory is removed.
    SampleDatabase m_database;
};

} // namespace APITest
