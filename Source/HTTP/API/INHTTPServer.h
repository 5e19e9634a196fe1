// The JSON API over one open database: a routed HTTP server bound to the database's main context and
// location, announced as "_http._tcp." with the database id, optionally protected by Digest credentials
// ("HTTPServer.plist" in this device's folder holds the options). Route handlers run on the main thread,
// one request at a time; successful GET answers are kept while the database stays unchanged and served
// from there on the connections' queue, without the main thread. Made and started through
// INHTTPServerPool (main thread); the credentials and kept answers are read from the connections' queue
// too, under locks.
#pragma once

#include "HTTP/API/INHTTPKeptAnswers.h"
#include "HTTP/Routing/RoutedHTTPServer.h"

#include <QVariantMap>

#include <atomic>
#include <mutex>
#include <optional>

class INDBLocationCoordinator;
class INJSONForm;
class ManagedObjectContext;

class INHTTPServer : public RoutedHTTPServer
{
public:
    static const QString kOptionsFileName; // "HTTPServer.plist"
    static const QString kServiceType;     // "_http._tcp."

    using KeptAnswer = INHTTPKeptAnswers::Answer;

    static std::shared_ptr<INHTTPServer> create(const INDBLocationCoordinator &location, ManagedObjectContext &context);
    ~INHTTPServer() override;

    QVariantMap options() const;
    void setOptions(const QVariantMap &options);
    // Writes the options file with owner-only access (it holds the password in plain text).
    [[nodiscard]] bool writeOptions(const QString &path, Error *error = nullptr) const;
    static QVariantMap readOptions(const QString &path);
    // What the user should be told about the protection of a running service; empty when it is protected.
    QString credentialsWarning() const;

    QString URL() const;
    QString serviceName() const;
    bool useCredentials() const;
    QString username() const;
    QString password() const;
    ManagedObjectContext &managedObjectContext() const { return m_context; }
    QString databaseID() const { return m_databaseID; }

    // The folder served for paths no route answers: the resources' web root, unpacked once per process.
    static QString webRootPath();

    // The kept answer to a GET of `url` while nothing of the database changed since it was made; any thread.
    std::optional<KeptAnswer> keptAnswer(const QUrl &url) const;

private:
    INHTTPServer(const INDBLocationCoordinator &location, ManagedObjectContext &context);
    void setupServer();
    void setupRoutes();
    // Answers a GET from the kept answers, or runs the handler and keeps a successful answer (main thread).
    void respondKept(RouteRequest &request, RouteResponse &response, const std::function<void()> &handler);

    void handleClientList(RouteRequest &, RouteResponse &);
    void handleNewClient(RouteRequest &, RouteResponse &);
    void handleClientDetail(RouteRequest &, RouteResponse &);
    void handleClientDocumentList(RouteRequest &, RouteResponse &);
    void handleProjectList(RouteRequest &, RouteResponse &);
    void handleNewProject(RouteRequest &, RouteResponse &);
    void handleProjectDocumentList(RouteRequest &, RouteResponse &);
    void handleDocumentList(RouteRequest &, RouteResponse &);
    void handleNewDocument(RouteRequest &, RouteResponse &);
    void handleDocumentDetail(RouteRequest &, RouteResponse &);
    void handleDocumentPDF(RouteRequest &, RouteResponse &);
    void handleCategoryList(RouteRequest &, RouteResponse &);
    void handleNewCategory(RouteRequest &, RouteResponse &);
    void handleCategoryItemList(RouteRequest &, RouteResponse &);
    void handleItemList(RouteRequest &, RouteResponse &);
    void handleNewItem(RouteRequest &, RouteResponse &);
    void handleInfo(RouteRequest &, RouteResponse &);
    void handleStartPage(RouteRequest &, RouteResponse &);

    ManagedObjectContext &m_context;
    QString m_databaseID;
    QString m_databaseFileName;
    std::unique_ptr<INJSONForm> m_form;
    // The context's change count, shared: a connection may still ask for a kept answer as the context goes.
    std::shared_ptr<const std::atomic<quint64>> m_changes;
    INHTTPKeptAnswers m_kept; // by request target
    mutable std::mutex m_optionsMutex;
    bool m_useCredentials = false;
    QString m_username;
    QString m_password;
};
