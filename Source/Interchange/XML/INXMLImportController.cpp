#include "Interchange/XML/INXMLImportController.h"

#include "Interchange/InterchangeLog.h"
#include "Interchange/XML/INXMLImportProgress.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Background/INCoreDataBackgroundPerformer.h"

#include <QCoreApplication>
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

// The import as one undo step of the context: registered into the context's undo manager (or, for a
// context without one, a manager of its own for the import's duration) so that a failure can take it
// back whole. A rollback leaves no redo behind.
class UndoStep
{
public:
    explicit UndoStep(ManagedObjectContext &context)
        : m_context(context)
    {
        m_manager = context.undoManager();
        if (!m_manager) {
            m_own = std::make_unique<UndoManager>();
            m_manager = m_own.get();
            context.setUndoManager(m_manager);
        } else if (!m_manager->isUndoRegistrationEnabled()) {
            m_manager->enableUndoRegistration();
            m_reenabled = true;
        }
        begin();
    }

    ~UndoStep()
    {
        if (m_open)
            m_manager->endUndoGrouping();
        if (m_reenabled)
            m_manager->disableUndoRegistration();
        if (m_own)
            m_context.setUndoManager(nullptr);
    }

    void begin()
    {
        m_before = m_manager->undoCount();
        m_manager->beginUndoGrouping();
        m_manager->setActionName(localizedAppString(QStringLiteral("Import")));
        m_open = true;
    }

    void commit()
    {
        m_manager->endUndoGrouping();
        m_open = false;
    }

    void rollBack()
    {
        m_manager->endUndoGrouping();
        m_open = false;
        if (m_manager->undoCount() > m_before) {
            // Undone without registering the inverse: nothing to redo.
            m_manager->disableUndoRegistration();
            m_manager->undo();
            m_manager->enableUndoRegistration();
        }
        m_context.processPendingChanges();
    }

private:
    ManagedObjectContext &m_context;
    UndoManager *m_manager = nullptr;
    std::unique_ptr<UndoManager> m_own;
    bool m_reenabled = false;
    bool m_open = false;
    int m_before = 0;
};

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
                                                       Error *error)
{
    INXMLImporter importer(context);
    importer.setDelegate(this);
    return importer.importFromFile(path, INXMLImporter::Reading::OnePass, error);
}

bool INXMLImportController::importFromURL(const QString &path, Error *error)
{
    m_onMainThread = true;
    Error failure;
    INXMLImporter::Result result;
    {
        UndoStep step(m_context);
        result = runImport(m_context, path, &failure);
        if (result == INXMLImporter::Result::OutOfOrder) {
            // A file whose groups stand in another order is read group by group.
            step.rollBack();
            step.begin();
            INXMLImporter importer(m_context);
            importer.setDelegate(this);
            result = importer.importFromFile(path, INXMLImporter::Reading::GroupByGroup, &failure);
        }
        if (result == INXMLImporter::Result::Imported)
            step.commit();
        else
            step.rollBack();
    }
    if (m_progress)
        m_progress->closeProgress();
    if (result == INXMLImporter::Result::Imported)
        return true;
    if (result == INXMLImporter::Result::Cancelled)
        failure = cancelled();
    else
        InterchangeLog::error(QStringLiteral("XML import of %1 failed: %2").arg(path, failure.localizedDescription()));
    return Error::set(error, failure);
}

void INXMLImportController::importFromURL_(const QString &path, INCoreDataBackgroundPerformer &performer,
                                           std::function<void(bool, const Error &)> completion)
{
    m_onMainThread = false;
    performer.performBlock([this, path, completion = std::move(completion)](ManagedObjectContext &context) {
        Error failure;
        INXMLImporter::Result result = runImport(context, path, &failure);
        if (result == INXMLImporter::Result::OutOfOrder) {
            context.rollback();
            INXMLImporter importer(context);
            importer.setDelegate(this);
            result = importer.importFromFile(path, INXMLImporter::Reading::GroupByGroup, &failure);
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
        if (m_progress)
            m_progress->setProgress(title, value);
    });
}

bool INXMLImportController::xmlImporterDidImportEntity(ManagedObject *, qint64 bytesRead)
{
    m_bytesRead = bytesRead;
    if (m_onMainThread) {
        // Redraws only: no user input and no timers, so nobody changes the database under the import
        // and no scheduled save or sync writes half an import to disk; they run once it has ended.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
    }
    return !(m_progress && m_progress->isCancelled());
}
