/*
 * Makes a new database package in one pass: open a document on the path, register it so its
 * context finds its parameters, fill it, post the creation notification, save and close. The two
 * shorter overloads only supply defaults: the application's services and default content, the
 * shared controller and the default notification center.
 */
#include "Storage/Document/INDBCreator.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Document/INDBContentProvider.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/NewDatabase/INDBDefaultContent.h"

const QString INDBCreator::kDidCreateDatabaseNotification = QStringLiteral("INDidCreateDatabaseNotification");

bool INDBCreator::createDatabaseAtPath(const QString &path, const QVariantMap &preferences,
                                       const INDocumentServices &services, INDBContentProvider *content,
                                       INDocumentController &controller, NotificationCenter &center, Error *error)
{
    INPersistentDocument document(services);
    if (!document.open(path, error))
        return false;
    controller.addDocument(&document);
    // A null content provider skips filling, so the package is saved with only what open() made.
    if (content && !content->populateDatabase(document, preferences, error)) {
        // A database half filled is no database to open: nothing of it is kept.
        document.managedObjectContext()->rollback();
        document.close();
        return false;
    }
    // Observers get the document while it is still open and registered, before anything is saved.
    center.post(kDidCreateDatabaseNotification, &document);
    // A failed save discards the unsaved content the same way before closing.
    if (!document.save(error)) {
        document.managedObjectContext()->rollback();
        document.close();
        return false;
    }
    // Closed, not only unregistered: the caller opens the package next, which the device lock refuses
    // while this document holds it.
    return document.close(error);
}

bool INDBCreator::createDatabaseAtPath(const QString &path, const QVariantMap &preferences,
                                       const INDocumentServices &services, INDBContentProvider *content, Error *error)
{
    return createDatabaseAtPath(path, preferences, services, content, INDocumentController::sharedDocumentController(),
                                NotificationCenter::defaultCenter(), error);
}

bool INDBCreator::createDatabaseAtPath(const QString &path, const QVariantMap &preferences, Error *error)
{
    const INDocumentServices services = AmbrelDocumentServices::standard(error);
    // Without a model nothing is opened; the error standard() set stands.
    if (!services.model)
        return false;
    INDBDefaultContent content;
    return createDatabaseAtPath(path, preferences, services, &content, error);
}
