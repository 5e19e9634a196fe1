#include "Interchange/XML/INXMLExportController.h"

#include "Interchange/InterchangeLog.h"
#include "Interchange/XML/INXMLExporter.h"
#include "Interchange/XML/INXMLImportProgress.h"

#include "Platform/Foundation/OffMainThread.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/TimerHold.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// How often the export reports how far it is.
constexpr qint64 kReportIntervalMilliseconds = 40;

static_assert(INXMLExportController::kCancelledCode == INXMLExporter::kCancelledCode);

QString exportingTitle()
{
    return localizedAppString(QStringLiteral("Exporting XML ..."));
}

} // namespace

INXMLExportController::INXMLExportController(ManagedObjectContext &context)
    : m_context(context)
{
}

bool INXMLExportController::exportToURL(const QString &path, Error *error)
{
    // What the user sees is what the file holds: changes still waiting for their automatic save are
    // saved first, and a save that fails stops the export before anything is written.
    Error failure;
    if (m_context.hasChanges() && !m_context.save(&failure)) {
        InterchangeLog::error(QStringLiteral("XML export to %1 failed: %2").arg(path, failure.localizedDescription()));
        return Error::set(error, Error::kAppDomain, Error::kAppCode,
                          QStringLiteral("The database could not be exported to “%1”: %2")
                              .arg(path, failure.localizedDescription()),
                          {{Error::kFilePathKey, path}, {Error::kUnderlyingErrorKey, QVariant::fromValue(failure)}});
    }
    // No timer runs while the export works: no scheduled save or sync in the middle of it, nor anything
    // else that changes what it reads; they run once it has ended.
    const TimerHold timers;
    // A context of its own, on a queue of its own: the main thread keeps redrawing while the export reads
    // and writes, and the exporter lets go of its objects every page, which the database's context could
    // not allow (its windows hold pointers into it).
    auto context = std::make_unique<ManagedObjectContext>(ManagedObjectContext::ConcurrencyType::PrivateQueue);
    context->setUndoManager(nullptr); // it changes nothing
    context->setPersistentStoreCoordinator(m_context.sharedCoordinator());
    INXMLExporter exporter(*context);
    exporter.setReleasesObjectsEvery(INXMLExporter::kDocumentsPerPage);
    // The progress window and its Cancel belong to the main thread: the export hands each report there
    // and waits for the answer (one turn of the main thread's loop), so that a cancel before the last
    // report always leaves the file as it was.
    std::atomic<bool> cancelled = false;
    QObject mainThread;
    exporter.setProgressHandler([this, &mainThread, &cancelled](qint64 written, qint64 total) {
        if (shouldReport(written, total)) {
            const bool here = QThread::currentThread() == mainThread.thread();
            QMetaObject::invokeMethod(
                &mainThread, [this, &cancelled, written, total] { cancelled = cancelled || !documentsWritten(written, total); },
                here ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
        }
        return !cancelled;
    });
    if (m_progress)
        m_progress->showProgress(exportingTitle(), 0);
    m_sinceReport.invalidate();
    m_total = 0;
    m_reportedTotal = 0;
    bool exported = false;
    OffMainThread::run([&] { context->performAndWait([&] { exported = exporter.exportAll(path, &failure); }); });
    if (m_progress)
        m_progress->closeProgress();
    if (exported)
        return true;
    if (failure.domain() != Error::kAppDomain || failure.code() != kCancelledCode)
        InterchangeLog::error(QStringLiteral("XML export to %1 failed: %2").arg(path, failure.localizedDescription()));
    return Error::set(error, failure);
}

bool INXMLExportController::shouldReport(qint64 written, qint64 total)
{
    const bool counted = total > 0 && m_reportedTotal != total;
    const bool last = total > 0 && written == total;
    if (!counted && !last && m_sinceReport.isValid() && m_sinceReport.elapsed() < kReportIntervalMilliseconds)
        return false;
    m_sinceReport.start();
    m_reportedTotal = total;
    return true;
}

bool INXMLExportController::documentsWritten(qint64 written, qint64 total)
{
    if (!m_progress)
        return true;
    // Reports still on their way after a cancel move nothing.
    if (m_progress->isCancelled())
        return false;
    if (total > 0 && m_total != total) {
        m_total = total;
        m_progress->showProgress(exportingTitle(), total);
    }
    // Before the documents the bar stays busy: their number is not known yet.
    if (total > 0)
        m_progress->setProgress(exportingTitle(), written);
    return !m_progress->isCancelled();
}
