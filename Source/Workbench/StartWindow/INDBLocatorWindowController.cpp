/*
 * Runs the start window: a list of the known databases through INDBListModel, plus buttons, a
 * context menu and menu-bar commands routed here through CommandRouter. Opening, creating and
 * importing go to the callbacks in m_actions, and each is skipped when its callback is unset.
 * Removal, the start-up flag and revealing are handled here with the application services. The
 * list is refreshed from the local manager on construction, on showing and whenever the window is
 * activated, and updateState runs after every model reset and selection change. A close by the
 * user is reported through windowClosedByUser; a close through orderOut is not.
 */
#include "Workbench/StartWindow/INDBLocatorWindowController.h"

#include "Platform/Foundation/StringTables.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Storage/Package/StorageFileSystem.h"
#include "ViewsAndControls/Commands/CommandRouter.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplicationCommands.h"
#include "Workbench/Application/INApplicationDocuments.h"
#include "Workbench/StartWindow/INDBListModel.h"
#include "Workbench/StartWindow/INDBLocalManager.h"
#include "Workbench/Support/INDesktopServices.h"
#include "Workbench/Support/ModalWait.h"
#include "Workbench/WorkbenchLog.h"

#include "ui_DBLocator.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>

namespace {

// The same list serves as both the allowed types and the package types of the open panel.
const QStringList kOpenableTypes { QStringLiteral("ambreldb3"), QStringLiteral("ambreldb"), QStringLiteral("ambrelsyncdb") };

} // namespace

INDBLocatorWindowController::INDBLocatorWindowController(const INApplicationServices &services,
                                                         INDBLocalManager &localManager,
                                                         INApplicationDocuments &documents, Actions actions,
                                                         QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_localManager(localManager)
    , m_documents(documents)
    , m_actions(std::move(actions))
    , m_ui(std::make_unique<Ui::DBLocator>())
    , m_window(std::make_unique<QMainWindow>())
    , m_model(std::make_unique<INDBListModel>(localManager, *services.documentController))
{
    // InterfaceLocalizer runs over the widgets that setupUi has just built.
    m_ui->setupUi(m_window.get());
    InterfaceLocalizer().localize(m_window.get());
    m_window->setWindowIcon(QIcon(QStringLiteral(":/Images/ambrel.svg")));
    m_ui->databaseList->setModel(m_model.get());
    // The router is parented to the window; registering this controller as a responder makes
    // commands reach respondsToCommand, validateCommand and performCommand.
    m_router = new CommandRouter(m_window.get());
    m_router->addWindowResponder(this);
    INApplicationCommands::buildMenuBar(m_window.get(), m_router);

    connect(m_ui->openButton, &QPushButton::clicked, this, [this] { openSelectedDatabase(); });
    connect(m_ui->newButton, &QPushButton::clicked, this, [this] { createNewDatabase(); });
    connect(m_ui->openOtherButton, &QPushButton::clicked, this, [this] { openOther(); });
    connect(m_ui->importButton, &QPushButton::clicked, this, [this] { importV2Database(); });
    connect(m_ui->removeButton, &QPushButton::clicked, this, [this] { removeDatabase(); });
    connect(m_ui->databaseList, &QListView::activated, this, [this](const QModelIndex &index) {
        // Ctrl with a double click shows where the database is instead of opening it.
        openDatabaseAtIndex(index.row(), QApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
    });
    // A right-click off every row shows nothing. On a row, that row is selected first, because the
    // menu's Remove acts on the selection.
    connect(m_ui->databaseList, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        const QModelIndex index = m_ui->databaseList->indexAt(point);
        if (!index.isValid())
            return;
        selectIndex(index.row());
        if (QMenu *menu = contextMenuForIndex(index.row())) {
            // The menu deletes itself once closed, so each request builds a new one.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_ui->databaseList->viewport()->mapToGlobal(point));
        }
    });
    // A rebuilt list or a new selection can change what is enabled and whether the empty label
    // shows.
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this] { updateState(); });
    connect(m_ui->databaseList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateState(); });
    // The filter watches the window's activation and close events, and the destructor removes it.
    m_window->installEventFilter(this);
    m_localManager.refreshDatabaseBundles();
    updateState();
}

INDBLocatorWindowController::~INDBLocatorWindowController()
{
    if (m_router)
        m_router->removeWindowResponder(this);
    m_window->removeEventFilter(this);
}

QMainWindow *INDBLocatorWindowController::window() const
{
    return m_window.get();
}

