#include "Workbench/Workbench/INWorkbench.h"

#include "Interchange/XML/INXMLExportController.h"
#include "Interchange/XML/INXMLImportController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/INPersistentDocument.h"
#include "ViewsAndControls/Bindings/EditorCommit.h"
#include "ViewsAndControls/Commands/CommandRouter.h"
#include "ViewsAndControls/Commands/DelayedCalls.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "ViewsAndControls/Commands/UndoResponder.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Application/INApplicationCommands.h"
#include "Workbench/Contacts/INAddressBook.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/Documents/INDocumentCommands.h"
#include "Workbench/Scripting/INScriptWindowController.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/Support/ModalWait.h"
#include "Workbench/View/INSplitViewController.h"
#include "Workbench/View/ListPaneWidth.h"
#include "Workbench/View/INWorkbenchViewController.h"
#include "Workbench/Workbench/INXMLProgressSheet.h"
#include "Workbench/WorkbenchLog.h"

#include "ui_Workbench.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

#include <memory>
#include <utility>

const QString INWorkbench::kWillCloseNotification = QStringLiteral("INWorkbenchWillCloseNotification");

const QString INWorkbench::kAddDocument = QStringLiteral("addDocument");
const QString INWorkbench::kAddClient = QStringLiteral("addClient");
const QString INWorkbench::kAddSupplier = QStringLiteral("addSupplier");
const QString INWorkbench::kAddClientFromAddressBook = QStringLiteral("addClientFromAddressBook");
const QString INWorkbench::kAddProject = QStringLiteral("addProject");
const QString INWorkbench::kAddItem = QStringLiteral("addItem");
const QString INWorkbench::kAddCatalog = QStringLiteral("addCatalog");
const QString INWorkbench::kAddSmartCatalog = QStringLiteral("addSmartCatalog");
const QString INWorkbench::kAddSmartFolder = QStringLiteral("addSmartFolder");
const QString INWorkbench::kImportFromXML = QStringLiteral("importFromXML");
const QString INWorkbench::kExportToXML = QStringLiteral("exportToXML");
const QString INWorkbench::kShowScriptWindow = QStringLiteral("showScriptWindow");
const QString INWorkbench::kFocusNextPane = QStringLiteral("focusNextPane");
const QString INWorkbench::kFocusPreviousPane = QStringLiteral("focusPreviousPane");

namespace {

// The open workbenches, for workbenchForManagedObjectContext.
QList<INWorkbench *> &openWorkbenches()
{
    static QList<INWorkbench *> workbenches;
    return workbenches;
}

// A moment of quiet after a change of the data before the context lets go of unused objects.
constexpr int kReleaseAfterChangeMilliseconds = 2000;
const QString kReleaseCall = QStringLiteral("releaseUnusedObjects");
// How often a list may let go of rows (a batch of them each time) before the context lets go of them at
// the next pass of the event loop instead of once scrolling rests: a long scroll keeps the objects of
// a few thousand rows, not of every row scrolled past, and the rows read next take the memory those
// left.
constexpr int kLetGoesBeforeRelease = 20;
const QString kImportCall = QStringLiteral("importFromXML");
const QString kImportUndoErrorCall = QStringLiteral("importUndoError");
const QString kStoreCheckCall = QStringLiteral("checkStore");

const QString kSidebarWidthKey = QStringLiteral("sidebar");
const QString kGeometryKey = QStringLiteral("geometry");
const QString kSplitKey = QStringLiteral("split");
// Whether the list's width in the split is the user's, kept at any window size.
const QString kListWidthChosenKey = QStringLiteral("listWidthChosen");
// Room for the nodes' names and counts (the longest, "Order Confirmation", elided); the list and the
// lines need the rest.
constexpr int kInitialSidebarWidth = 180;

// An add command: the class of the action it runs and what the action is made with.
struct AddCommand
{
    QString command;
    const char *title;
    const char *actionClass;
    QVariantMap arguments;
    bool shared; // made once and kept
};

// The designed size is more than some screens hold (at a scale of 2 a 2560×1600 screen holds 1280×800
// less its panels): a window opened without a saved frame is made smaller where the screen is, so all
// of it can be reached.
void fitToScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    // The frame the desktop draws round the window counts where the platform knows it before the window
    // shows; where it does not, the window manager fits the new window's frame.
    const QWindow *native = window->winId() ? window->windowHandle() : nullptr;
    const QMargins frame = native ? native->frameMargins() : QMargins();
    const QRect available = screen->availableGeometry();
    const QSize fitting = window->size().boundedTo(available.marginsRemoved(frame).size());
    if (fitting == window->size())
        return;
    window->resize(fitting);
    window->move(available.topLeft());
}

