#include "HTTP/API/INHTTPServer.h"

#include "Additions/ContextAdditions.h"
#include "HTTP/API/INHTTPConnection.h"
#include "HTTP/API/INHTTPReadContexts.h"
#include "HTTP/API/INJSONForm.h"
#include "HTTP/Core/Responses/HTTPDataResponse.h"
#include "HTTP/Core/Responses/HTTPFileResponse.h"
#include "HTTP/HTTPLog.h"
#include "Layout/DataSources/MOEntryLayout.h"
#include "Model/Controllers/INClientController.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Controllers/INItemController.h"
#include "Model/Controllers/INProjectController.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOStoreOwner.h"
#include "Model/Entities/SubtotalRefreshHold.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/TimerHold.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Package/INDBLocationCoordinator.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

using json = INJSON::json;

const QString INHTTPServer::kOptionsFileName = QStringLiteral("HTTPServer.plist");
const QString INHTTPServer::kServiceType = QStringLiteral("_http._tcp.");

namespace {

const QString kUseCredentialsKey = QStringLiteral("useCredentials");
const QString kUsernameKey = QStringLiteral("username");
const QString kPasswordKey = QStringLiteral("password");
const QString kServiceNameKey = QStringLiteral("serviceName");

void respondJSON(RouteResponse &response, const json &value)
{
    response.respondWithData(INJSON::serialize(value));
}

void respondError(RouteResponse &response, int status, const QString &text)
{
    response.setStatusCode(status);
    response.respondWithString(text);
}

void respondUnreadable(RouteResponse &response, const Error &readError)
{
    const QString text = QStringLiteral("The database could not be read: %1").arg(readError.localizedDescription());
    HTTPLog::warning(QStringLiteral("HTTP API: ") + text);
    respondError(response, 500, text);
}

// No record for the id: "not found", unless the store could not be read, which the client must not take
// for a record that does not exist.
void respondNotFound(RouteResponse &response, const Error &readError)
{
    if (readError.isNull())
        return response.setStatusCode(404);
    respondUnreadable(response, readError);
}

// A posted record naming records the store could not read is not made: what was begun of it goes.
void discardUnreadable(ManagedObjectContext &context, ManagedObject *made, RouteResponse &response,
                       const Error &readError)
{
    context.deleteObject(made);
    context.processPendingChanges();
    respondUnreadable(response, readError);
}

QString hostName()
{
    return QSysInfo::machineHostName();
}

} // namespace

std::shared_ptr<INHTTPServer> INHTTPServer::create(const INDBLocationCoordinator &location, ManagedObjectContext &context)
{
    std::shared_ptr<INHTTPServer> server(new INHTTPServer(location, context));
    server->setUpRouting();
    server->setupServer();
    return server;
}

INHTTPServer::INHTTPServer(const INDBLocationCoordinator &location, ManagedObjectContext &context)
    : m_context(context)
    , m_databaseID(location.infoDictionary().value(QStringLiteral("DatabaseID")).toString())
    , m_databaseFileName(QFileInfo(location.databasePath()).completeBaseName())
    , m_form(std::make_unique<INJSONForm>(context))
    , m_changes(context.changeCounter())
    , m_savedAt(std::make_shared<std::atomic<quint64>>(context.hasChanges() ? ~quint64(0) : m_changes->load()))
{
    if (std::shared_ptr<PersistentStoreCoordinator> coordinator = context.sharedCoordinator())
        m_readers = std::make_unique<INHTTPReadContexts>(std::move(coordinator));
    // After a save, and after changes that left nothing unsaved (a merge of another context's save, a
    // rollback): until the next change, the store holds everything the context shows.
    const auto noteWhenSaved = [&context, savedAt = m_savedAt, changes = m_changes] {
        if (!context.hasChanges())
            savedAt->store(changes->load(std::memory_order_acquire), std::memory_order_release);
    };
    m_contextObservations = {
        QObject::connect(&context, &ManagedObjectContext::didSave, &context, noteWhenSaved),
        QObject::connect(&context, &ManagedObjectContext::objectsDidChange, &context, noteWhenSaved),
    };
}

INHTTPServer::~INHTTPServer()
{
    for (const QMetaObject::Connection &connection : m_contextObservations)
        QObject::disconnect(connection);
}

