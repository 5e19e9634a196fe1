/*
 * Serves the open databases to other programs of the user's D-Bus session through exported slots.
 * Each slot first resolves its database with document() and, where it needs one, an object with
 * object(). Both send the error reply themselves and return null, so a slot only has to return an
 * empty value. Changing calls check every incoming value with plainValue before they open a
 * ScriptUndoStep, and they finish that step with the outcome of the change. start() must succeed
 * before any slot is reachable from the bus.
 */
#include "Workbench/Scripting/INScriptingService.h"

#include "Interchange/XML/INXMLImportController.h"
#include "Layout/DataSources/MOEntryLayout.h"
#include "Model/Base/MOBase.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Scripting/ScriptUndoStep.h"
#include "Model/Scripting/ScriptingObjectModel.h"
#include "Platform/Core/Error.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Workbench/WorkbenchLog.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QSaveFile>

#include <unistd.h>

// Object path and error names are public so that callers and tests can match replies against them;
// each error name extends the interface's name.
const QString INScriptingService::kObjectPath = QStringLiteral("/Scripting");
const QString INScriptingService::kInterface = QStringLiteral("com.morvanta.Ambrel.Scripting");
const QString INScriptingService::kNotModifiableError = QStringLiteral("com.morvanta.Ambrel.Scripting.Error.NotModifiable");
const QString INScriptingService::kNoSuchObjectError = QStringLiteral("com.morvanta.Ambrel.Scripting.Error.NoSuchObject");
const QString INScriptingService::kFailedError = QStringLiteral("com.morvanta.Ambrel.Scripting.Error.Failed");

namespace {

// Standard error names from the D-Bus specification, used for malformed arguments and for refused
// callers.
const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString kAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

// A value off the bus as the object model takes it: text, a number or a truth value. Containers and
// other kinds are refused (nothing invalid is passed on as null).
std::optional<QVariant> plainValue(const QVariant &value)
{
    // A variant nested inside a variant is unwrapped recursively, so a string wrapped twice still
    // arrives as that string.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant());
    // Only scalar kinds pass. Lists, maps, byte arrays, object paths and any other type fall to
    // the default case and are refused.
    switch (value.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Double:
        return value;
    default:
        return std::nullopt;
    }
}

// Uses the class's name as the translation context, the same one tr() inside the class would use.
QString translated(const char *text)
{
    return QCoreApplication::translate("INScriptingService", text);
}

} // namespace

