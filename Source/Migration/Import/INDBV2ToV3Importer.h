// Turns a database package of the previous major version ("ambreldb", or "ambrelsyncdb" with one store
// per device) into a new current package ("ambreldb3"): the old store is copied into this device's place,
// every old layout file becomes a current layout package, the new package is opened once as a database
// (which migrates its store to the current model), document layouts used by attachable document types
// become attachment layouts, the client report layout is added, and the database is saved and closed.
// Progress: 0.1 once the target is cleared, 0.2 once the store is copied, 0.8 spread over the items of
// the old "Layouts" folder, 1 at the end. Main thread only.
#pragma once

#include "Platform/Core/Error.h"
#include "Storage/Document/INDocumentServices.h"

#include <QStringList>

#include <functional>

class ManagedObjectContext;

class INDBV2ToV3Importer
{
public:
    // The services the new database is opened with (AmbrelDocumentServices::standard(), with the store
    // migration installed).
    explicit INDBV2ToV3Importer(INDocumentServices services);

    using ProgressHandler = std::function<void(double progress)>;
    void setProgressHandler(ProgressHandler handler) { m_progressHandler = std::move(handler); }
    double progress() const { return m_progress; }

    // False with the error of the failing step. What was built before a failure stays on disk (the new
    // package may be partly built); the old package is never changed. A package already at the new path
    // goes to the Trash first, after the database open on it (if any) was closed.
    bool importFromURL(const QString &oldPackagePath, const QString &newPackagePath, Error *error = nullptr);

    // The stores "Database/*/Ambrel.db" of an old synchronised package, most recently modified first.
    static QStringList databaseURLsForLocationURL(const QString &oldPackagePath);
    // Document layouts used by attachable document types become attachment layouts: the layout itself when
    // every type using it is attachable, else a copy, which the attachable types then use. Their placeholders
    // move to the document the attachment belongs to ("entry.sourceEntry").
    static bool fixAttachmentLayouts(ManagedObjectContext &context, Error *error = nullptr);

private:
    void setProgress(double progress);
    bool convertLayouts(const QString &oldPackagePath, const QString &newPackagePath, Error *error);
    bool finishDatabase(const QString &newPackagePath, Error *error);

    INDocumentServices m_services;
    ProgressHandler m_progressHandler;
    double m_progress = 0;
};
