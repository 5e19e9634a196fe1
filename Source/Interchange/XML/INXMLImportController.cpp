#include "Interchange/XML/INXMLImportController.h"

#include "Interchange/InterchangeLog.h"
#include "Interchange/XML/INXMLImportProgress.h"
#include "Interchange/XML/INXMLImportRecord.h"

#include "Platform/Foundation/OffMainThread.h"
#include "Platform/Foundation/RedrawTurns.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/TimerHold.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/SaveWriteScope.h"
#include "Storage/Background/INCoreDataBackgroundPerformer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace {

Error cancelled()
{
    return Error(Error::kAppDomain, INXMLImportController::kCancelledCode, QStringLiteral("The import was cancelled."));
}

// Runs on the main thread, at once when already there.
void onMainThread(std::function<void()> work)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        work();
    else
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

// Identifies the import's undo actions.
const char kUndoTarget = 0;

} // namespace

INXMLImportController::INXMLImportController(ManagedObjectContext &context)
    : m_context(context)
{
}

QString INXMLImportController::titleForElement(const XMLElement &element)
{
    const QString name = element.name();
    QString label;
    if (name == u"item" || name == u"catalog") {
        label = element.string("title");
    } else if (name == u"client") {
        label = element.string("company");
        if (label.isNull()) {
            const XMLElement contact = element.lastChild("contact");
            label = contact.string("firstName") + u' ' + contact.string("lastName");
        }
    } else if (name == u"entry") {
        label = element.string("nr");
    }
    const QString capitalised = name.left(1).toUpper() + name.mid(1).toLower();
    return QStringLiteral("%1 - %2...").arg(localizedAppString(capitalised), label);
}

INXMLImporter::Result INXMLImportController::runImport(ManagedObjectContext &context, const QString &path,
                                                       INXMLImporter::Reading reading, Error *error)
{
    INXMLImporter importer(context);
    importer.setDelegate(this);
    m_importer = &importer;
    const INXMLImporter::Result result = importer.importFromFile(path, reading, error);
    m_importer = nullptr;
    return result;
}

bool INXMLImportController::savePage(Error *error)
{
    if (!m_record->savePage(m_context, error))
        return false;
    if (m_importer)
        m_importer->pageSaved();
    // Earlier steps may name any object, and the context lets go of objects only without steps: they
    // are forgotten once the first page is saved (a file refused at its start keeps them).
    UndoManager *manager = m_context.undoManager();
    if (m_forgetsEarlierSteps && manager) {
        manager->removeAllActions();
        m_forgetsEarlierSteps = false;
    }
    m_context.releaseUnusedObjects();
    m_elementsInPage = 0;
    return true;
}

void INXMLImportController::deferIndexes(const QString &path)
{
    // Tables the import fills from empty get their indexes once, from their rows, when it ends: about
    // half the cost of keeping them row by row. The import only looks objects up by values it caches.
    PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    Error error;
    bool deferred = true;
    if (coordinator)
        SaveWriteScope::write(m_context, [&] { deferred = coordinator->deferIndexesOfEmptyTables(&error); });
    if (!deferred)
        InterchangeLog::warning(QStringLiteral("The import of %1 keeps the store's indexes up to date row by row: %2")
                                    .arg(path, error.localizedDescription()));
}