void INHTTPServer::setupServer()
{
    const QString application = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Ambrel")
                                                                               : QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    setDefaultHeader("Server", (version.isEmpty() ? application : application + QLatin1Char('/') + version).toUtf8());
    setConnectionFactory([](std::shared_ptr<EventSocket> socket, HTTPConfig config) -> std::shared_ptr<HTTPConnection> {
        return std::make_shared<INHTTPConnection>(std::move(socket), std::move(config));
    });
    setRouteQueue(DispatchQueue::main());
    setupRoutes();
    setName(QStringLiteral("Ambrel-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).left(4).toUpper()));
    setType(kServiceType);
    setTXTRecordDictionary({{QStringLiteral("DatabaseID"), m_databaseID.toUtf8()}});
    setDocumentRoot(webRootPath());
}

QString INHTTPServer::webRootPath()
{
    // File responses read real files, and the web root ships as resources: it is unpacked once into a
    // private folder, removed when the process ends (a static, destroyed at exit).
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        auto dir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("ambrel-webroot-XXXXXX")));
        for (QDirIterator it(QStringLiteral(":/WebRoot"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString source = it.next();
            const QString target = dir->filePath(source.mid(QStringLiteral(":/WebRoot/").size()));
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(source, target);
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
        return dir;
    }();
    return folder->path();
}

// ---- options

QVariantMap INHTTPServer::options() const
{
    QVariantMap result;
    std::lock_guard lock(m_optionsMutex);
    result.insert(kUseCredentialsKey, m_useCredentials);
    if (!m_username.isNull())
        result.insert(kUsernameKey, m_username);
    if (!m_password.isNull())
        result.insert(kPasswordKey, m_password);
    const QString service = name();
    if (!service.isNull())
        result.insert(kServiceNameKey, service);
    return result;
}

void INHTTPServer::setOptions(const QVariantMap &options)
{
    {
        std::lock_guard lock(m_optionsMutex);
        m_useCredentials = options.value(kUseCredentialsKey).toBool();
        m_username = options.contains(kUsernameKey) ? options.value(kUsernameKey).toString() : QString();
        m_password = options.contains(kPasswordKey) ? options.value(kPasswordKey).toString() : QString();
    }
    if (options.contains(kServiceNameKey)) {
        const QString service = options.value(kServiceNameKey).toString();
        if (service != name()) {
            setName(service);
            if (isRunning())
                republishBonjour();
        }
    }
}

bool INHTTPServer::writeOptions(const QString &path, Error *error) const
{
    const QByteArray data = PropertyList::toData(options(), PropertyList::Format::Xml, error);
    if (data.isEmpty())
        return false;
    QSaveFile file(path);
    // Owner-only from the first byte: the file holds the password in plain text.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(data) != data.size() || !file.commit())
        return Error::set(error, Error::kAppDomain, Error::kAppCode,
                          QStringLiteral("The options of the HTTP service could not be saved: %1").arg(file.errorString()));
    return true;
}

QVariantMap INHTTPServer::readOptions(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    return PropertyList::readFile(path).toMap();
}

QString INHTTPServer::credentialsWarning() const
{
    std::lock_guard lock(m_optionsMutex);
    if (!m_useCredentials)
        return QStringLiteral("The HTTP service runs without a password: anyone on the local network can read "
                              "this database and add records to it.");
    if (m_username.isEmpty() || m_password.isEmpty())
        return QStringLiteral("The HTTP service asks for a password but has no user name or password set: "
                              "every request will be refused.");
    return {};
}

bool INHTTPServer::useCredentials() const
{
    std::lock_guard lock(m_optionsMutex);
    return m_useCredentials;
}

QString INHTTPServer::username() const
{
    std::lock_guard lock(m_optionsMutex);
    return m_username;
}

QString INHTTPServer::password() const
{
    std::lock_guard lock(m_optionsMutex);
    return m_password;
}

QString INHTTPServer::URL() const
{
    return QStringLiteral("http://%1:%2").arg(hostName()).arg(listeningPort());
}

QString INHTTPServer::serviceName() const
{
    QString base;
    const QList<MOStoreOwner *> owners = ContextAdditions::fetchObjectsForEntityName<MOStoreOwner>(m_context, QStringLiteral("StoreOwner"));
    if (!owners.isEmpty() && !owners.last()->company().isEmpty())
        base = owners.last()->company();
    else if (!m_databaseFileName.isEmpty())
        base = m_databaseFileName;
    else
        base = QStringLiteral("No Name");
    return QStringLiteral("%1 (%2)").arg(base, hostName());
}

// ---- answers kept until the database changes

namespace {

// Answers are kept by path alone: no answer depends on the query (a route's own parameters win over the
// query's), and a query string that made a new answer would let any client make the work again, a PDF
// rendered on the main thread, by asking with "?1", "?2", ...
QByteArray keptTarget(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toEncoded();
}

} // namespace

std::optional<INHTTPServer::KeptAnswer> INHTTPServer::keptAnswer(const QUrl &url) const
{
    return keptAnswer(keptTarget(url));
}

std::optional<INHTTPServer::KeptAnswer> INHTTPServer::keptAnswer(const QByteArray &target) const
{
    // Every change of the context counts at once, by the user, a sync or the API itself: a request that
    // follows a change, saved or not, never meets an answer made before it.
    return m_kept.find(target, m_changes->load(std::memory_order_acquire));
}

bool INHTTPServer::respondFromKept(const QByteArray &target, RouteResponse &response) const
{
    std::optional<KeptAnswer> kept = keptAnswer(target);
    if (!kept)
        return false;
    respondWith(response, *kept);
    return true;
}

void INHTTPServer::respondWith(RouteResponse &response, const KeptAnswer &answer)
{
    for (const auto &field : answer.headers)
        response.setHeader(field.first, field.second);
    response.respondWithData(answer.body);
}

void INHTTPServer::respondKeeping(const QByteArray &target, RouteResponse &response, quint64 count,
                                  const std::function<void()> &handler)
{
    handler();
    auto *data = dynamic_cast<HTTPDataResponse *>(response.response().get());
    if (!data || (response.statusCode() != 0 && response.statusCode() != 200))
        return;
    // An answer made while the objects changed (an edit on the main thread meanwhile, a fault's awakening
    // setting a value) reflects no one count.
    if (m_changes->load(std::memory_order_acquire) != count)
        return;
    m_kept.keep(target, {data->data(), response.headers()}, count);
}

namespace {

// Long work holds the database (an import saving page by page, an export, a backup) and lets the main
// thread only redraw meanwhile: a request must neither change the database under it (an edit would join
// an import's pages and go with them when it is cancelled) nor read it half done. Answers kept from
// before are still served.
bool refusedWhileHeld(RouteResponse &response)
{
    if (!TimerHold::isHolding())
        return false;
    response.setHeader("Retry-After", "1");
    respondError(response, 503, QStringLiteral("The database is busy. Try again shortly."));
    return true;
}

} // namespace

void INHTTPServer::respondToRead(RouteRequest &request, RouteResponse &response, ReadsOn where, Reader reader)
{
    const QByteArray target = keptTarget(request.url());
    if (respondFromKept(target, response) || refusedWhileHeld(response))
        return;
    const quint64 count = m_changes->load(std::memory_order_acquire);
    if (where == ReadsOn::AnyThread && m_readers && count == m_savedAt->load(std::memory_order_acquire)) {
        respondFromReadContexts(target, request, response, count, reader);
        return;
    }
    // The main context holds a change it has not saved, or is saving one right now: the main thread
    // answers, from the objects it holds (while it saves, the store is its own: a read context would
    // wait for it all the same), and keeps the answer for the requests that follow. The connection does
    // not wait for it meanwhile: requests on the other connections of its queue are served, kept answers
    // among them.
    std::weak_ptr<INHTTPServer> weak = std::static_pointer_cast<INHTTPServer>(shared_from_this());
    answerOnQueue(*DispatchQueue::main(), request, response, [weak, target, reader](RouteRequest &request, RouteResponse &response) {
        const std::shared_ptr<INHTTPServer> self = weak.lock();
        if (!self)
            return respondError(response, 503, QStringLiteral("The server is stopping."));
        if (refusedWhileHeld(response))
            return;
        // Delete rules run now, so the answer made here shows their outcome.
        self->m_context.processPendingChanges();
        if (self->respondFromKept(target, response))
            return;
        self->respondKeeping(target, response, self->m_changes->load(std::memory_order_acquire),
                             [&] { ((*self).*reader)(request, response, self->m_context, *self->m_form); });
    });
}

void INHTTPServer::respondFromReadContexts(const QByteArray &target, RouteRequest &request, RouteResponse &response,
                                           quint64 count, Reader reader)
{
    // Requests for one path after a change share one answer: the first makes it in a read context, the
    // others wait for it. It shows every change saved before any of them came (each found all changes
    // saved at `count`, and the read starts after that), so it serves all of them even when a change
    // comes while it is made; only then it is not kept for later requests.
    bool madeHere = false;
    const std::optional<KeptAnswer> shared = m_kept.findOrMake(target, count, [&] {
        m_readers->read([&](ManagedObjectContext &context, const INJSONForm &form) { (this->*reader)(request, response, context, form); });
        INHTTPKeptAnswers::Made made;
        auto *data = dynamic_cast<HTTPDataResponse *>(response.response().get());
        if (data && (response.statusCode() == 0 || response.statusCode() == 200)) {
            made.answer = KeptAnswer {data->data(), response.headers()};
            made.keep = m_changes->load(std::memory_order_acquire) == count;
        }
        return made;
    }, &madeHere);
    if (madeHere)
        return;
    if (shared) {
        respondWith(response, *shared);
        return;
    }
    // The answer shared failed (a record that went meanwhile, a store that could not be read): this
    // request makes its own, and says so itself.
    m_readers->read([&](ManagedObjectContext &context, const INJSONForm &form) {
        respondKeeping(target, response, count, [&] { (this->*reader)(request, response, context, form); });
    });
}

// ---- routes

void INHTTPServer::setupRoutes()
{
    // Handlers run while the server lives; the weak reference guards a request that arrives as it goes away.
    std::weak_ptr<INHTTPServer> weak = std::static_pointer_cast<INHTTPServer>(shared_from_this());
    auto change = [weak](void (INHTTPServer::*handler)(RouteRequest &, RouteResponse &)) {
        return [weak, handler](RouteRequest &request, RouteResponse &response) {
            if (auto self = weak.lock(); self && !refusedWhileHeld(response))
                ((*self).*handler)(request, response);
        };
    };
    auto read = [weak](Reader reader, ReadsOn where = ReadsOn::AnyThread) {
        return [weak, reader, where](RouteRequest &request, RouteResponse &response) {
            if (auto self = weak.lock())
                self->respondToRead(request, response, where, reader);
        };
    };
    getOnConnectionThread(QStringLiteral("/clients.json"), read(&INHTTPServer::handleClientList));
    post(QStringLiteral("/clients/new"), change(&INHTTPServer::handleNewClient));
    getOnConnectionThread(QStringLiteral("/client/:id.json"), read(&INHTTPServer::handleClientDetail));
    getOnConnectionThread(QStringLiteral("/client/:id/documents.json"), read(&INHTTPServer::handleClientDocumentList));
    getOnConnectionThread(QStringLiteral("/projects.json"), read(&INHTTPServer::handleProjectList));
    post(QStringLiteral("/projects/new"), change(&INHTTPServer::handleNewProject));
    getOnConnectionThread(QStringLiteral("/project/:id/documents.json"), read(&INHTTPServer::handleProjectDocumentList));
    getOnConnectionThread(QStringLiteral("/documents.json"), read(&INHTTPServer::handleDocumentList));
    post(QStringLiteral("/documents/new"), change(&INHTTPServer::handleNewDocument));
    getOnConnectionThread(QStringLiteral("/document/:id.json"), read(&INHTTPServer::handleDocumentDetail));
    getOnConnectionThread(QStringLiteral("/document/:id.pdf"), read(&INHTTPServer::handleDocumentPDF, ReadsOn::MainThread));
    getOnConnectionThread(QStringLiteral("/catalogs.json"), read(&INHTTPServer::handleCategoryList));
    post(QStringLiteral("/catalogs/new"), change(&INHTTPServer::handleNewCategory));
    getOnConnectionThread(QStringLiteral("/catalog/:id/items.json"), read(&INHTTPServer::handleCategoryItemList));
    getOnConnectionThread(QStringLiteral("/items.json"), read(&INHTTPServer::handleItemList));
    post(QStringLiteral("/items/new"), change(&INHTTPServer::handleNewItem));
    getOnConnectionThread(QStringLiteral("/info.json"), read(&INHTTPServer::handleInfo));
    get(QStringLiteral("/"), change(&INHTTPServer::handleStartPage));
}

namespace {

// Bounds of what a posted object may hold: no field of a record needs more text, no document more
// lines, and what the main thread builds from a post stays small however large the post.
constexpr size_t kMaxPostedTextBytes = 64 * 1024;
constexpr size_t kMaxPostedListElements = 2000;

// Whether every text and list in `node` keeps within the bounds; else *problem says which is not.
bool withinPostedBounds(const json &node, QString *problem)
{
    if (node.is_string() && node.get_ref<const std::string &>().size() > kMaxPostedTextBytes) {
        *problem = QStringLiteral("A text is longer than %1 bytes").arg(kMaxPostedTextBytes);
        return false;
    }
    if (node.is_array() && node.size() > kMaxPostedListElements) {
        *problem = QStringLiteral("A list holds more than %1 elements").arg(kMaxPostedListElements);
        return false;
    }
    if (node.is_structured()) {
        for (const json &child : node) {
            if (!withinPostedBounds(child, problem))
                return false;
        }
    }
    return true;
}

// The posted body as an object; else the error answer has been set.
std::optional<json> postedObject(RouteRequest &request, RouteResponse &response)
{
    QString error;
    std::optional<json> body = INJSON::parse(request.body(), &error);
    if (!body || !body->is_object()) {
        respondError(response, 500, QStringLiteral("Expecting dictionary: %1").arg(body ? QStringLiteral("(null)") : error));
        return std::nullopt;
    }
    if (!withinPostedBounds(*body, &error)) {
        respondError(response, 413, error);
        return std::nullopt;
    }
    return body;
}

// A member that must list objects: absent is fine, anything but an array of objects refuses the request.
bool checkObjectList(const json &body, const char *name, RouteResponse &response)
{
    const auto it = body.find(name);
    if (it == body.end())
        return true;
    const bool ok = it->is_array() && std::all_of(it->begin(), it->end(), [](const json &element) {
        return element.is_object() && !INJSON::isDecimalNode(element);
    });
    if (!ok)
        respondError(response, 400, QStringLiteral("Expecting '%1' to be a list of objects").arg(QLatin1String(name)));
    return ok;
}

// The members of each kind of record that hold text; a posted value of another JSON type refuses the
// request before anything is made, rather than being stored as something it is not.
const std::initializer_list<const char *> kClientStrings = {"nr", "company", "website", "notes", "tax_nr",
    "bank_account_nr", "bank_account_owner", "bank_code", "bank_name", "bank_swift_bic", "bank_sepa"};
const std::initializer_list<const char *> kContactStrings = {"title", "department", "email", "fax", "mobile",
    "phone", "first_name", "last_name"};
const std::initializer_list<const char *> kAddressStrings = {"label", "recipient", "zip", "city", "state",
    "country", "address_line"};
const std::initializer_list<const char *> kProjectStrings = {"nr", "name", "website", "folder", "notes", "client_id"};
const std::initializer_list<const char *> kEntryStrings = {"type", "nr", "notes", "subject", "header", "footer",
    "currency_code", "client_id", "address_id", "contact_id", "project_id", "entry_date", "sent_date", "due_date",
    "action_date_from", "action_date_to"};
const std::initializer_list<const char *> kLineStrings = {"type", "title", "description", "nr", "item_group",
    "date", "unit1", "unit2", "unit3", "item_id"};
const std::initializer_list<const char *> kItemStrings = {"nr", "title", "notes", "description", "catalog_id",
    "catalog", "current_code", "unit", "item_group", "color"};

bool checkStrings(const json &object, std::initializer_list<const char *> names, RouteResponse &response)
{
    for (const char *name : names) {
        const auto it = object.find(name);
        if (it != object.end() && !it->is_string()) {
            respondError(response, 400, QStringLiteral("Expecting '%1' to be a string").arg(QLatin1String(name)));
            return false;
        }
    }
    return true;
}

bool checkStringsOfList(const json &body, const char *list, std::initializer_list<const char *> names, RouteResponse &response)
{
    const auto it = body.find(list);
    if (it == body.end())
        return true;
    for (const json &element : *it) {
        if (!checkStrings(element, names, response))
            return false;
    }
    return true;
}

// A required member must be a string.
bool checkRequiredString(const json &body, const char *name, RouteResponse &response)
{
    const auto it = body.find(name);
    if (it == body.end()) {
        respondError(response, 500, QStringLiteral("Expecting '%1'").arg(QLatin1String(name)));
        return false;
    }
    if (!it->is_string()) {
        respondError(response, 400, QStringLiteral("Expecting '%1' to be a string").arg(QLatin1String(name)));
        return false;
    }
    return true;
}

} // namespace

void INHTTPServer::handleClientList(RouteRequest &, RouteResponse &response, ManagedObjectContext &context, const INJSONForm &form)
{
    json list = json::array();
    for (MOClient *client : ContextAdditions::fetchObjectsForEntityName<MOClient>(context, QStringLiteral("Client")))
        list.push_back(form.dictionaryForClient(*client, true));
    respondJSON(response, list);
}

void INHTTPServer::handleNewClient(RouteRequest &request, RouteResponse &response)
{
    std::optional<json> body = postedObject(request, response);
    if (!body || !checkObjectList(*body, "contacts", response) || !checkObjectList(*body, "addresses", response)
        || !checkStrings(*body, kClientStrings, response) || !checkStringsOfList(*body, "contacts", kContactStrings, response)
        || !checkStringsOfList(*body, "addresses", kAddressStrings, response))
        return;
    const bool hasNumber = body->contains("nr");
    MOClient *client = INClientController(m_context).createDefaultClient(hasNumber ? NumberTearing::None : NumberTearing::TearNext);
    m_form->assignDictionaryToClient(*body, *client);
    if (body->contains("contacts")) {
        for (const json &element : (*body)["contacts"])
            m_form->assignDictionaryToClientContact(element, *client->addNewClientContact());
    }
    if (client->contacts().isEmpty())
        client->addNewClientContact();
    if (body->contains("addresses")) {
        for (const json &element : (*body)["addresses"])
            m_form->assignDictionaryToAddress(element, *client->addNewAddress());
    }
    if (client->addresses().isEmpty())
        client->addNewAddress();
    respondJSON(response, m_form->dictionaryForClient(*client, false));
}

void INHTTPServer::handleClientDetail(RouteRequest &request, RouteResponse &response, ManagedObjectContext &, const INJSONForm &form)
{
    Error readError;
    const QString id = request.param(QStringLiteral("id")).toString();
    MOClient *client = form.lookupWithUniqueID<MOClient>(id, &readError);
    if (!client)
        return respondNotFound(response, readError);
    respondJSON(response, form.dictionaryForClient(*client, false));
}

void INHTTPServer::handleClientDocumentList(RouteRequest &request, RouteResponse &response, ManagedObjectContext &, const INJSONForm &form)
{
    Error readError;
    const QString id = request.param(QStringLiteral("id")).toString();
    MOClient *client = form.lookupWithUniqueID<MOClient>(id, &readError);
    if (!client)
        return respondNotFound(response, readError);
    json list = json::array();
    for (MOEntry *entry : client->entries())
        list.push_back(form.dictionaryForEntry(*entry, true));
    respondJSON(response, list);
}

void INHTTPServer::handleProjectList(RouteRequest &, RouteResponse &response, ManagedObjectContext &context, const INJSONForm &form)
{
    json list = json::array();
    for (MOProject *project : ContextAdditions::fetchObjectsForEntityName<MOProject>(context, QStringLiteral("Project")))
        list.push_back(form.dictionaryForProject(*project));
    respondJSON(response, list);
}

void INHTTPServer::handleNewProject(RouteRequest &request, RouteResponse &response)
{
    std::optional<json> body = postedObject(request, response);
    if (!body || !checkRequiredString(*body, "name", response) || !checkStrings(*body, kProjectStrings, response))
        return;
    MOProject *project = INProjectController(m_context).createProject(body->contains("nr") ? NumberTearing::None : NumberTearing::TearNext);
    m_form->assignDictionaryToProject(*body, *project);
    respondJSON(response, m_form->dictionaryForProject(*project));
}

void INHTTPServer::handleProjectDocumentList(RouteRequest &request, RouteResponse &response, ManagedObjectContext &, const INJSONForm &form)
{
    Error readError;
    const QString id = request.param(QStringLiteral("id")).toString();
    MOProject *project = form.lookupWithUniqueID<MOProject>(id, &readError);
    if (!project)
        return respondNotFound(response, readError);
    json list = json::array();
    for (MOEntry *entry : project->entries())
        list.push_back(form.dictionaryForEntry(*entry, true));
    respondJSON(response, list);
}

void INHTTPServer::handleDocumentList(RouteRequest &, RouteResponse &response, ManagedObjectContext &context, const INJSONForm &form)
{
    json list = json::array();
    for (MOEntry *entry : ContextAdditions::fetchObjectsForEntityName<MOEntry>(context, QStringLiteral("Entry"),
                                                                               QStringLiteral("entryType.isAttachable != YES")))
        list.push_back(form.dictionaryForEntry(*entry, true));
    respondJSON(response, list);
}

void INHTTPServer::handleNewDocument(RouteRequest &request, RouteResponse &response)
{
    std::optional<json> body = postedObject(request, response);
    if (!body || !checkRequiredString(*body, "type", response) || !checkObjectList(*body, "lines", response)
        || !checkStrings(*body, kEntryStrings, response) || !checkStringsOfList(*body, "lines", kLineStrings, response))
        return;
    const QString label = QString::fromStdString((*body)["type"].get<std::string>());
    MOEntryType *type = MOEntryType::entryTypeForLabel(label, m_context);
    if (!type)
        return respondError(response, 500, QStringLiteral("Invalid document type '%1'").arg(label));
    MOEntry *entry = INEntryController(m_context).createDefaultEntryWithType(type);
    Error readError;
    if (!m_form->assignDictionaryToEntry(*body, *entry, &readError))
        return discardUnreadable(m_context, entry, response, readError);
    if (body->contains("lines")) {
        // The lines join the document together (one by one, each would read and renumber all before it),
        // and its subtotal lines are refreshed once for all the values given, not once per value.
        const SubtotalRefreshHold subtotals(entry);
        INEntryLineItemController controller(m_context);
        QList<MOLineItem *> lines;
        QList<const json *> elements;
        for (const json &element : (*body)["lines"]) {
            const std::optional<QString> lineType = INJSONForm::stringMember(element, "type");
            if (!lineType || !MOLineItem::isValidLineItemType(*lineType))
                continue;
            lines.append(controller.newDefaultLineItemWithType(*lineType));
            elements.append(&element);
        }
        controller.insertLineItems(lines, std::numeric_limits<qsizetype>::max(), entry);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!m_form->assignDictionaryToLineItem(*elements.at(i), *lines.at(i), &readError))
                return discardUnreadable(m_context, entry, response, readError);
        }
    }
    respondJSON(response, m_form->dictionaryForEntry(*entry, false));
}