void INDBLocatorWindowController::showWindow()
{
    // The list is refreshed before showing so it is current when the window appears; the first row
    // is selected only when no row is selected yet.
    m_localManager.refreshDatabaseBundles();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (selectedIndex() < 0 && m_model->rowCount() > 0)
        selectIndex(0);
    m_ui->databaseList->setFocus();
}

void INDBLocatorWindowController::orderOut()
{
    // The flag covers the synchronous close, so the Close event it sends is not reported as the
    // user's.
    m_orderingOut = true;
    m_window->close();
    m_orderingOut = false;
}

bool INDBLocatorWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Events always pass on unchanged. The signal is queued so that it arrives after the close has
    // been handled.
    if (watched == m_window.get()) {
        if (event->type() == QEvent::WindowActivate)
            m_localManager.refreshDatabaseBundles();
        else if (event->type() == QEvent::Close && !m_orderingOut)
            QMetaObject::invokeMethod(this, [this] { emit windowClosedByUser(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void INDBLocatorWindowController::updateState()
{
    const bool empty = m_model->rowCount() == 0;
    // An empty list swaps the view for the empty label.
    m_ui->listStack->setCurrentWidget(empty ? static_cast<QWidget *>(m_ui->emptyLabel) : m_ui->databaseList);
    const bool selected = selectedIndex() >= 0;
    m_ui->openButton->setEnabled(selected);
    m_ui->removeButton->setEnabled(selected);
    // The Import button appears only when an import callback was given.
    m_ui->importButton->setVisible(bool(m_actions.importV2Database));
}

int INDBLocatorWindowController::selectedIndex() const
{
    const QModelIndexList selected = m_ui->databaseList->selectionModel()->selectedIndexes();
    // Answers the first selected row, or -1 for none; bundleAt answers null for -1, so callers
    // then act on no database.
    return selected.isEmpty() ? -1 : selected.first().row();
}

void INDBLocatorWindowController::selectIndex(int index)
{
    m_ui->databaseList->setCurrentIndex(m_model->index(index, 0));
}

void INDBLocatorWindowController::openDatabaseAtIndex(int index, bool reveal)
{
    const INDBLocationCoordinator *bundle = m_model->bundleAt(index);
    if (!bundle)
        return;
    // Revealing takes the place of opening; a row without a bundle does neither.
    if (reveal) {
        m_services.desktop->revealPath(bundle->path());
        return;
    }
    // Opening is left to the callback; with none set, nothing happens.
    if (m_actions.openFile)
        m_actions.openFile(bundle->path());
}

void INDBLocatorWindowController::openSelectedDatabase()
{
    openDatabaseAtIndex(selectedIndex());
}

void INDBLocatorWindowController::createNewDatabase()
{
    if (m_actions.createNewDatabase)
        m_actions.createNewDatabase();
}

void INDBLocatorWindowController::importV2Database()
{
    if (m_actions.importV2Database)
        m_actions.importV2Database();
}

void INDBLocatorWindowController::removeDatabase()
{
    const INDBLocationCoordinator *selected = m_model->bundleAt(selectedIndex());
    // A database whose package is no longer on disk is left alone.
    if (!selected || !QFileInfo::exists(selected->path()))
        return;
    // Path and name are taken before the alert, so nothing after it reads through selected.
    const QString path = selected->path();
    const QString name = selected->name();
    Alert alert;
    alert.messageText = localizedAppString(QStringLiteral("Remove database?"));
    alert.informativeText = localizedAppString(QStringLiteral("Do you really want to remove %1?")).arg(name);
    alert.buttons = { localizedAppString(QStringLiteral("Just remove it!")),
                      localizedAppString(QStringLiteral("Backup and remove")),
                      localizedAppString(QStringLiteral("Cancel")) };
    const int answer = ModalWait::runAlert(*m_services.interface->alerts, alert, m_window.get());
    // Button 0 removes, button 1 backs up first, and 2 or any other answer cancels and only
    // refreshes the list.
    if (answer != 0 && answer != 1) {
        m_localManager.refreshDatabaseBundles();
        return;
    }
    // The list may have been rebuilt while the alert was up: the database is found again by its path.
    if (answer == 1) {
        const INDBLocationCoordinator *bundle = m_localManager.bundleForPath(path);
        // A failed backup, or a database the manager no longer knows, stops the removal.
        if (!bundle || !m_services.backupManager->backupLocation(*bundle))
            return;
    }
    // A database that stays open (its window kept it, say, after a failed save) is not removed.
    if (!m_documents.closeDocumentAtPath(path))
        return;
    QString trashed;
    Error error;
    // The package is moved to the Trash rather than deleted, and the log records where it went.
    if (m_services.fileSystem->moveToTrash(path, &trashed, &error)) {
        WorkbenchLog::info(QStringLiteral("Moved to %1").arg(trashed));
    } else {
        WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.toString()));
        ModalWait::runAlert(*m_services.interface->alerts, Alert::fromError(error), m_window.get());
    }
    // The list is refreshed after success and after failure alike.
    m_localManager.refreshDatabaseBundles();
}

void INDBLocatorWindowController::openOther()
{
    FilePanelOptions options;
    options.allowedTypes = kOpenableTypes;
    options.packageTypes = kOpenableTypes;
    options.prompt = localizedAppString(QStringLiteral("Open"));
    m_services.interface->fileDialogs->runOpenPanel(m_window.get(), options, [this](int code, const QList<QUrl> &urls) {
        // Only response code 1 with at least one URL opens anything, and only the first URL is
        // opened.
        if (code == 1 && !urls.isEmpty() && m_actions.openFile)
            m_actions.openFile(urls.first().toLocalFile());
    });
}

void INDBLocatorWindowController::toggleOpensOnStartUp(const INDBLocationCoordinator &bundle)
{
    // The flag is read and written through the document controller.
    bundle.setOpensOnStartUp(!bundle.opensOnStartUp(*m_services.documentController), *m_services.documentController);
    // Every row is marked changed, so views ask again for the tool tip and for OpensOnStartUpRole.
    emit m_model->dataChanged(m_model->index(0, 0), m_model->index(m_model->rowCount() - 1, 0));
}

void INDBLocatorWindowController::revealInFileManager(const INDBLocationCoordinator &bundle)
{
    m_services.desktop->revealPath(bundle.path());
}

QMenu *INDBLocatorWindowController::contextMenuForIndex(int index)
{
    const INDBLocationCoordinator *bundle = m_model->bundleAt(index);
    if (!bundle)
        return nullptr;
    // The actions capture the path and not the bundle, because the list may be rebuilt before one
    // is triggered; Open at Start-up finds its bundle again by that path and does nothing when the
    // bundle is gone.
    const QString path = bundle->path();
    // Parented to the window, so a menu that is never shown is still freed with the window.
    auto *menu = new QMenu(m_window.get());
    QAction *open = menu->addAction(localizedAppString(QStringLiteral("Open")));
    connect(open, &QAction::triggered, this, [this, path] {
        if (m_actions.openFile)
            m_actions.openFile(path);
    });
    QAction *startUp = menu->addAction(localizedAppString(QStringLiteral("Open at Start-up")));
    startUp->setCheckable(true);
    startUp->setChecked(bundle->opensOnStartUp(*m_services.documentController));
    connect(startUp, &QAction::triggered, this, [this, path] {
        if (const INDBLocationCoordinator *found = m_localManager.bundleForPath(path))
            toggleOpensOnStartUp(*found);
    });
    QAction *reveal = menu->addAction(localizedAppString(QStringLiteral("Show in File Manager")));
    connect(reveal, &QAction::triggered, this, [this, path] { m_services.desktop->revealPath(path); });
    menu->addSeparator();
    QAction *remove = menu->addAction(localizedAppString(QStringLiteral("Remove…")));
    // Remove acts on the current selection, which the context-menu handler has already set to this
    // row.
    connect(remove, &QAction::triggered, this, [this] { removeDatabase(); });
    return menu;
}

bool INDBLocatorWindowController::respondsToCommand(const QString &command) const
{
    // Close is claimed as well, so that the menu-bar Close goes through performCommand.
    return command == StandardCommands::kOpen || command == kOpenSelected || command == kRemove
        || command == StandardCommands::kClose || command == kImport;
}

bool INDBLocatorWindowController::validateCommand(const QString &command, QAction *)
{
    // Open Selected and Remove need a selection and Import needs a callback; Open and Close are
    // always enabled.
    if (command == kOpenSelected || command == kRemove)
        return selectedIndex() >= 0;
    if (command == kImport)
        return bool(m_actions.importV2Database);
    return true;
}

void INDBLocatorWindowController::performCommand(const QString &command, QAction *)
{
    // Close goes through QWidget::close without orderOut, so the event filter reports it as the
    // user's.
    if (command == StandardCommands::kOpen)
        openOther();
    else if (command == kOpenSelected)
        openSelectedDatabase();
    else if (command == kRemove)
        removeDatabase();
    else if (command == kImport)
        importV2Database();
    else if (command == StandardCommands::kClose)
        m_window->close();
}
