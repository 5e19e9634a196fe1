/*
 * Tracks open documents in a list of guarded pointers and links each document back to its
 * controller, so a document sits in at most one controller. Adding tags the document's main
 * context with the document as a dynamic property and posts a notification; removing clears both.
 * Paths kept in user defaults come back normalized to clean absolute paths, so duplicate checks
 * match differently spelled paths.
 */
#include "Storage/Document/INDocumentController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/INPersistentDocument.h"

#include <QDir>
#include <QFileInfo>

const QString INDocumentController::kDidAddDocumentNotification = QStringLiteral("INDocumentControllerDidAddDocument");
const QString INDocumentController::kDidRemoveDocumentNotification
    = QStringLiteral("INDocumentControllerDidRemoveDocument");
const char *const INDocumentController::kDocumentContextProperty = "INPersistentDocument";
const QString INDocumentController::kRecentDocumentsKey = QStringLiteral("RecentDocuments");
const QString INDocumentController::kStartUpDocumentsKey = QStringLiteral("INStartUpDocuments");

namespace {

QString normalizedPath(const QString &path)
{
    // With working folder "/home/u", "docs/../x" becomes "/home/u/x"; symbolic links are not
    // resolved, so two links to one package stay distinct.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

INDocumentController::INDocumentController(NotificationCenter &center, UserDefaults *defaults)
    : m_center(center)
    , m_defaults(defaults)
{ }

INDocumentController::~INDocumentController()
{
    // Documents that outlive the controller lose their back pointer; one now held by another
    // controller is left alone.
    for (const QPointer<INPersistentDocument> &document : std::as_const(m_documents)) {
        if (document && document->m_controller == this)
            document->m_controller = nullptr;
    }
}

INDocumentController &INDocumentController::sharedDocumentController()
{
    // Built on first use and destroyed at program exit.
    static INDocumentController controller(NotificationCenter::defaultCenter(), &UserDefaults::standard());
    return controller;
}

void INDocumentController::addDocument(INPersistentDocument *document)
{
    // A document already in any controller, this one included, is ignored, so it is never listed
    // twice or moved.
    if (!document || document->m_controller)
        return;
    // Entries of destroyed documents are pruned here, so the list does not grow with dead
    // pointers.
    m_documents.removeAll(nullptr);
    m_documents.append(document);
    document->m_controller = this;
    // A document without a context is still listed, but no context carries it as a property.
    if (ManagedObjectContext *context = document->managedObjectContext())
        context->setProperty(kDocumentContextProperty, QVariant::fromValue<QObject *>(document));
    m_center.post(kDidAddDocumentNotification, document);
}

void INDocumentController::removeDocument(INPersistentDocument *document)
{
    // Only the controller holding the document may remove it.
    if (!document || document->m_controller != this)
        return;
    m_documents.removeAll(document);
    m_documents.removeAll(nullptr);
    document->m_controller = nullptr;
    if (ManagedObjectContext *context = document->managedObjectContext())
        context->setProperty(kDocumentContextProperty, QVariant());
    m_center.post(kDidRemoveDocumentNotification, document);
}

QList<INPersistentDocument *> INDocumentController::documents() const
{
    QList<INPersistentDocument *> result;
    for (const QPointer<INPersistentDocument> &document : m_documents) {
        if (document)
            result.append(document);
    }
    return result;
}

INPersistentDocument *INDocumentController::documentForPath(const QString &packagePath) const
{
    // Compared as exact text with filePath(), so a match needs that path in the same clean
    // absolute form.
    const QString path = QDir::cleanPath(QFileInfo(packagePath).absoluteFilePath());
    for (INPersistentDocument *document : documents()) {
        if (document->filePath() == path)
            return document;
    }
    return nullptr;
}

INPersistentDocument *INDocumentController::documentForManagedObjectContext(const ManagedObjectContext *context) const
{
    if (!context)
        return nullptr;
    // Identity comparison over live documents; the first added wins.
    for (INPersistentDocument *document : documents()) {
        if (document->managedObjectContext() == context)
            return document;
    }
    return nullptr;
}

QStringList INDocumentController::storedPaths(const QString &key) const
{
    QStringList paths;
    if (!m_defaults)
        return paths;
    // Entries whose text is empty are dropped; the rest come back normalized, in stored order.
    for (const QVariant &path : m_defaults->arrayValue(key)) {
        if (!path.toString().isEmpty())
            paths.append(normalizedPath(path.toString()));
    }
    return paths;
}

void INDocumentController::addRecentPath(const QString &packagePath)
{
    if (!m_defaults || packagePath.isEmpty())
        return;
    QStringList paths = storedPaths(kRecentDocumentsKey);
    const QString path = normalizedPath(packagePath);
    // An already listed path leaves the defaults untouched; otherwise the list is rewritten in
    // normalized form, and vanished paths stay stored.
    if (paths.contains(path))
        return;
    paths.append(path);
    m_defaults->setValue(paths, kRecentDocumentsKey);
}

QStringList INDocumentController::recentDocumentPaths() const
{
    QStringList paths;
    for (const QString &path : storedPaths(kRecentDocumentsKey)) {
        // Existence is checked on each read, not stored, so a package that comes back reappears;
        // duplicates collapse to their first place.
        if (QFileInfo::exists(path) && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}

QStringList INDocumentController::startUpDocumentPaths() const
{
    // Unlike the recent list, only folders count here and duplicates are kept.
    return filterExistingPaths(storedPaths(kStartUpDocumentsKey));
}

void INDocumentController::setStartUpDocumentPaths(const QStringList &paths)
{
    // Paths are stored as given, not normalized; without defaults nothing is stored.
    if (m_defaults)
        m_defaults->setValue(filterExistingPaths(paths), kStartUpDocumentsKey);
}

QStringList INDocumentController::filterExistingPaths(const QStringList &paths)
{
    QStringList existing;
    for (const QString &path : paths) {
        // False for missing paths and for plain files, so only folders count; relative paths
        // resolve against the working folder.
        if (QFileInfo(path).isDir())
            existing.append(path);
    }
    return existing;
}