void INHTTPServer::handleDocumentDetail(RouteRequest &request, RouteResponse &response, ManagedObjectContext &, const INJSONForm &form)
{
    Error readError;
    const QString id = request.param(QStringLiteral("id")).toString();
    MOEntry *entry = form.lookupWithUniqueID<MOEntry>(id, &readError);
    if (!entry)
        return respondNotFound(response, readError);
    respondJSON(response, form.dictionaryForEntry(*entry, false));
}

void INHTTPServer::handleDocumentPDF(RouteRequest &request, RouteResponse &response, ManagedObjectContext &, const INJSONForm &form)
{
    Error readError;
    const QString id = request.param(QStringLiteral("id")).toString();
    MOEntry *entry = form.lookupWithUniqueID<MOEntry>(id, &readError);
    if (!entry)
        return respondNotFound(response, readError);
    Error error;
    const QByteArray pdf = MOEntryLayout::PDFDocumentUsingLayout(*entry, nullptr, &error);
    if (pdf.isEmpty()) {
        // A document without a usable layout: an answer the client can read, never an empty "success".
        HTTPLog::warning(QStringLiteral("HTTP API: no PDF for %1: %2").arg(entry->uniqueID(), error.localizedDescription()));
        return respondError(response, 500, QStringLiteral("The document could not be rendered: %1")
                                               .arg(error.localizedDescription().isEmpty() ? QStringLiteral("no usable layout")
                                                                                            : error.localizedDescription()));
    }
    response.setHeader("content-type", "application/pdf");
    response.respondWithData(pdf);
}