bool INXMLImportController::makeIndexes(const QString &path, IndexSteps steps, Error *error)
{
    PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    if (!coordinator)
        return true;
    // Seconds at a hundred thousand documents, in steps of a quarter second or one large index: the user
    // sees what happens and how far, and may still cancel (the import is then taken back as a whole).
    const auto showProgress = [this, steps](qsizetype made, qsizetype count) {
        if (steps == IndexSteps::Shown && m_progress) {
            if (made == 0)
                m_progress->showProgress(localizedAppString(QStringLiteral("Finishing the import ...")), count);
            m_progress->setProgress(localizedAppString(QStringLiteral("Preparing the imported data for searching...")),
                                    made);
            m_cancelledWhileIndexing = m_cancelledWhileIndexing || m_progress->isCancelled();
        }
    };
    // One large index is one SQLite statement of seconds: the store makes them off the main thread, which
    // keeps redrawing meanwhile; each step's progress is handed to the main thread (the context and the
    // progress window are its own).
    QObject mainThread;
    const auto progress = [&mainThread, &showProgress](qsizetype made, qsizetype count) {
        QMetaObject::invokeMethod(&mainThread, [&showProgress, made, count] { showProgress(made, count); },
                                  Qt::QueuedConnection);
    };
    Error failure;
    bool made = false;
    OffMainThread::run([&] { made = coordinator->makeMissingIndexes(progress, &failure); });
    QCoreApplication::sendPostedEvents(&mainThread);
    if (made)
        return true;
    // Without them the database answers the same, only slower; it makes them when it opens next.
    InterchangeLog::error(QStringLiteral("The indexes of the database could not be made after the import of %1: %2")
                              .arg(path, failure.localizedDescription()));
    return Error::set(error, failure);
}

bool INXMLImportController::importInPages(const QString &path, INXMLImportRecord &record, Error *error)
{
    m_onMainThread = true;
    // A page's write, with its flushes to the disk, takes a good part of a second on a busy machine: the
    // window keeps redrawing meanwhile, and between the objects of the page's own work before and after
    // it (seconds for a large page on a slow machine). The import changes nothing between its turns of
    // the event loop.
    SaveWriteScope writes(m_context, OffMainThread::run, [this] { m_redraws.turnWhenDue(); });
    // Large pages are written behind: the next page is read and made while the one before is written. A
    // write that fails stops the import at the next page's save (or at the end) with the store's error.
    const auto importBehind = [&](INXMLImporter::Reading reading, Error *failure) {
        writes.setWritesBehind(m_objectsWrittenBehind);
        INXMLImporter::Result result = runImport(m_context, path, reading, failure);
        writes.setWritesBehind(0);
        Error unwritten;
        if (!m_context.settleWrites(&unwritten) && result != INXMLImporter::Result::Cancelled) {
            result = INXMLImporter::Result::Failed;
            *failure = unwritten;
        }
        return result;
    };
    // Changes made before are no part of the import: saved first, so the import's pages hold it alone.
    if (m_context.hasChanges() && !m_context.save(error))
        return false;
    // From here until it ends the store knows an import runs: a crash leaves it for the next open to take back.
    if (!record.beginMarking(m_context, error))
        return false;
    UndoManager *manager = m_context.undoManager();
    if (manager)
        manager->disableUndoRegistration();
    m_record = &record;
    m_elementsInPage = 0;
    m_pageError = Error();
    deferIndexes(path);
    Error failure;
    INXMLImporter::Result result = importBehind(INXMLImporter::Reading::OnePass, &failure);
    if (result == INXMLImporter::Result::OutOfOrder) {
        // A file whose groups stand in another order is read again, group by group.
        INXMLImportRecord::discardPendingChanges(m_context);
        makeIndexes(path, IndexSteps::Hidden, nullptr);
        result = INXMLImporter::Result::Failed;
        if (record.takeBack(m_context, &failure, RedrawTurns::turn)) {
            deferIndexes(path);
            result = importBehind(INXMLImporter::Reading::GroupByGroup, &failure);
        }
    }
    if (result == INXMLImporter::Result::Cancelled && !m_pageError.isNull()) {
        result = INXMLImporter::Result::Failed;
        failure = m_pageError;
    }
    if (result == INXMLImporter::Result::Imported) {
        m_cancelledWhileIndexing = false;
        if (!savePage(&failure) || !makeIndexes(path, IndexSteps::Shown, &failure))
            result = INXMLImporter::Result::Failed;
        else if (m_cancelledWhileIndexing)
            result = INXMLImporter::Result::Cancelled;
        else
            record.noteFinalValues(m_context);
        // An import whose marker stayed would be taken back at the next open, with what was done since.
        if (result == INXMLImporter::Result::Imported && !record.endMarking(m_context, &failure))
            result = INXMLImporter::Result::Failed;
    }
    if (result != INXMLImporter::Result::Imported) {
        INXMLImportRecord::discardPendingChanges(m_context);
        // Taking back reads what each deleted object holds, by the keys the indexes find.
        makeIndexes(path, IndexSteps::Hidden, nullptr);
        Error takeBackError;
        if (!record.takeBack(m_context, &takeBackError, RedrawTurns::turn) || !record.endMarking(m_context, &takeBackError)) {
            // What is not taken back stays saved and marked (a full disk): the next open takes it back. The
            // deletes whose save failed go, so that no later save writes part of a take-back, and the window
            // shows what the database holds. Nothing else is pending: the import's own changes went above.
            m_context.rollback(ManagedObjectContext::UndoHistory::Keep);
            InterchangeLog::error(QStringLiteral("The part of the import of %1 saved so far could not be removed: %2")
                                      .arg(path, takeBackError.localizedDescription()));
        }
    }
    m_record = nullptr;
    if (manager)
        manager->enableUndoRegistration();
    if (result == INXMLImporter::Result::Imported)
        return true;
    return Error::set(error, result == INXMLImporter::Result::Cancelled ? cancelled() : failure);
}