const QList<AddCommand> &addCommands()
{
    static const QList<AddCommand> commands{
        { INWorkbench::kAddDocument, "New Document", "INMakeDocumentAction", {}, true },
        { INWorkbench::kAddClient, "New Client", "INMakeClientAction",
          { { QStringLiteral("client"), true }, { QStringLiteral("supplier"), false } }, false },
        { INWorkbench::kAddSupplier, "New Supplier", "INMakeClientAction",
          { { QStringLiteral("client"), false }, { QStringLiteral("supplier"), true } }, false },
        { INWorkbench::kAddClientFromAddressBook, "New Client from Address Book…", "INMakeClientFromAddressBookAction",
          {}, true },
        { INWorkbench::kAddProject, "New Project", "INMakeProjectAction", {}, true },
        { INWorkbench::kAddItem, "New Item", "INMakeItemAction", {}, true },
        { INWorkbench::kAddCatalog, "New Category", "INMakeCategoryAction", {}, false },
        { INWorkbench::kAddSmartCatalog, "New Smart Catalogue", "INMakeSmartCollectionAction",
          { { QStringLiteral("targetEntityName"), QStringLiteral("Item") } }, false },
        { INWorkbench::kAddSmartFolder, "New Smart Folder", "INMakeSmartCollectionAction",
          { { QStringLiteral("targetEntityName"), QStringLiteral("Entry") } }, false },
    };
    return commands;
}

const AddCommand *addCommand(const QString &command)
{
    for (const AddCommand &candidate : addCommands()) {
        if (candidate.command == command)
            return &candidate;
    }
    return nullptr;
}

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
    , m_delayedCalls(new DelayedCalls(this))
{
    openWorkbenches().append(this);
    m_ui->setupUi(m_window.get());
    InterfaceLocalizer().localize(m_window.get());
    m_router = new CommandRouter(m_window.get());
    m_router->addWindowResponder(this);
    m_undo = std::make_unique<UndoResponder>([this] { return undoManager(); });
    m_router->addWindowResponder(m_undo.get());
    INApplicationCommands::buildMenuBar(m_window.get(), m_router);
    m_window->setWindowFilePath(m_filePath);
    m_window->setObjectName(QStringLiteral("Workbench"));
    m_document->setWindow(m_window.get());
    setupViews();
    setupMenus();
    setupToolbar();
    if (ManagedObjectContext *context = managedObjectContext()) {
        m_contextChanges = connect(context, &ManagedObjectContext::objectsDidChange, this, [this] {
            updateTitle();
            scheduleReleaseUnusedObjects(kReleaseAfterChangeMilliseconds);
        });
        m_contextSaves = connect(context, &ManagedObjectContext::didSave, this, [this] { updateTitle(); });
    }
    connect(m_document.get(), &INPersistentDocument::titleNoteChanged, this, &INWorkbench::updateTitle);
    updateTitle();
    // Why sync waits, in words, for as long as it does.
    const auto showSyncStall = [this] {
        const Error &stall = m_document->syncStall();
        m_ui->syncStallLabel->setText(localizedAppString(QStringLiteral("Sync waits: %1")).arg(stall.localizedDescription()));
        m_ui->syncStallLabel->setVisible(!stall.isNull());
    };
    connect(m_document.get(), &INPersistentDocument::syncStallChanged, this, showSyncStall);
    showSyncStall();
    // The check of a database not closed cleanly, which runs once the window shows, for as long as it runs:
    // a line in the tool bar's free space before its buttons, where it covers nothing and its coming and
    // going repaint only itself (laid over the foot of the panes it hid the sidebar's +/- and the list's last
    // row; as a banner in the layout its going repainted the whole window, about 75 ms of the main thread).
    m_storeCheckLine = new QLabel(m_storeCheckSpace);
    m_storeCheckLine->setObjectName(QStringLiteral("storeCheckLine"));
    m_storeCheckLine->setWordWrap(true);
    m_storeCheckLine->setAutoFillBackground(true);
    m_storeCheckLine->setForegroundRole(QPalette::ToolTipText);
    m_storeCheckLine->setBackgroundRole(QPalette::ToolTipBase);
    m_storeCheckLine->setFrameShape(QFrame::Box);
    m_storeCheckLine->setMargin(2);
    m_storeCheckLine->hide();
    m_storeCheckSpace->installEventFilter(this);
    connect(m_document.get(), &INPersistentDocument::storeCheckChanged, this, &INWorkbench::showStoreCheck);
}

