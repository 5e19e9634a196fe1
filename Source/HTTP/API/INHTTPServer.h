// The JSON API over one open database: a routed HTTP server bound to the database's main context and
// location, announced as "_http._tcp." with the database id, optionally protected by Digest credentials
// ("HTTPServer.plist" in this device's folder holds the options). Route handlers run on the main thread,
// one request at a time. Made and started through INHTTPServerPool (main thread); the credentials are read
// from the connections' queue too, under a lock.
#pragma once

#include "HTTP/Routing/RoutedHTTPServer.h"

#include <QHash>
#include <QVariantMap>

#include <mutex>

class INDBLocationCoordinator;
class INJSONForm;
class ManagedObjectContext;

class INHTTPServer : public RoutedHTTPServer
{
public:
    static const QString kOptionsFileName; // "HTTPServer.plist"
    static const QString kServiceType;     // "_http._tcp."

    // Answers kept for reuse until the database changes, at most this many.
    static constexpr int kMaxCachedAnswers = 256;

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

private:
    INHTTPServer(const INDBLocationCoordinator &location, ManagedObjectContext &context);
    void setupServer();
    void setupRoutes();
    // Answers a GET from the kept answers, or runs the handler and keeps a successful answer (main thread).
    void respondCached(RouteRequest &request, RouteResponse &response, const std::function<void()> &handler);
    void forgetCachedAnswers();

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
    struct CachedAnswer
    {
        QByteArray body;
        HTTPResponse::Headers headers;
    };
    QHash<QByteArray, CachedAnswer> m_cache; // by request target; main thread
    QList<QMetaObject::Connection> m_changeConnections;
    mutable std::mutex m_optionsMutex;
    bool m_useCredentials = false;
    QString m_username;
    QString m_password;
};
