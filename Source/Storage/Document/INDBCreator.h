// Creates a new database package: opens it through the document's open sequence, lets the content
// provider fill it, posts "INDidCreateDatabaseNotification" (object: the document), saves, and closes it
// again, so that the caller opens the package for the user with no other document holding it.
// Main thread only.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>
#include <QVariantMap>

class INDBContentProvider;
class INDocumentController;
class NotificationCenter;
struct INDocumentServices;

class INDBCreator
{
public:
    static const QString kDidCreateDatabaseNotification; // "INDidCreateDatabaseNotification"

    INDBCreator() = delete;

    // The package at `path` (created when nothing is there) with its default content. While it is
    // filled the document is registered with `controller`, so that its context finds its parameters.
    // False and *error when it could not be opened, filled or saved; the document is closed either way.
    static bool createDatabaseAtPath(const QString &path, const QVariantMap &preferences,
                                     const INDocumentServices &services, INDBContentProvider *content,
                                     INDocumentController &controller, NotificationCenter &center,
                                     Error *error = nullptr);
    // As the application makes a database: its document services, the default content (with the shipped
    // layouts through the importer set at start-up), the shared document controller and the default
    // notification center.
    static bool createDatabaseAtPath(const QString &path, const QVariantMap &preferences, Error *error = nullptr);
    // The same with the shared document controller and the default notification center.
    static bool createDatabaseAtPath(const QString &path, const QVariantMap &preferences,
                                     const INDocumentServices &services, INDBContentProvider *content,
                                     Error *error = nullptr);
};