INWorkbench::~INWorkbench()
{
    openWorkbenches().removeAll(this);
    m_storeCheckSpace->removeEventFilter(this);
    disconnect(m_contextChanges);
    disconnect(m_contextSaves);
    m_delayedCalls->cancelAll();
    if (m_router) {
        m_router->removeWindowResponder(m_undo.get());
        m_router->removeWindowResponder(this);
    }
    if (m_document) {
        saveFrame();
        notificationCenter().post(kWillCloseNotification, this);
    }
    // The panes hold objects of the context: they go before it.
    m_controllers.clear();
    delete m_sidebarViewController;
    delete m_workbenchViewController;
    if (m_document) {
        // Destroyed while open (the application ends): nothing of the last edit is lost.
        Error error;
        if (!m_document->close(&error))
            WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    }
}

INWorkbench *INWorkbench::workbenchForManagedObjectContext(const ManagedObjectContext *context)
{
    if (!context)
        return nullptr;
    for (INWorkbench *workbench : openWorkbenches()) {
        if (workbench->managedObjectContext() == context)
            return workbench;
    }
    return nullptr;
}

QMainWindow *INWorkbench::window() const
{
    return m_window.get();
}

ManagedObjectContext *INWorkbench::managedObjectContext() const
{
    return m_document ? m_document->managedObjectContext() : nullptr;
}

UserDefaults &INWorkbench::userDefaults() const
{
    return m_services.defaults ? *m_services.defaults : UserDefaults::standard();
}

NotificationCenter &INWorkbench::notificationCenter() const
{
    return m_services.center ? *m_services.center : NotificationCenter::defaultCenter();
}

// --- Window ------------------------------------------------------------------------------------------

void INWorkbench::setupViews()
{
    m_workbenchViewController = new INWorkbenchViewController(this);
    m_workbenchViewController->setManagedObjectContext(managedObjectContext());
    connect(m_workbenchViewController, &INWorkbenchViewController::pendingDetailsShown, this, [this] {
        if (std::exchange(m_releaseAwaitsDetails, false))
            scheduleReleaseUnusedObjects(0);
    });
    m_sidebarViewController = new INWorkbenchSidebarViewController(this);

    m_ui->workbenchHostLayout->addWidget(m_workbenchViewController->view());
    m_ui->sidebarHostLayout->addWidget(m_sidebarViewController->view());

    m_sidebarSplit = new INSplitViewController(this);
    m_sidebarSplit->minCoordinate = 160;
    m_sidebarSplit->maxCoordinate = 420;
    m_sidebarSplit->setSplitView(m_ui->splitView);
    m_sidebarSplit->setCollapsibleView(m_ui->sidebarHostView);
    m_ui->splitView->setStretchFactor(0, 0);
    m_ui->splitView->setStretchFactor(1, 1);
    m_ui->splitView->setSizes({ kInitialSidebarWidth, m_window->width() - kInitialSidebarWidth });
    restoreFrame();
}