void INHTTPServer::handleCategoryList(RouteRequest &, RouteResponse &response, ManagedObjectContext &context, const INJSONForm &form)
{
    json list = json::array();
    for (MOCategory *category : ContextAdditions::fetchObjectsForEntityName<MOCategory>(context, QStringLiteral("Category")))
        list.push_back(form.dictionaryForCategory(*category));
    respondJSON(response, list);
}

void INHTTPServer::handleNewCategory(RouteRequest &request, RouteResponse &response)
{
    std::optional<json> body = postedObject(request, response);
    if (!body || !checkRequiredString(*body, "title", response))
        return;
    auto *category = dynamic_cast<MOCategory *>(m_context.insertNewObject(QStringLiteral("Category")));
    category->setTitle(QString::fromStdString((*body)["title"].get<std::string>()));
    respondJSON(response, m_form->dictionaryForCategory(*category));
}

void INHTTPServer::handleCategoryItemList(RouteRequest &request, RouteResponse &response, ManagedObjectContext &, const INJSONForm &form)
{
    Error readError;
    const QString id = request.param(QStringLiteral("id")).toString();
    MOCategory *category = form.lookupWithUniqueID<MOCategory>(id, &readError);
    if (!category)
        return respondNotFound(response, readError);
    json list = json::array();
    for (MOItem *item : category->items())
        list.push_back(form.dictionaryForItem(*item));
    respondJSON(response, list);
}

