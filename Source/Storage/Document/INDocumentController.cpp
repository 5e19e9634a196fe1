#include "Storage/Document/INDocumentController.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/INPersistentDocument.h"

#include <QDir>
#include <QFileInfo>

const QString INDocumentController::kDidAddDocumentNotification = QStringLiteral("INDocumentControllerDidAddDocument");
const QString INDocumentController::kDidRemoveDocumentNotification
    = QStringLiteral("INDocumentControllerDidRemoveDocument");
const char *const INDocumentController::kDocumentContextProperty = "INPersistentDocument";

INDocumentController::INDocumentController(NotificationCenter &center)
    : m_center(center)
{ }

INDocumentController::~INDocumentController()
{
    for (const QPointer<INPersistentDocument> &document : std::as_const(m_documents)) {
        if (document && document->m_controller == this)
            document->m_controller = nullptr;
    }
}

INDocumentController &INDocumentController::sharedDocumentController()
{
    static INDocumentController controller(NotificationCenter::defaultCenter());
    return controller;
}

void INDocumentController::addDocument(INPersistentDocument *document)
{
    if (!document || document->m_controller)
        return;
    m_documents.removeAll(nullptr);
    m_documents.append(document);
    document->m_controller = this;
    if (ManagedObjectContext *context = document->managedObjectContext())
        context->setProperty(kDocumentContextProperty, QVariant::fromValue<QObject *>(document));
    m_center.post(kDidAddDocumentNotification, document);
}

void INDocumentController::removeDocument(INPersistentDocument *document)
{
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
    for (INPersistentDocument *document : documents()) {
        if (document->managedObjectContext() == context)
            return document;
    }
    return nullptr;
}