void INWorkbench::setupMenus()
{
    QMenuBar *bar = m_window->menuBar();
    // The database's menu goes after Edit, before Window.
    QAction *before = bar->actions().size() > 2 ? bar->actions().at(2) : nullptr;
    auto *menu = new QMenu(localizedAppString(QStringLiteral("&Database")), bar);
    bar->insertMenu(before, menu);
    for (const AddCommand &command : addCommands()) {
        QKeySequence shortcut;
        if (command.command == kAddDocument)
            shortcut = QKeySequence(QStringLiteral("Ctrl+Alt+N"));
        QAction *action = m_router->action(command.command, localizedAppString(QString::fromUtf8(command.title)), shortcut);
        menu->addAction(action);
        if (command.command == kAddClientFromAddressBook || command.command == kAddItem)
            menu->addSeparator();
    }
    menu->addSeparator();
    menu->addAction(m_router->action(kShowScriptWindow, localizedAppString(QStringLiteral("Script Console")),
                                     QKeySequence(QStringLiteral("Ctrl+Alt+J"))));
    menu->addSeparator();
    menu->addAction(m_router->action(kImportFromXML, localizedAppString(QStringLiteral("Import from XML…"))));
    menu->addAction(m_router->action(kExportToXML, localizedAppString(QStringLiteral("Export to XML…"))));
    m_router->watchMenu(menu);

    // Document: the selected document's commands and its lines', after Database.
    auto *documentCommands = new INDocumentCommands(*this, this);
    documentCommands->installMenu(bar, bar->actions().value(bar->actions().indexOf(menu->menuAction()) + 1));

    // File gains Save and Save As (the application's: it closes this window for the copy) after Open.
    if (QMenu *file = bar->actions().isEmpty() ? nullptr : bar->actions().first()->menu()) {
        const QList<QAction *> items = file->actions();
        const qsizetype open = items.indexOf(m_router->action(StandardCommands::kOpen));
        QAction *after = open >= 0 ? items.value(open + 1) : nullptr;
        file->insertAction(after, m_router->action(StandardCommands::kSave));
        file->insertAction(after, m_router->action(StandardCommands::kSaveAs));
    }

    // Edit gains Delete (of the focused list or text), Find (the search field of the list) and Preferences
    // (the settings pane).
    if (QMenu *edit = bar->actions().size() > 1 ? bar->actions().at(1)->menu() : nullptr) {
        edit->insertAction(m_router->action(StandardCommands::kSelectAll), m_router->action(StandardCommands::kDelete));
        edit->addSeparator();
        edit->addAction(m_router->action(StandardCommands::kFind));
        edit->addSeparator();
        QAction *preferences = m_router->action(StandardCommands::kPreferences);
        // Not every desktop theme names a key for Preferences; Ctrl+, is the common one.
        if (preferences->shortcut().isEmpty())
            preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        edit->addAction(preferences);
    }

    // View: moving between the sidebar, the list and the details from the keyboard.
    auto *view = new QMenu(localizedAppString(QStringLiteral("&View")), bar);
    bar->insertMenu(menu->menuAction(), view);
    view->addAction(m_router->action(kFocusNextPane, localizedAppString(QStringLiteral("Next Pane")),
                                     QKeySequence(Qt::Key_F6)));
    view->addAction(m_router->action(kFocusPreviousPane, localizedAppString(QStringLiteral("Previous Pane")),
                                     QKeySequence(Qt::SHIFT | Qt::Key_F6)));
    m_router->watchMenu(view);
}

QStringList INWorkbench::toolbarDefaultItemIdentifiers()
{
    return { QString(), QStringLiteral("add_document"), QStringLiteral("add_client"), QStringLiteral("add_project"),
             QStringLiteral("add_item"), QString() };
}

void INWorkbench::setupToolbar()
{
    m_toolbar = m_ui->toolbar;
    static const QHash<QString, std::pair<QString, const char *>> items{
        { QStringLiteral("add_document"), { kAddDocument, "Document" } },
        { QStringLiteral("add_client"), { kAddClient, "Contact" } },
        { QStringLiteral("add_project"), { kAddProject, "Project" } },
        { QStringLiteral("add_item"), { kAddItem, "Item" } },
    };
    for (const QString &identifier : toolbarDefaultItemIdentifiers()) {
        if (identifier.isEmpty()) {
            auto *space = new QWidget(m_toolbar);
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            m_toolbar->addWidget(space);
            // The first holds the line of the store's check.
            if (!m_storeCheckSpace)
                m_storeCheckSpace = space;
            continue;
        }
        const auto &[command, title] = items.value(identifier);
        // A tool bar button of its own with a short title; it follows its menu entry's validation.
        QAction *entry = m_router->action(command);
        auto *button = new QAction(Icons::icon(identifier), localizedAppString(QString::fromUtf8(title)), m_toolbar);
        button->setObjectName(identifier);
        button->setToolTip(entry->text().remove(QLatin1Char('&')));
        button->setEnabled(validateCommand(command, entry));
        connect(entry, &QAction::changed, button, [button, entry] { button->setEnabled(entry->isEnabled()); });
        connect(button, &QAction::triggered, this, [this, command = command] { m_router->perform(command); });
        m_toolbar->addAction(button);
    }
}

void INWorkbench::showWindow()
{
    // A saved frame was fitted to the screen when it was restored.
    if (!m_window->isVisible() && userDefaults().value(frameDefaultsKey()).toMap().isEmpty())
        fitToScreen(m_window.get());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // The store's checks read the whole file: once the window shows its first list and has handled what
    // came meanwhile (the first save still waits for the quick one, off the window's thread).
    m_delayedCalls->schedule(kStoreCheckCall, 0, [this] {
        if (m_document)
            m_document->startStoreChecks();
    });
}

void INWorkbench::showStoreCheck()
{
    if (!m_document || !m_document->isCheckingUncleanStore()) {
        m_storeCheckLine->hide();
        return;
    }
    placeStoreCheckLine();
    m_storeCheckLine->show();
    m_storeCheckLine->raise();
}

