// The JSON API over one open database: a routed HTTP server bound to the database's main context and
// location, announced as "_http._tcp." with the database id, optionally protected by Digest credentials
// ("HTTPServer.plist" in this device's folder holds the options). Requests that change the database run
// on the main thread, one at a time. Requests that read are answered on the connections' threads from
// read contexts of their own (INHTTPReadContexts), several at a time, while the main context holds no
// change it has not saved; otherwise, and for PDFs (the layouts' scripts belong to the main thread), on
// the main thread, so that an answer shows every change made before it. Successful GET answers are kept
// while the database stays unchanged and served from there without any context. Made and started
// through INHTTPServerPool (main thread); the credentials and kept answers are read from the
// connections' threads too, under locks.
#pragma once

#include "HTTP/API/INHTTPKeptAnswers.h"
#include "HTTP/Routing/RoutedHTTPServer.h"

#include <QMetaObject>
#include <QVariantMap>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

class INDBLocationCoordinator;
class INHTTPReadContexts;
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
    using Reader = void (INHTTPServer::*)(RouteRequest &, RouteResponse &, ManagedObjectContext &, const INJSONForm &);
    enum class ReadsOn { AnyThread, MainThread };
    // Answers a GET (on the connection's thread): from the kept answers, else by running `reader` in a
    // read context or, where it must, on the main thread without holding the connection's queue,
    // keeping a successful answer.
    void respondToRead(RouteRequest &request, RouteResponse &response, ReadsOn where, Reader reader);
    // Answers in a read context what the store held at `count`, sharing the answer with the requests for
    // the same path at that count.
    void respondFromReadContexts(const QByteArray &target, RouteRequest &request, RouteResponse &response, quint64 count,
                                 Reader reader);
    // The kept answer for a target (the path the answers are kept by, as keptTarget() makes it).
    std::optional<KeptAnswer> keptAnswer(const QByteArray &target) const;
    // The kept answer for the target, when there is one: true once it was set as the response.
    bool respondFromKept(const QByteArray &target, RouteResponse &response) const;
    static void respondWith(RouteResponse &response, const KeptAnswer &answer);
    // Runs the handler and keeps a successful answer made while the main context's change count stayed
    // `count`.
    void respondKeeping(const QByteArray &target, RouteResponse &response, quint64 count,
                        const std::function<void()> &handler);

    void handleClientList(RouteRequest &, RouteResponse &, ManagedObjectContext &, const INJSONForm &);
    void handleNewClient(RouteRequest &, RouteResponse &);
    void handleClientDetail(RouteRequest &, RouteResponse &, ManagedObjectContext &, const INJSONForm &);
    void handleClientDocumentList(RouteRequest &, RouteResponse &, ManagedObjectContext &, const INJSONForm &);
    void handleProjectList(RouteRequest &, RouteResponse &, ManagedObjectContext &, const INJSONForm &);
    void handleNewProject(RouteRequest &, RouteResponse &);
    void handleProjectDocumentList(RouteRequest &, RouteResponse &, ManagedObjectContext &, const INJSONForm &);
    void handleDocumentList(RouteRequest &, RouteResponse &, ManagedObjectContext &, const INJSONForm &);
    void handleNewDocument(RouteRequest &, RouteResponse &);
    void handleDocumentDetail(RouteRequest &, RouteResponse &, ManagedObjectContext &, const INJSONForm &);
    void handleDocumentPDF(RouteRequest &, RouteResponse &, ManagedObjectContext &, const INJSONForm &);
    void handleCategoryList(RouteRequest &, RouteResponse &, ManagedObjectContext &, const INJSONForm &);
    void handleNewCategory(RouteRequest &, RouteResponse &);
    void handleCategoryItemList(RouteRequest &, RouteResponse &, ManagedObjectContext &, const INJSONForm &);
    void handleItemList(RouteRequest &, RouteResponse &, ManagedObjectContext &, const INJSONForm &);
    void handleNewItem(RouteRequest &, RouteResponse &);
    void handleInfo(RouteRequest &, RouteResponse &, ManagedObjectContext &, const INJSONForm &);
    void handleStartPage(RouteRequest &, RouteResponse &);

    ManagedObjectContext &m_context;
    QString m_databaseID;
    QString m_databaseFileName;
    std::unique_ptr<INJSONForm> m_form;
    // The context's change count, shared: a connection may still ask for a kept answer as the context goes.
    std::shared_ptr<const std::atomic<quint64>> m_changes;
    INHTTPKeptAnswers m_kept; // by path: the query makes no other answer
    std::unique_ptr<INHTTPReadContexts> m_readers; // none without a store
    // The change count of the main context when it last held no unsaved change; any other count: changes
    // not saved. Followed on the main thread.
    std::shared_ptr<std::atomic<quint64>> m_savedAt;
    std::vector<QMetaObject::Connection> m_contextObservations;
    mutable std::mutex m_optionsMutex;
    bool m_useCredentials = false;
    QString m_username;
    QString m_password;
};