bool INXMLImportController::importFromURL(const QString &path, Error *error)
{
    // No timer runs while the import turns the event loop: a scheduled save would store part of an
    // import that must be all or nothing, and a sync would send it. They run once it has ended.
    const TimerHold timers;
    UndoManager *manager = m_context.undoManager();
    m_forgetsEarlierSteps = true;
    auto record = std::make_shared<INXMLImportRecord>();
    Error failure;
    const bool imported = importInPages(path, *record, &failure);
    m_forgetsEarlierSteps = false;
    if (imported && manager && manager->isUndoRegistrationEnabled()) {
        manager->beginUndoGrouping();
        registerUndo(m_context, record, path, m_presentError);
        manager->setActionName(localizedAppString(QStringLiteral("Import")));
        manager->endUndoGrouping();
    }
    if (m_progress)
        m_progress->closeProgress();
    if (imported)
        return true;
    if (failure.code() != kCancelledCode)
        InterchangeLog::error(QStringLiteral("XML import of %1 failed: %2").arg(path, failure.localizedDescription()));
    return Error::set(error, failure);
}

void INXMLImportController::registerUndo(ManagedObjectContext &context, std::shared_ptr<INXMLImportRecord> record,
                                         const QString &path, const ErrorPresenter &presentError)
{
    QPointer<ManagedObjectContext> guarded(&context);
    context.undoManager()->registerUndo(&kUndoTarget, [guarded, record, path, presentError] {
        if (guarded)
            undoImport(*guarded, *record, path, presentError);
    });
}

void INXMLImportController::undoImport(ManagedObjectContext &context, INXMLImportRecord &record, const QString &path,
                                       const ErrorPresenter &presentError)
{
    UndoManager *manager = context.undoManager();
    manager->disableUndoRegistration();
    const SaveWriteScope writes(context, OffMainThread::run);
    Error error;
    // Changes pending now are the user's (an edit undone just before, say): saved first, so that a
    // take-back that cannot finish drops its own changes alone. The marker then makes the next open
    // finish what a full disk leaves of the take-back.
    const bool begun = context.save(&error) && record.beginMarkingTakeBack(context, &error);
    const bool undone = begun && record.takeBack(context, &error);
    Error markerError;
    if (undone && !record.endMarking(context, &markerError))
        // The database is as before the import; the next open finds nothing left to take back.
        InterchangeLog::error(QStringLiteral("The marker of the undone import of %1 could not be removed: %2")
                                  .arg(path, markerError.localizedDescription()));
    if (begun && !undone)
        // The deletes whose save failed go, so that no later save writes part of a take-back, and the window
        // shows what the database holds.
        context.rollback(ManagedObjectContext::UndoHistory::Keep);
    manager->enableUndoRegistration();
    if (!begun)
        // Nothing was taken back: the step stays on the undo stack, to be tried again once there is room.
        manager->keepStep();
    if (undone) {
        QPointer<ManagedObjectContext> guarded(&context);
        manager->registerUndo(&kUndoTarget, [guarded, path, presentError] {
            if (guarded)
                redoImport(*guarded, path, presentError);
        });
        return;
    }
    // No redo: reading the file again beside the part not taken back would hold its objects twice, and
    // an import not begun to be taken back is still the step to undo.
    const QString name = QFileInfo(path).fileName();
    const QString message = begun
        ? localizedAppString(QStringLiteral("The import of “%1” could not be undone whole: %2 What is left of it "
                                            "is removed when the database is opened next."))
        : localizedAppString(QStringLiteral("The import of “%1” could not be undone: %2 Nothing of it was removed; "
                                            "it can be undone again."));
    InterchangeLog::error(QStringLiteral("The import of %1 could not be undone: %2").arg(path, error.localizedDescription()));
    if (presentError)
        presentError(Error(Error::kAppDomain, Error::kAppCode, message.arg(name, error.localizedDescription()),
                           { { Error::kFilePathKey, path }, { Error::kUnderlyingErrorKey, QVariant::fromValue(error) } }));
}