void INWorkbench::placeStoreCheckLine()
{
    // Its whole text where the space holds it, else its first words with the whole as the tooltip (a narrow
    // window); it never makes the tool bar taller.
    constexpr int kMargin = 6;
    const QRect free = m_storeCheckSpace->rect().adjusted(kMargin, 2, -kMargin, -2);
    const QString whole = localizedAppString(QStringLiteral("Checking the database: it was not closed cleanly, or "
                                                            "another program changed it. Your changes are saved once "
                                                            "the check is done."));
    m_storeCheckLine->setText(whole);
    m_storeCheckLine->setToolTip({});
    int height = m_storeCheckLine->heightForWidth(free.width());
    if (height > free.height()) {
        m_storeCheckLine->setText(localizedAppString(QStringLiteral("Checking the database…")));
        m_storeCheckLine->setToolTip(whole);
        height = m_storeCheckLine->heightForWidth(free.width());
    }
    height = std::min(height > 0 ? height : m_storeCheckLine->sizeHint().height(), free.height());
    m_storeCheckLine->setGeometry(free.x(), free.y() + (free.height() - height) / 2, free.width(), height);
}

bool INWorkbench::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_storeCheckSpace && event->type() == QEvent::Resize && !m_storeCheckLine->isHidden())
        placeStoreCheckLine();
    return QObject::eventFilter(watched, event);
}

void INWorkbench::updateTitle()
{
    if (!m_document)
        return;
    ManagedObjectContext *context = managedObjectContext();
    const bool modified = context && context->hasChanges();
    // The desktop marks the title of a window with unsaved changes where the placeholder stands.
    QString title = m_document->displayName();
    if (!m_document->titleNote().isEmpty())
        title += QStringLiteral(" (%1)").arg(m_document->titleNote());
    m_window->setWindowTitle(title + (modified ? QStringLiteral(" [*]") : QString()));
    m_window->setWindowModified(modified);
}

QString INWorkbench::frameDefaultsKey() const
{
    // Each database keeps its own frame: its path with the component "workbench".
    return m_filePath + QStringLiteral("/workbench");
}

void INWorkbench::restoreFrame()
{
    const QVariantMap frame = userDefaults().value(frameDefaultsKey()).toMap();
    if (frame.isEmpty())
        return;
    m_window->restoreGeometry(frame.value(kGeometryKey).toByteArray());
    m_ui->splitView->restoreState(frame.value(kSidebarWidthKey).toByteArray());
    if (QSplitter *split = m_workbenchViewController->splitView())
        split->restoreState(frame.value(kSplitKey).toByteArray());
    if (ListPaneWidth *list = m_workbenchViewController->listPaneWidth())
        list->setChosen(frame.value(kListWidthChosenKey).toBool());
}

void INWorkbench::saveFrame() const
{
    QVariantMap frame;
    frame.insert(kGeometryKey, m_window->saveGeometry());
    frame.insert(kSidebarWidthKey, m_ui->splitView->saveState());
    if (QSplitter *split = m_workbenchViewController ? m_workbenchViewController->splitView() : nullptr)
        frame.insert(kSplitKey, split->saveState());
    if (ListPaneWidth *list = m_workbenchViewController ? m_workbenchViewController->listPaneWidth() : nullptr)
        frame.insert(kListWidthChosenKey, list->isChosen());
    userDefaults().setValue(frame, frameDefaultsKey());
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
    if (m_document->save(&error)) {
        updateTitle();
        return true;
    }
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
    saveFrame();
    notificationCenter().post(kWillCloseNotification, this);
    m_delayedCalls->cancelAll();
    Error error;
    if (!m_document->close(&error)) {
        WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.toString()));
        ModalWait::runAlert(*m_services.interface->alerts, Alert::fromError(error), m_window.get());
        return done(false);
    }
    disconnect(m_contextChanges);
    disconnect(m_contextSaves);
    m_document->setWindow(nullptr);
    m_document.reset();
    m_window->hide();
    done(true);
    emit didClose(this);
    return true;
}

// --- Panes -------------------------------------------------------------------------------------------

INWorkbenchContentController *INWorkbench::contentControllerForKey(const QString &key)
{
    if (key.isEmpty())
        return nullptr;
    const auto found = m_controllers.find(key);
    if (found != m_controllers.end())
        return found->second.get();
    std::unique_ptr<INWorkbenchContentController> made = INContentControllerRegistry::make(key, this);
    if (!made)
        return nullptr;
    INWorkbenchContentController *controller = made.get();
    m_controllers.emplace(key, std::move(made));
    // Rows scrolled out of view are let go by the list: the context forgets them once scrolling rests.
    if (ArrayController *list = controller->arrayController()) {
        // Counted until the release that follows them has run: a later call of the same pass cannot
        // put it off again.
        auto letGoes = std::make_shared<int>(0);
        connect(list, &ArrayController::rowsLetGo, this, [this, letGoes] {
            if (++*letGoes < kLetGoesBeforeRelease) {
                scheduleReleaseUnusedObjects(kReleaseAfterChangeMilliseconds);
                return;
            }
            m_delayedCalls->schedule(kReleaseCall, 0, [this, letGoes] {
                *letGoes = 0;
                releaseUnusedObjects();
            });
        });
    }
    return controller;
}

