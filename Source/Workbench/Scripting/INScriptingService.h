// Inter-application scripting over D-Bus: another program of the user's session reads and changes the
// open databases through the object "/Scripting" of the application's bus name, interface
// "com.morvanta.Ambrel.Scripting" (com.morvanta.Ambrel.Scripting.xml beside this file is its contract).
// A database is named by its package path, an object by its unique id; properties and element lists are
// ScriptingObjectModel's. Each changing call is one step of Undo in the database's window and is taken
// back whole when it fails; finalised documents refuse changes with the error NotModifiable ("Entry is
// locked"). Calls from another user's process are refused; a malformed call gets an error reply.
// Main thread only.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class INDocumentController;
class INPersistentDocument;
class ManagedObject;

class INScriptingService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.morvanta.Ambrel.Scripting")

public:
    static const QString kObjectPath; // "/Scripting"
    static const QString kInterface; // "com.morvanta.Ambrel.Scripting"
    // Error names of the replies, after the interface's name.
    static const QString kNotModifiableError; // ….Error.NotModifiable: a finalised document
    static const QString kNoSuchObjectError; // ….Error.NoSuchObject: no open database or object of that name
    static const QString kFailedError; // ….Error.Failed: a value or command refused, with the reason

    INScriptingService(INDocumentController &documents, QDBusConnection bus = QDBusConnection::sessionBus(),
                       QObject *parent = nullptr);
    ~INScriptingService() override;

    // Registers the object on the bus; false (logged) when it cannot.
    bool start();

public slots:
    // The package paths of the open databases.
    QStringList Databases();
    // The unique ids of an element list of a database ("scriptingEntries" ...), sorted as the list is.
    QStringList Elements(const QString &database, const QString &list);
    // The readable properties and element lists of an object.
    QStringList Properties(const QString &database, const QString &uniqueID);
    QDBusVariant Get(const QString &database, const QString &uniqueID, const QString &key);
    void Set(const QString &database, const QString &uniqueID, const QString &key, const QDBusVariant &value);
    // A new client, item or category ("scriptingClients" ...) with these properties; its unique id.
    QString Make(const QString &database, const QString &list, const QVariantMap &properties);
    // Where an object is: its database, the element list that holds it and its unique id.
    QStringList Specifier(const QString &database, const QString &uniqueID);
    // Renders a document with its own layout to a PDF file at `path`.
    void ExportPDF(const QString &database, const QString &uniqueID, const QString &path);
    // Imports an interchange XML file into the database.
    void ImportXML(const QString &database, const QString &path);

private:
    // Null after sending the error reply.
    INPersistentDocument *document(const QString &database);
    ManagedObject *object(INPersistentDocument &document, const QString &uniqueID);
    // False after sending an error reply to a caller that is not this process's user.
    bool callerIsUser();

    INDocumentController &m_documents;
    QDBusConnection m_bus;
    bool m_registered = false;
};
