// Drives one export of an open database into an XML interchange file (INXMLExporter) for the
// application's export command: shows progress through an INXMLImportProgress, stops when the user
// cancels, and leaves the destination as it was unless the export completed. The context's changes not
// yet saved are saved first, so the file holds what the user sees; the export then reads through a
// context of its own on the same store, which lets go of what it read every page: the database's own
// context keeps its objects, and memory does not grow with the database. The export runs off the main
// thread, which meanwhile lets only non-input events run (redraws, the export's reports), so nobody
// changes the database under the export. Called on the context's thread (the main thread).
#pragma once

#include "Platform/Core/Error.h"

#include <QElapsedTimer>
#include <QString>

class INXMLImportProgress;
class ManagedObjectContext;

class INXMLExportController
{
public:
    // The error code of an export the user cancelled (nothing to present).
    static constexpr int kCancelledCode = 3072;

    explicit INXMLExportController(ManagedObjectContext &context);
    INXMLExportController(const INXMLExportController &) = delete;
    INXMLExportController &operator=(const INXMLExportController &) = delete;

    void setProgress(INXMLImportProgress *progress) { m_progress = progress; }

    // False and *error when the context's changes cannot be saved (nothing is written then), the store
    // cannot be read or the file cannot be written, or the user cancelled (kCancelledCode).
    bool exportToURL(const QString &path, Error *error = nullptr);

private:
    // On the export's thread, told of each element written (documents counted, or 0 of 0 before them):
    // whether the main thread hears of it (now and then, and when the count is known or complete).
    bool shouldReport(qint64 written, qint64 total);
    // On the main thread: moves the bar; false to stop.
    bool documentsWritten(qint64 written, qint64 total);

    ManagedObjectContext &m_context;
    INXMLImportProgress *m_progress = nullptr;
    QElapsedTimer m_sinceReport;   // the export's thread
    qint64 m_reportedTotal = 0;    // the export's thread
    qint64 m_total = 0;            // the documents, once counted (main thread)
};