INScriptingService::INScriptingService(INDocumentController &documents, QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_documents(documents)
    , m_bus(std::move(bus))
{ }

INScriptingService::~INScriptingService()
{
    // Unregisters only what start() actually registered.
    if (m_registered)
        m_bus.unregisterObject(kObjectPath);
}

bool INScriptingService::start()
{
    // A disconnected bus is not asked to register at all. ExportAllSlots makes every public slot a
    // bus method.
    m_registered = m_bus.isConnected() && m_bus.registerObject(kObjectPath, this, QDBusConnection::ExportAllSlots);
    if (!m_registered)
        WorkbenchLog::warning(QStringLiteral("Scripting over D-Bus is not offered: %1").arg(m_bus.lastError().message()));
    return m_registered;
}

bool INScriptingService::callerIsUser()
{
    // Direct calls from inside the application are not checked.
    if (!calledFromDBus())
        return true;
    // The session bus is the user's own; a bus that lets other users in still does not let them change
    // the user's books.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    // The sender's unique name is mapped to its uid by the bus daemon. If that lookup fails the
    // reply is invalid, and the caller is refused just as a caller with a different uid would be.
    if (uid.isValid() && uid.value() == uint(getuid()))
        return true;
    sendErrorReply(kAccessDenied, translated("Only programs of the user who runs Ambrel may script it."));
    return false;
}

INPersistentDocument *INScriptingService::document(const QString &database)
{
    if (!callerIsUser())
        return nullptr;
    // The path is normalised before lookup, so "/x/Books/" and "/x/./Books" both find "/x/Books".
    // An empty name never matches.
    INPersistentDocument *found = database.isEmpty() ? nullptr : m_documents.documentForPath(QDir::cleanPath(database));
    // An open document without an object context counts as not open. An access refusal has already
    // sent its own reply, so only one error goes out.
    if (!found || !found->managedObjectContext())
        sendErrorReply(kNoSuchObjectError, translated("No database is open at \"%1\".").arg(database));
    return found && found->managedObjectContext() ? found : nullptr;
}

ManagedObject *INScriptingService::object(INPersistentDocument &document, const QString &uniqueID)
{
    ScriptingObjectModel::Failure failure;
    ManagedObject *found = ScriptingObjectModel::object(*document.managedObjectContext(), uniqueID, &failure);
    // An empty failure message means the id simply matched nothing. A message means the model
    // refused the lookup, and that message is passed on under Failed.
    if (!found)
        sendErrorReply(failure.message.isEmpty() ? kNoSuchObjectError : kFailedError,
                       failure.message.isEmpty() ? translated("No object has the unique id \"%1\".").arg(uniqueID)
                                                 : failure.message);
    return found;
}

QStringList INScriptingService::Databases()
{
    QStringList paths;
    // A refused caller gets an empty list along with the AccessDenied reply.
    if (!callerIsUser())
        return paths;
    for (INPersistentDocument *open : m_documents.documents())
        paths.append(open->filePath());
    return paths;
}

QStringList INScriptingService::Elements(const QString &database, const QString &list)
{
    QStringList ids;
    INPersistentDocument *found = document(database);
    if (!found)
        return ids;
    ScriptingObjectModel::Failure failure;
    const QList<ManagedObject *> objects = ScriptingObjectModel::elements(*found->managedObjectContext(), list, &failure);
    // Failure is judged by the message, not by the list. An empty list with no message is a valid
    // answer.
    if (!failure.message.isEmpty()) {
        sendErrorReply(kFailedError, failure.message);
        return ids;
    }
    for (ManagedObject *element : objects)
        ids.append(static_cast<MOBase *>(element)->uniqueID());
    return ids;
}

QStringList INScriptingService::Properties(const QString &database, const QString &uniqueID)
{
    INPersistentDocument *found = document(database);
    ManagedObject *target = found ? object(*found, uniqueID) : nullptr;
    return target ? ScriptingObjectModel::propertyKeys(*target) : QStringList();
}

QDBusVariant INScriptingService::Get(const QString &database, const QString &uniqueID, const QString &key)
{
    INPersistentDocument *found = document(database);
    ManagedObject *target = found ? object(*found, uniqueID) : nullptr;
    // After an error reply has been sent, an empty text is returned because D-Bus has no null.
    if (!target)
        return QDBusVariant(QString());
    ScriptingObjectModel::Failure failure;
    const QVariant value = ScriptingObjectModel::value(*target, key, &failure);
    if (!failure.message.isEmpty()) {
        sendErrorReply(kFailedError, failure.message);
        return QDBusVariant(QString());
    }
    // D-Bus has no null: an empty value reads as empty text.
    return QDBusVariant(value.isValid() ? value : QVariant(QString()));
}

void INScriptingService::Set(const QString &database, const QString &uniqueID, const QString &key,
                             const QDBusVariant &value)
{
    INPersistentDocument *found = document(database);
    ManagedObject *target = found ? object(*found, uniqueID) : nullptr;
    if (!target)
        return;
    // Values are checked before any undo step opens, so a malformed call leaves no empty step in
    // Undo.
    const std::optional<QVariant> plain = plainValue(value.variant());
    if (!plain) {
        sendErrorReply(kInvalidArgs, translated("A property takes text, a number or true or false."));
        return;
    }
    ScriptUndoStep step(*found->managedObjectContext(), translated("Change by Script"));
    ScriptingObjectModel::Failure failure;
    const bool changed = ScriptingObjectModel::setValue(*target, key, *plain, &failure);
    // A refused change finishes the step as failed, which takes back anything done while it was
    // open.
    step.finish(changed);
    if (!changed)
        sendErrorReply(failure.number == ScriptingObjectModel::kNotModifiableErrorNumber ? kNotModifiableError
                                                                                          : kFailedError,
                       failure.message);
}

QString INScriptingService::Make(const QString &database, const QString &list, const QVariantMap &properties)
{
    INPersistentDocument *found = document(database);
    if (!found)
        return {};
    QVariantMap plainProperties;
    // Every property is checked before anything is made. One bad value, e.g. an array, refuses the
    // whole call and inserts nothing.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const std::optional<QVariant> plain = plainValue(it.value());
        if (!plain) {
            sendErrorReply(kInvalidArgs, translated("The property \"%1\" takes text, a number or true or false.").arg(it.key()));
            return {};
        }
        plainProperties.insert(it.key(), *plain);
    }
    ScriptUndoStep step(*found->managedObjectContext(), translated("New by Script"));
    ScriptingObjectModel::Failure failure;
    ManagedObject *made = ScriptingObjectModel::insertElement(*found->managedObjectContext(), list, plainProperties, &failure);
    // The undo step succeeds only if an object was made; otherwise the insertion is taken back.
    step.finish(made != nullptr);
    if (!made) {
        sendErrorReply(kFailedError, failure.message);
        return {};
    }
    return static_cast<MOBase *>(made)->uniqueID();
}

