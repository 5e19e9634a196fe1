// Drives one import of an XML interchange file into an open database: reads it with INXMLImporter,
// shows progress through an INXMLImportProgress, and makes the whole import one undo step ("Import")
// that is rolled back, leaving the database as it was, when the file is refused, a value is wrong or
// the user cancels. The import is saved a page of root elements at a time, and the objects of each page
// are let go of, so memory does not grow with the file; what it saved is recorded by ID
// (INXMLImportRecord), and its undo step and its rollback delete exactly that. Between the root's
// elements only non-input events run, so the user cannot change the database under the import. The
// context's thread (the main thread) only.
#pragma once

#include "Interchange/XML/INXMLImporter.h"
#include "Platform/Core/Error.h"
#include "Platform/Foundation/RedrawTurns.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

class INCoreDataBackgroundPerformer;
class INXMLImportProgress;
class INXMLImportRecord;
class ManagedObjectContext;

class INXMLImportController : private INXMLImporterDelegate
{
public:
    // The error code of an import the user cancelled (nothing to present).
    static constexpr int kCancelledCode = 3072;
    // Root elements read between two saves of an import on the main thread.
    static constexpr int kElementsPerPage = 500;

    explicit INXMLImportController(ManagedObjectContext &context);
    INXMLImportController(const INXMLImportController &) = delete;
    INXMLImportController &operator=(const INXMLImportController &) = delete;

    // Told, on the main thread, when undoing the import cannot finish (a full disk): the undo runs from
    // the undo manager, with no caller to answer to. Empty: only logged.
    using ErrorPresenter = std::function<void(const Error &error)>;

    void setProgress(INXMLImportProgress *progress) { m_progress = progress; }
    void setErrorPresenter(ErrorPresenter presenter) { m_presentError = std::move(presenter); }
    void setElementsPerPage(int count) { m_elementsPerPage = std::max(1, count); }
    // A page of at least this many objects is written while the next is read (SaveWriteScope); a smaller
    // one before (its write is short). 0: every page before.
    static constexpr int kObjectsWrittenBehind = 1000;
    void setObjectsWrittenBehind(int count) { m_objectsWrittenBehind = std::max(0, count); }

    // Imports on the calling thread. Changes the context held before are saved first, and the steps
    // the undo manager held are forgotten once the first page is saved (they may name any object, and
    // the import lets go of objects); the import is saved. Undoing it deletes what it inserted and gives the number counters
    // back; redoing it reads the file again. False and *error (the file's problem, or kCancelledCode)
    // when nothing was imported.
    bool importFromURL(const QString &path, Error *error = nullptr);

    // Imports on the performer's queue into a private context of its own, which the performer saves
    // and merges into the main context; the progress hears of it on the main thread, and `completion`
    // is called there with the outcome. A failed or cancelled import saves nothing.
    void importFromURL_(const QString &path, INCoreDataBackgroundPerformer &performer,
                        std::function<void(bool imported, const Error &error)> completion);

    // The progress title of an element: its capitalised name and what names it ("Client - Müller...").
    static QString titleForElement(const XMLElement &element);

private:
    INXMLImporter::Result runImport(ManagedObjectContext &context, const QString &path, INXMLImporter::Reading reading,
                                    Error *error);
    // The import in pages into *record, taken back on failure; no undo registered while it runs.
    bool importInPages(const QString &path, INXMLImportRecord &record, Error *error);
    bool savePage(Error *error);
    // Indexes of the tables the import fills from empty are made once at its end, from the rows: with
    // steps shown (the import's last step), or only letting redraws run (before a rollback).
    enum class IndexSteps { Shown, Hidden };
    void deferIndexes(const QString &path);
    bool makeIndexes(const QString &path, IndexSteps steps, Error *error);
    // The undo step's actions: undoing takes the import back and registers its redo, which imports again.
    // An undo that cannot finish registers no redo; one that could not begin keeps its step (see undoImport).
    static void registerUndo(ManagedObjectContext &context, std::shared_ptr<INXMLImportRecord> record,
                             const QString &path, const ErrorPresenter &presentError);
    static void undoImport(ManagedObjectContext &context, INXMLImportRecord &record, const QString &path,
                           const ErrorPresenter &presentError);
    static void redoImport(ManagedObjectContext &context, const QString &path, const ErrorPresenter &presentError);

    void xmlImporterWillStartPass(qint64 fileSize) override;
    void xmlImporterWillImportElement(const XMLElement &element) override;
    bool xmlImporterDidImportEntity(ManagedObject *object, qint64 bytesRead) override;

    ManagedObjectContext &m_context;
    INXMLImportProgress *m_progress = nullptr;
    ErrorPresenter m_presentError;
    bool m_onMainThread = true;
    // The background import's last answer of the progress, asked on the main thread.
    std::atomic<bool> m_cancelAsked = false;
    qint64 m_bytesRead = 0;
    // Between elements, and between the objects of a page's save.
    RedrawTurns m_redraws;
    // The paged import under way on the main thread.
    INXMLImporter *m_importer = nullptr;
    INXMLImportRecord *m_record = nullptr;
    int m_elementsPerPage = kElementsPerPage;
    int m_objectsWrittenBehind = kObjectsWrittenBehind;
    int m_elementsInPage = 0;
    bool m_forgetsEarlierSteps = false; // not in an undo manager's redo
    bool m_cancelledWhileIndexing = false;
    Error m_pageError;
};