void INXMLImportController::redoImport(ManagedObjectContext &context, const QString &path, const ErrorPresenter &presentError)
{
    // The objects were deleted; the file is read again, and this import is the step's new undo.
    INXMLImportController controller(context);
    auto record = std::make_shared<INXMLImportRecord>();
    Error error;
    if (controller.importInPages(path, *record, &error))
        registerUndo(context, record, path, presentError);
    else
        InterchangeLog::error(QStringLiteral("The import of %1 could not be redone: %2").arg(path, error.localizedDescription()));
}

void INXMLImportController::importFromURL_(const QString &path, INCoreDataBackgroundPerformer &performer,
                                           std::function<void(bool, const Error &)> completion)
{
    m_onMainThread = false;
    m_cancelAsked = false;
    performer.performBlock([this, path, completion = std::move(completion)](ManagedObjectContext &context) {
        Error failure;
        INXMLImporter::Result result = runImport(context, path, INXMLImporter::Reading::OnePass, &failure);
        if (result == INXMLImporter::Result::OutOfOrder) {
            context.rollback();
            result = runImport(context, path, INXMLImporter::Reading::GroupByGroup, &failure);
        }
        // The private context holds the import alone: dropping its changes leaves the database as it was.
        if (result != INXMLImporter::Result::Imported)
            context.rollback();
        if (result == INXMLImporter::Result::Cancelled)
            failure = cancelled();
        const bool imported = result == INXMLImporter::Result::Imported;
        onMainThread([this, completion, imported, failure] {
            if (m_progress)
                m_progress->closeProgress();
            if (completion)
                completion(imported, failure);
        });
    });
}

void INXMLImportController::xmlImporterWillStartPass(qint64 fileSize)
{
    m_bytesRead = 0;
    onMainThread([this, fileSize] {
        if (m_progress)
            m_progress->showProgress(localizedAppString(QStringLiteral("Importing XML ...")), fileSize);
    });
}

void INXMLImportController::xmlImporterWillImportElement(const XMLElement &element)
{
    const QString title = titleForElement(element);
    const qint64 value = m_bytesRead;
    onMainThread([this, title, value] {
        if (!m_progress)
            return;
        m_progress->setProgress(title, value);
        // A progress sheet is asked on the main thread, whatever thread the work runs on.
        if (!m_onMainThread && m_progress->isCancelled())
            m_cancelAsked = true;
    });
}

bool INXMLImportController::xmlImporterDidImportEntity(ManagedObject *, qint64 bytesRead)
{
    m_bytesRead = bytesRead;
    if (m_onMainThread)
        m_redraws.turnWhenDue();
    // A failed save stops the import as a cancel does; the import then reports the save's error.
    if (m_record && ++m_elementsInPage >= m_elementsPerPage && !savePage(&m_pageError))
        return false;
    if (!m_onMainThread)
        return !m_cancelAsked;
    return !(m_progress && m_progress->isCancelled());
}