QStringList INScriptingService::Specifier(const QString &database, const QString &uniqueID)
{
    INPersistentDocument *found = document(database);
    ManagedObject *target = found ? object(*found, uniqueID) : nullptr;
    if (!target)
        return {};
    auto *base = static_cast<MOBase *>(target);
    // Always three strings, in this order: package path, container key, unique id.
    return { found->filePath(), base->scriptingContainerKey(), base->uniqueID() };
}

void INScriptingService::ExportPDF(const QString &database, const QString &uniqueID, const QString &path)
{
    INPersistentDocument *found = document(database);
    ManagedObject *target = found ? object(*found, uniqueID) : nullptr;
    if (!target)
        return;
    auto *entry = dynamic_cast<MOEntry *>(target);
    // Only objects of type MOEntry can be rendered; any other object is refused with a Failed
    // reply.
    if (!entry) {
        sendErrorReply(kFailedError, translated("Only documents are exported as PDF."));
        return;
    }
    if (!QDir::isAbsolutePath(path)) {
        sendErrorReply(kInvalidArgs, translated("The path of the PDF must be absolute."));
        return;
    }
    WorkbenchLog::info(QStringLiteral("Exporting to path: %1").arg(path));
    Error error;
    const QByteArray pdf = MOEntryLayout::PDFDocumentUsingLayout(*entry, nullptr, &error);
    // An empty PDF is taken as a failed rendering, and the error filled in by the layout is passed
    // on.
    if (pdf.isEmpty()) {
        sendErrorReply(kFailedError, error.localizedDescription());
        return;
    }
    // Written whole or not at all, and a failed write is told: the caller would otherwise look for a file
    // that is not there.
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed open,
    // a short write or a failed commit all leave the target untouched and answer with Failed.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        sendErrorReply(kFailedError, translated("The PDF could not be written to \"%1\": %2").arg(path, file.errorString()));
}

void INScriptingService::ImportXML(const QString &database, const QString &path)
{
    INPersistentDocument *found = document(database);
    if (!found)
        return;
    // The path goes to the import controller as given. Any failure reported through Error becomes
    // a Failed reply.
    INXMLImportController controller(*found->managedObjectContext());
    Error error;
    if (!controller.importFromURL(path, &error))
        sendErrorReply(kFailedError, error.localizedDescription());
}