void INHTTPServer::handleItemList(RouteRequest &, RouteResponse &response, ManagedObjectContext &context, const INJSONForm &form)
{
    json list = json::array();
    for (MOItem *item : ContextAdditions::fetchObjectsForEntityName<MOItem>(context, QStringLiteral("Item")))
        list.push_back(form.dictionaryForItem(*item));
    respondJSON(response, list);
}

void INHTTPServer::handleNewItem(RouteRequest &request, RouteResponse &response)
{
    std::optional<json> body = postedObject(request, response);
    if (!body || !checkRequiredString(*body, "title", response))
        return;
    if (!checkStrings(*body, kItemStrings, response))
        return;
    MOItem *item = INItemController(m_context).createDefaultItem(body->contains("nr") ? NumberTearing::None : NumberTearing::TearNext);
    Error readError;
    if (!m_form->assignDictionaryToItem(*body, *item, &readError))
        return discardUnreadable(m_context, item, response, readError);
    respondJSON(response, m_form->dictionaryForItem(*item));
}

void INHTTPServer::handleInfo(RouteRequest &, RouteResponse &response, ManagedObjectContext &, const INJSONForm &)
{
    json info = json::object();
    const QString computer = hostName();
    info["computer_name"] = INJSON::string(computer.isEmpty() ? QStringLiteral("None") : computer);
    info["database"] = INJSON::string(m_databaseID);
    respondJSON(response, info);
}

void INHTTPServer::handleStartPage(RouteRequest &request, RouteResponse &response)
{
    std::shared_ptr<HTTPConnection> connection = response.connection();
    if (!connection)
        return;
    // The page shows the address the client used; the Host field is the client's text, so it is used only
    // when it is a plain host name or address with a numeric port, and is escaped for HTML all the same.
    QString host = hostName();
    QString port = QString::number(listeningPort());
    static const QRegularExpression hostField(QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9._-]+)(?::(\\d{1,5}))?$"));
    const QRegularExpressionMatch match = hostField.match(QString::fromLatin1(request.header("Host")));
    if (match.hasMatch()) {
        host = match.captured(1);
        if (!match.captured(2).isEmpty() && match.captured(2).toInt() <= 65535)
            port = match.captured(2);
    }
    const QString path = QDir(documentRoot()).filePath(QStringLiteral("index.html"));
    response.setResponse(HTTPDynamicFileResponse::create(path, connection, QStringLiteral("%%"),
                                                         {{QStringLiteral("host"), host.toHtmlEscaped()},
                                                          {QStringLiteral("port"), port.toHtmlEscaped()}}));
}
