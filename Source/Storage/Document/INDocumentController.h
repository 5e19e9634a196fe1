// The open database documents of the application, in the order they were added. Model code finds the
// document of a context here (and through it the database's parameters); a document that is not added
// yet (during its open sequence) or a background context has none. Each added document's main context
// also carries its document as the dynamic property "INPersistentDocument" (a QObject *), for layers that
// cannot see this class. Posts "INDocumentControllerDidAddDocument" and
// "INDocumentControllerDidRemoveDocument" (object: the document) on its notification center.
// Keeps in its user defaults the databases ever opened ("RecentDocuments", in the order first opened, never
// shortened) and those to open at start-up ("INStartUpDocuments"); both read without the paths at which no
// folder exists any more. A controller without user defaults keeps neither list.
// Does not own the documents: a document leaves the list when it closes or is destroyed. Main thread only.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class INPersistentDocument;
class ManagedObjectContext;
class NotificationCenter;
class UserDefaults;

class INDocumentController
{
public:
    static const QString kDidAddDocumentNotification; // "INDocumentControllerDidAddDocument"
    static const QString kDidRemoveDocumentNotification; // "INDocumentControllerDidRemoveDocument"
    static const char *const kDocumentContextProperty; // "INPersistentDocument"
    static const QString kRecentDocumentsKey; // "RecentDocuments"
    static const QString kStartUpDocumentsKey; // "INStartUpDocuments"

    // `defaults` null: no recent or start-up lists are kept.
    explicit INDocumentController(NotificationCenter &center, UserDefaults *defaults = nullptr);
    ~INDocumentController();
    INDocumentController(const INDocumentController &) = delete;
    INDocumentController &operator=(const INDocumentController &) = delete;

    // The application's controller, posting on the default notification center, its lists in the
    // standard user defaults.
    static INDocumentController &sharedDocumentController();

    // Adds an open document at the end of the list; a document already in a list stays where it is.
    // The application records the databases it opens for the user with addRecentPath; a database only
    // registered while it is made (INDBCreator) is not recorded.
    void addDocument(INPersistentDocument *document);
    // Removes the document; nothing when it is not in the list.
    void removeDocument(INPersistentDocument *document);

    QList<INPersistentDocument *> documents() const;
    // The first document whose package is at `packagePath`, or null.
    INPersistentDocument *documentForPath(const QString &packagePath) const;
    // The first document whose main context is `context` (the same object), or null.
    INPersistentDocument *documentForManagedObjectContext(const ManagedObjectContext *context) const;

    // Appends the package to "RecentDocuments" unless it is listed already.
    void addRecentPath(const QString &packagePath);
    // The packages of "RecentDocuments" that still exist, in the order they were first opened.
    QStringList recentDocumentPaths() const;
    // "INStartUpDocuments" without the paths at which no folder exists, in stored order.
    QStringList startUpDocumentPaths() const;
    // Stores the paths that exist; the others are dropped.
    void setStartUpDocumentPaths(const QStringList &paths);
    // The paths at which a folder exists, in their order.
    static QStringList filterExistingPaths(const QStringList &paths);

private:
    QStringList storedPaths(const QString &key) const;

    NotificationCenter &m_center;
    UserDefaults *m_defaults;
    QList<QPointer<INPersistentDocument>> m_documents;
};
