#include "Workbench/Workbench/INWorkbench.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/INPersistentDocument.h"
#include "ViewsAndControls/Bindings/EditorCommit.h"
#include "ViewsAndControls/Commands/CommandRouter.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "ViewsAndControls/Commands/UndoResponder.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplicationCommands.h"
#include "Workbench/Support/ModalWait.h"
#include "Workbench/WorkbenchLog.h"

#include "ui_Workbench.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMainWindow>

const QString INWorkbench::kWillCloseNotification = QStringLiteral("INWorkbenchWillCloseNotification");

namespace {

// The window asks its controller before it closes.
class WorkbenchWindow : public QMainWindow
{
public:
    explicit WorkbenchWindow(INWorkbench &workbench)
        : m_workbench(workbench)
    { }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (m_workbench.isClosed() || m_workbench.closeWindow())
            event->accept();
        else
            event->ignore();
    }

private:
    INWorkbench &m_workbench;
};

} // namespace

INWorkbench::INWorkbench(std::unique_ptr<INPersistentDocument> document, const INApplicationServices &services)
    : m_services(services)
    , m_document(std::move(document))
    , m_filePath(m_document->filePath())
    , m_ui(std::make_unique<Ui::Workbench>())
    , m_window(std::make_unique<WorkbenchWindow>(*this))
{
    m_ui->setupUi(m_window.get());
    InterfaceLocalizer().localize(m_window.get());
    m_router = new CommandRouter(m_window.get());
    m_router->addWindowResponder(this);
    m_undo = std::make_unique<UndoResponder>([this]() -> UndoManager * {
        ManagedObjectContext *context = managedObjectContext();
        return context ? context->undoManager() : nullptr;
    });
    m_router->addWindowResponder(m_undo.get());
    INApplicationCommands::buildMenuBar(m_window.get(), m_router);
    m_window->setWindowFilePath(m_filePath);
    m_window->setObjectName(QStringLiteral("Workbench"));
    m_document->setWindow(m_window.get());
    updateTitle();
}

INWorkbench::~INWorkbench()
{
    if (m_router) {
        m_router->removeWindowResponder(m_undo.get());
        m_router->removeWindowResponder(this);
    }
    if (m_document) {
        // Destroyed while open (the application ends): nothing of the last edit is lost.
        Error error;
        if (!m_document->close(&error))
            WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    }
}

QMainWindow *INWorkbench::window() const
{
    return m_window.get();
}

ManagedObjectContext *INWorkbench::managedObjectContext() const
{
    return m_document ? m_document->managedObjectContext() : nullptr;
}

void INWorkbench::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void INWorkbench::updateTitle()
{
    if (m_document)
        m_window->setWindowTitle(m_document->displayName());
}

bool INWorkbench::commitEditing()
{
    QString why;
    if (EditorCommit::commitEditing(m_window.get(), &why))
        return true;
    WorkbenchLog::info(QStringLiteral("An edit does not validate: %1").arg(why));
    return false;
}

bool INWorkbench::saveOrAskToDiscard(const QString &keepTitle, const QString &discardTitle)
{
    if (!m_document)
        return true;
    Error error;
    if (m_document->save(&error))
        return true;
    WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    Alert alert;
    alert.style = Alert::Style::Critical;
    alert.messageText = localizedAppString(QStringLiteral("“%1” could not be saved."))
                            .arg(QFileInfo(m_filePath).completeBaseName());
    alert.informativeText = error.localizedDescription();
    alert.buttons = { keepTitle, discardTitle };
    if (ModalWait::runAlert(*m_services.interface->alerts, alert, m_window.get()) != 1)
        return false;
    m_document->managedObjectContext()->rollback();
    return true;
}

void INWorkbench::makeAutomaticBackup()
{
    if (!m_document || !m_document->shouldMakeBackupOnClose())
        return;
    Error error;
    if (m_document->makeBackupWithPrefix(INDBBackupManager::kPrefixAutobackup, m_document->includesFilesOnBackup(),
                                         &error))
        return;
    WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    ModalWait::runAlert(*m_services.interface->alerts, Alert::fromError(error), m_window.get());
}

bool INWorkbench::closeWindow(AutomaticBackup backup)
{
    if (!m_document)
        return true;
    if (m_closing)
        return false;
    m_closing = true;
    const auto done = [this](bool closed) {
        m_closing = false;
        return closed;
    };
    if (!commitEditing())
        return done(false);
    // The backup holds the last edit: saved first, and a failed save is the user's to decide on.
    if (!saveOrAskToDiscard(localizedAppString(QStringLiteral("Keep Open")),
                            localizedAppString(QStringLiteral("Close Without Saving"))))
        return done(false);
    if (backup == AutomaticBackup::AsTheDatabaseAsks)
        makeAutomaticBackup();
    m_services.center->post(kWillCloseNotification, this);
    Error error;
    if (!m_document->close(&error)) {
        WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.toString()));
        ModalWait::runAlert(*m_services.interface->alerts, Alert::fromError(error), m_window.get());
        return done(false);
    }
    m_document->setWindow(nullptr);
    m_document.reset();
    m_window->hide();
    done(true);
    emit didClose(this);
    return true;
}

bool INWorkbench::respondsToCommand(const QString &command) const
{
    return command == StandardCommands::kClose || command == INApplicationCommands::kBackup;
}

bool INWorkbench::validateCommand(const QString &, QAction *)
{
    return m_document != nullptr;
}

void INWorkbench::performCommand(const QString &command, QAction *)
{
    if (command == StandardCommands::kClose) {
        m_window->close();
    } else if (command == INApplicationCommands::kBackup && m_document && commitEditing()) {
        m_document->backup();
    }
}
