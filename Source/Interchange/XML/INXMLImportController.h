// Drives one import of an XML interchange file into an open database: reads it with INXMLImporter,
// shows progress through an INXMLImportProgress, and makes the whole import one undo step ("Import")
// that is rolled back, leaving the database as it was, when the file is refused, a value is wrong or
// the user cancels. Between the root's elements only non-input events run, so the user cannot change
// the database under the import. Saves nothing: the imported objects join the context's unsaved
// changes. The context's thread (the main thread) only.
#pragma once

#include "Interchange/XML/INXMLImporter.h"
#include "Platform/Core/Error.h"

#include <QString>

#include <functional>

class INCoreDataBackgroundPerformer;
class INXMLImportProgress;
class ManagedObjectContext;

class INXMLImportController : private INXMLImporterDelegate
{
public:
    // The error code of an import the user cancelled (nothing to present).
    static constexpr int kCancelledCode = 3072;

    explicit INXMLImportController(ManagedObjectContext &context);
    INXMLImportController(const INXMLImportController &) = delete;
    INXMLImportController &operator=(const INXMLImportController &) = delete;

    void setProgress(INXMLImportProgress *progress) { m_progress = progress; }

    // Imports on the calling thread. False and *error (the file's problem, or kCancelledCode) when
    // nothing was imported.
    bool importFromURL(const QString &path, Error *error = nullptr);

    // Imports on the performer's queue into a private context of its own, which the performer saves
    // and merges into the main context; the progress hears of it on the main thread, and `completion`
    // is called there with the outcome. A failed or cancelled import saves nothing.
    void importFromURL_(const QString &path, INCoreDataBackgroundPerformer &performer,
                        std::function<void(bool imported, const Error &error)> completion);

    // The progress title of an element: its capitalised name and what names it ("Client - Müller...").
    static QString titleForElement(const XMLElement &element);

private:
    INXMLImporter::Result runImport(ManagedObjectContext &context, const QString &path, Error *error);

    void xmlImporterWillStartPass(qint64 fileSize) override;
    void xmlImporterWillImportElement(const XMLElement &element) override;
    bool xmlImporterDidImportEntity(ManagedObject *object, qint64 bytesRead) override;

    ManagedObjectContext &m_context;
    INXMLImportProgress *m_progress = nullptr;
    bool m_onMainThread = true;
    qint64 m_bytesRead = 0;
};