void INWorkbench::selectContentControllerWithKey(const QString &key)
{
    INWorkbenchContentController *controller = contentControllerForKey(key);
    if (!controller || controller == currentContentController())
        return;
    m_workbenchViewController->setContentController(controller);
    if (m_sidebarViewController)
        m_sidebarViewController->contentControllerDidChange(key);
    // The pane shown before may have let go of many objects: the context forgets them once this one
    // has fetched what it shows.
    scheduleReleaseUnusedObjects(0);
}

INWorkbenchContentController *INWorkbench::currentContentController() const
{
    return m_workbenchViewController ? m_workbenchViewController->currentContentController() : nullptr;
}

QVariantList INWorkbench::selectedObjects() const
{
    INWorkbenchContentController *current = currentContentController();
    return current ? current->selectedObjects() : QVariantList();
}

void INWorkbench::selectObject(const QVariant &object, const QString &controllerKey, const QString &sidebarIdentifier)
{
    INWorkbenchContentController *controller = contentControllerForKey(controllerKey);
    selectSidebarNodeWithIdentifier(sidebarIdentifier);
    if (controller)
        controller->selectObject(object);
}

void INWorkbench::selectObjectWithRepresentedObject(const QVariant &object, const QString &controllerKey,
                                                    const QVariant &representedObject)
{
    INWorkbenchContentController *controller = contentControllerForKey(controllerKey);
    selectSidebarNodeWithRepresentedObject(representedObject);
    if (controller)
        controller->selectObject(object);
}

void INWorkbench::selectSidebarNodeWithIdentifier(const QString &identifier)
{
    if (m_sidebarViewController)
        m_sidebarViewController->selectNodeWithIdentifier(identifier);
}

void INWorkbench::selectSidebarNodeWithRepresentedObject(const QVariant &object)
{
    if (m_sidebarViewController)
        m_sidebarViewController->selectNodeWithRepresentedObject(object);
}

void INWorkbench::expandParentsForSidebarNodeWithRepresentedObject(const QVariant &object)
{
    if (m_sidebarViewController)
        m_sidebarViewController->expandParentsForNodeWithRepresentedObject(object);
}

void INWorkbench::pushDetailViewController(INViewController *controller)
{
    m_workbenchViewController->pushDetailViewController(controller);
}

UndoManager *INWorkbench::undoManager() const
{
    if (INWorkbenchContentController *current = currentContentController()) {
        if (UndoManager *shown = current->undoManager())
            return shown;
    }
    ManagedObjectContext *context = managedObjectContext();
    return context ? context->undoManager() : nullptr;
}

void INWorkbench::scheduleReleaseUnusedObjects(int milliseconds)
{
    m_delayedCalls->schedule(kReleaseCall, milliseconds, [this] { releaseUnusedObjects(); });
}

void INWorkbench::releaseUnusedObjects()
{
    // The details of a pane just shown come first: detail views made with the pane may name objects
    // that only their views, once loaded, hold. They come after the window drew the pane's list; the
    // release follows them.
    if (m_workbenchViewController && m_workbenchViewController->isDetailsViewPending()) {
        m_releaseAwaitsDetails = true;
        return;
    }
    if (ManagedObjectContext *context = managedObjectContext())
        context->releaseUnusedObjects();
}

// --- Actions -----------------------------------------------------------------------------------------

void INWorkbench::performAction(const INWorkbenchActionPtr &action)
{
    if (!action)
        return;
    INWorkbenchActionPtr run = action;
    if (INWorkbenchActionDelegate *delegate = action->delegate())
        run = delegate->workbenchWillPerformAction(*this, action);
    if (!run)
        return;
    run->performWithWorkbench(*this);
    if (INWorkbenchActionDelegate *delegate = run->delegate())
        delegate->workbenchDidPerformAction(*this, run);
}

void INWorkbench::registerAction(const INWorkbenchActionPtr &action, const QString &key)
{
    m_registeredActions[key] = action;
}

INWorkbenchActionPtr INWorkbench::registeredAction(const QString &key) const
{
    const auto found = m_registeredActions.find(key);
    return found == m_registeredActions.end() ? nullptr : found->second;
}

