// The open database documents of the application, in the order they were added. Model code finds the
// document of a context here (and through it the database's parameters); a document that is not added
// yet (during its open sequence) or a background context has none. Each added document's main context
// also carries its document as the dynamic property "INPersistentDocument" (a QObject *), for layers that
// cannot see this class. Posts "INDocumentControllerDidAddDocument" and
// "INDocumentControllerDidRemoveDocument" (object: the document) on its notification center.
// Does not own the documents: a document leaves the list when it closes or is destroyed. Main thread only.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class INPersistentDocument;
class ManagedObjectContext;
class NotificationCenter;

class INDocumentController
{
public:
    static const QString kDidAddDocumentNotification; // "INDocumentControllerDidAddDocument"
    static const QString kDidRemoveDocumentNotification; // "INDocumentControllerDidRemoveDocument"
    static const char *const kDocumentContextProperty; // "INPersistentDocument"

    explicit INDocumentController(NotificationCenter &center);
    ~INDocumentController();
    INDocumentController(const INDocumentController &) = delete;
    INDocumentController &operator=(const INDocumentController &) = delete;

    // The application's controller, posting on the default notification center.
    static INDocumentController &sharedDocumentController();

    // Adds an open document at the end of the list; a document already in a list stays where it is.
    void addDocument(INPersistentDocument *document);
    // Removes the document; nothing when it is not in the list.
    void removeDocument(INPersistentDocument *document);

    QList<INPersistentDocument *> documents() const;
    // The first document whose package is at `packagePath`, or null.
    INPersistentDocument *documentForPath(const QString &packagePath) const;
    // The first document whose main context is `context` (the same object), or null.
    INPersistentDocument *documentForManagedObjectContext(const ManagedObjectContext *context) const;

private:
    NotificationCenter &m_center;
    QList<QPointer<INPersistentDocument>> m_documents;
};
