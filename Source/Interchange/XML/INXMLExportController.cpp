#include "Interchange/XML/INXMLExportController.h"

#include "Interchange/InterchangeLog.h"
#include "Interchange/XML/INXMLExporter.h"
#include "Interchange/XML/INXMLImportProgress.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/TimerHold.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QCoreApplication>

#include <memory>

namespace {

// How often the export lets redraws run.
constexpr qint64 kRedrawIntervalMilliseconds = 40;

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
    // No timer runs while the export turns the event loop to redraw: no scheduled save or sync in the
    // middle of it, nor anything else that changes what it reads; they run once it has ended.
    const TimerHold timers;
    // A context of its own: the exporter lets go of its objects every page, which the database's
    // context could not allow (its windows hold pointers into it).
    auto context = std::make_unique<ManagedObjectContext>();
    context->setUndoManager(nullptr); // it changes nothing
    context->setPersistentStoreCoordinator(m_context.sharedCoordinator());
    INXMLExporter exporter(*context);
    exporter.setReleasesObjectsEvery(INXMLExporter::kDocumentsPerPage);
    exporter.setProgressHandler([this](qint64 written, qint64 total) { return documentsWritten(written, total); });
    if (m_progress)
        m_progress->showProgress(exportingTitle(), 0);
    m_sinceRedraw.invalidate();
    m_total = 0;
    const bool exported = exporter.exportAll(path, &failure);
    if (m_progress)
        m_progress->closeProgress();
    if (exported)
        return true;
    if (failure.domain() != Error::kAppDomain || failure.code() != kCancelledCode)
        InterchangeLog::error(QStringLiteral("XML export to %1 failed: %2").arg(path, failure.localizedDescription()));
    return Error::set(error, failure);
}

bool INXMLExportController::documentsWritten(qint64 written, qint64 total)
{
    const bool counted = total > 0 && m_total != total;
    const bool last = total > 0 && written == total;
    if (!counted && !last && m_sinceRedraw.isValid() && m_sinceRedraw.elapsed() < kRedrawIntervalMilliseconds)
        return true;
    m_sinceRedraw.start();
    if (!m_progress)
        return true;
    if (counted) {
        m_total = total;
        m_progress->showProgress(exportingTitle(), total);
    }
    // Before the documents the bar stays busy: their number is not known yet.
    if (total > 0)
        m_progress->setProgress(exportingTitle(), written);
    // Redraws only: no user input (and no timers, held for the export), so nobody changes the database
    // under the export.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return !m_progress->isCancelled();
}