void INWorkbench::performRegisteredActionFromMenuItem(const QAction *item)
{
    if (item)
        performAction(registeredAction(item->data().toString()));
}

void INWorkbench::performActionFromMenuItem(const QAction *item)
{
    if (item)
        performAction(item->data().value<INWorkbenchActionPtr>());
}

INWorkbenchActionPtr INWorkbench::actionForAddCommand(const QString &command, QAction *sender)
{
    const AddCommand *add = addCommand(command);
    if (!add)
        return nullptr;
    QVariantMap arguments = add->arguments;
    if (command == kAddClientFromAddressBook) {
        // A sender with a tag other than 0 asks for suppliers; exactly one of the two is set.
        const bool supplier = sender && sender->data().toInt() != 0;
        arguments.insert(QStringLiteral("client"), !supplier);
        arguments.insert(QStringLiteral("supplier"), supplier);
    }
    const QString actionClass = QString::fromLatin1(add->actionClass);
    if (!add->shared)
        return INWorkbenchActionRegistry::shared().make(actionClass, arguments);
    INWorkbenchActionPtr &kept = m_sharedAddActions[command];
    if (!kept)
        kept = INWorkbenchActionRegistry::shared().make(actionClass, arguments);
    else if (command == kAddClientFromAddressBook)
        // The kept action is told again before each run who the new contacts are.
        kept = INWorkbenchActionRegistry::shared().make(actionClass, arguments);
    return kept;
}

// --- Commands ----------------------------------------------------------------------------------------

bool INWorkbench::respondsToCommand(const QString &command) const
{
    static const QStringList own{ StandardCommands::kClose,       StandardCommands::kSave, INApplicationCommands::kBackup,
                                  StandardCommands::kFind,        StandardCommands::kPreferences, kImportFromXML,
                                  kExportToXML,                   kFocusNextPane,          kFocusPreviousPane,
                                  kShowScriptWindow };
    return own.contains(command) || addCommand(command);
}

bool INWorkbench::validateCommand(const QString &command, QAction *)
{
    if (!m_document)
        return false;
    // The address book's command waits for a book (the clients pane's import chooses one).
    if (command == kAddClientFromAddressBook && !INAddressBook::hasChosenBook(userDefaults()))
        return false;
    if (const AddCommand *add = addCommand(command))
        return INWorkbenchActionRegistry::shared().isRegistered(QString::fromLatin1(add->actionClass));
    if (command == StandardCommands::kFind) {
        INWorkbenchContentController *current = currentContentController();
        return current && !current->searchKeyPaths().isEmpty();
    }
    // Preferences show the settings pane, when the application has it.
    if (command == StandardCommands::kPreferences)
        return INContentControllerRegistry::shared().isRegistered(QString::fromLatin1(kSettingsControllerKey));
    return true;
}

void INWorkbench::performCommand(const QString &command, QAction *sender)
{
    if (command == StandardCommands::kClose) {
        m_window->close();
    } else if (command == StandardCommands::kSave) {
        // Saved now, the edit in progress first; a failure says why and keeps everything.
        Error error;
        if (m_document && commitEditing() && !m_document->save(&error)) {
            WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.toString()));
            Alert alert = Alert::fromError(error);
            alert.messageText = localizedAppString(QStringLiteral("“%1” could not be saved.")).arg(QFileInfo(m_filePath).completeBaseName());
            alert.informativeText = error.localizedDescription();
            ModalWait::runAlert(*m_services.interface->alerts, alert, m_window.get());
        }
        updateTitle();
    } else if (command == INApplicationCommands::kBackup) {
        if (m_document && commitEditing())
            m_document->backup();
    } else if (addCommand(command)) {
        performAction(actionForAddCommand(command, sender));
    } else if (command == StandardCommands::kPreferences) {
        selectSidebarNodeWithIdentifier(INSidebarRootItem::kSettingsIdentifier);
    } else if (command == StandardCommands::kFind) {
        INWorkbenchContentController *current = currentContentController();
        if (QLineEdit *search = current ? current->view()->findChild<QLineEdit *>(QStringLiteral("searchField")) : nullptr) {
            search->setFocus(Qt::ShortcutFocusReason);
            search->selectAll();
        }
    } else if (command == kImportFromXML) {
        importFromXML();
    } else if (command == kExportToXML) {
        exportToXML();
    } else if (command == kShowScriptWindow) {
        showScriptWindow();
    } else if (command == kFocusNextPane) {
        focusPane(1);
    } else if (command == kFocusPreviousPane) {
        focusPane(-1);
    }
}

void INWorkbench::focusPane(int step)
{
    // The panes in order: the sidebar's outline, the list, the detail side.
    QList<QWidget *> panes;
    if (QWidget *outline = m_ui->sidebarHostView->findChild<QTreeView *>())
        panes << outline;
    INWorkbenchContentController *current = currentContentController();
    if (QWidget *list = current && current->tableView() ? current->tableView() : nullptr)
        panes << list;
    if (QSplitter *split = m_workbenchViewController->splitView(); split && split->count() > 1)
        panes << split->widget(1);
    if (panes.isEmpty())
        return;
    QWidget *focused = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype index = 0; index < panes.size(); ++index) {
        if (focused && (focused == panes.at(index) || panes.at(index)->isAncestorOf(focused)))
            at = index;
    }
    const qsizetype next = at < 0 ? (step > 0 ? 0 : panes.size() - 1) : (at + step + panes.size()) % panes.size();
    QWidget *pane = panes.at(next);
    // A side that is a container gives the focus to its first control that Tab reaches, where keys act.
    QWidget *target = pane->focusPolicy() != Qt::NoFocus ? pane : INWorkbenchViewController::firstTabStopIn(pane);
    (target ? target : pane)->setFocus(Qt::ShortcutFocusReason);
}

void INWorkbench::importFromXML()
{
    if (!m_services.interface || !m_services.interface->fileDialogs)
        return;
    FilePanelOptions options;
    options.prompt = localizedAppString(QStringLiteral("Import"));
    options.allowedTypes = { QStringLiteral("xml") };
    QPointer<INWorkbench> self(this);
    m_services.interface->fileDialogs->runOpenPanel(
        m_window.get(), options, [self](int returnCode, const QList<QUrl> &urls) {
            if (!self || returnCode != 1 || urls.isEmpty())
                return;
            const QString path = urls.first().toLocalFile();
            // Once the panel is gone.
            self->m_delayedCalls->schedule(kImportCall, 0, [self, path] {
                ManagedObjectContext *context = self ? self->managedObjectContext() : nullptr;
                if (!context)
                    return;
                INXMLImportController controller(*context);
                // The bar follows the bytes read, which mean nothing to the user as numbers.
                INXMLProgressSheet progress(self->m_window.get(), INXMLProgressSheet::Steps::Hidden);
                controller.setProgress(&progress);
                // Once the undo that failed has ended.
                controller.setErrorPresenter([self](const Error &undoError) {
                    if (self)
                        self->m_delayedCalls->schedule(kImportUndoErrorCall, 0, [self, undoError] {
                            if (self)
                                ModalWait::runAlert(*self->m_services.interface->alerts, Alert::fromError(undoError),
                                                    self->m_window.get());
                        });
                });
                Error error;
                const bool imported = controller.importFromURL(path, &error);
                if (self && !imported && error.code() != INXMLImportController::kCancelledCode)
                    ModalWait::runAlert(*self->m_services.interface->alerts, Alert::fromError(error),
                                        self->m_window.get());
            });
        });
}

void INWorkbench::showScriptWindow()
{
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    if (!m_scriptWindowController) {
        m_scriptWindowController = std::make_unique<INScriptWindowController>(*context);
        // Named after its database, so that consoles of two databases are told apart.
        m_scriptWindowController->window()->setWindowTitle(
            localizedAppString(QStringLiteral("Script Console – %1")).arg(m_window->windowTitle()));
    }
    m_scriptWindowController->showWindow();
}

void INWorkbench::exportToXML()
{
    if (!m_services.interface || !m_services.interface->fileDialogs)
        return;
    FilePanelOptions options;
    options.prompt = localizedAppString(QStringLiteral("Export"));
    options.allowedTypes = { QStringLiteral("xml") };
    QPointer<INWorkbench> self(this);
    m_services.interface->fileDialogs->runSavePanel(m_window.get(), options, [self](int returnCode, const QUrl &url) {
        ManagedObjectContext *context = self ? self->managedObjectContext() : nullptr;
        // The edit in progress belongs in the file: committed first (a field that does not validate
        // says why, and nothing is exported).
        if (!context || returnCode != 1 || url.isEmpty() || !self->commitEditing())
            return;
        INXMLExportController controller(*context);
        INXMLProgressSheet progress(self->m_window.get(), INXMLProgressSheet::Steps::Shown);
        controller.setProgress(&progress);
        Error error;
        const bool exported = controller.exportToURL(url.toLocalFile(), &error);
        // A failed write is told, not passed over: the user would otherwise believe the file is there.
        if (self && !exported && error.code() != INXMLExportController::kCancelledCode)
            ModalWait::runAlert(*self->m_services.interface->alerts, Alert::fromError(error), self->m_window.get());
    });
}
