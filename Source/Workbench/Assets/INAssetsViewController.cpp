/*
 * Shows and edits the files attached to the model object a pane represents. setRepresentedObject
 * leads to reloadFiles, which asks INAssetsManager for the object's files, keeps them in m_files
 * and rebuilds the one-column model the table shows. Adding and removing both end by reloading, so
 * m_files and the table always match the folder. Every file command acts on
 * selectedFilesByRecognizingTableRowClick, which combines the table selection with m_clickedRow,
 * set only while a context menu is open. Failures become Errors through fileError and show as
 * alerts on the view's window.
 */
#include "Workbench/Assets/INAssetsViewController.h"

#include "Additions/StringAdditions.h"
#include "Layout/Records/INAssetsManager.h"
#include "Model/Base/MOBase.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Support/INDesktopServices.h"

#include "ui_AssetsView.h"

#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QMenu>
#include <QSaveFile>
#include <QStandardItemModel>

#include <algorithm>

namespace {

// Each read takes at most 1 << 20 = 1,048,576 bytes, so a large file never has to fit in memory at
// once.
constexpr qint64 kCopyChunkBytes = 1 << 20;

// The message is the localized format filled in with the last path component only, for example
// "/tmp/a/b.pdf" gives "The file “b.pdf” could not be read.". The full path and the reason travel
// in the user info.
Error fileError(const QString &format, const QString &path, const QString &reason)
{
    return Error(Error::kAppDomain, Error::kAppCode, localizedAppString(format).arg(QFileInfo(path).fileName()),
                 { { Error::kFilePathKey, path },
                   { QStringLiteral("NSLocalizedRecoverySuggestion"), reason } });
}

} // namespace

// The model is a QObject child of this controller and lives as long as it does; m_ui stays null
// until loadView runs.
INAssetsViewController::INAssetsViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_model(new QStandardItemModel(this))
{
    setTitle(localizedAppString(QStringLiteral("Files")));
}

INAssetsViewController::~INAssetsViewController() = default;

// A represented value that is not an MOBase, or an object already deleted, counts as nothing
// shown, so every command below treats it as having no object.
MOBase *INAssetsViewController::object() const
{
    auto *object = dynamic_cast<MOBase *>(KeyValue::object(representedObject()));
    return object && !object->isDeleted() ? object : nullptr;
}

void INAssetsViewController::setRepresentedObject(const QVariant &object)
{
    // The base class stores the new value first, so object() already answers the new object when
    // the list reloads.
    INWorkbenchDetailViewController::setRepresentedObject(object);
    reloadFiles();
}

void INAssetsViewController::reloadFiles()
{
    // With no object, or when the manager answers nothing, m_files stays empty because it is
    // cleared before the lookup.
    MOBase *shown = object();
    m_files.clear();
    if (shown) {
        if (std::optional<QFileInfoList> files = INAssetsManager::sharedManager().filesForManagedObject(*shown))
            m_files = *files;
    }
    // clear() also drops the header labels, so they are set again each time.
    m_model->clear();
    m_model->setHorizontalHeaderLabels({ localizedAppString(QStringLiteral("Name")) });
    QFileIconProvider icons;
    for (const QFileInfo &file : std::as_const(m_files))
        m_model->appendRow(new QStandardItem(icons.icon(file), file.fileName()));
    // The old rows and their selection are gone, so the button states are worked out again.
    updateButtons();
}

// Rows are gathered only once the view exists. For example, with rows 2 and 4 selected, a right
// click on row 3 gives just row 3, while a right click on row 4 gives rows 2 and 4.
QFileInfoList INAssetsViewController::selectedFilesByRecognizingTableRowClick() const
{
    QList<int> rows;
    if (m_ui) {
        const QModelIndexList selected = m_ui->tableView->selectionModel()->selectedRows();
        for (const QModelIndex &index : selected)
            rows.append(index.row());
    }
    // m_clickedRow is range-checked because setClickedRow accepts any number.
    if (m_clickedRow >= 0 && m_clickedRow < m_files.size() && !rows.contains(m_clickedRow))
        rows = { m_clickedRow };
    // The rows are sorted into table order, so the callers' last() is the bottom-most applicable
    // file.
    std::sort(rows.begin(), rows.end());
    QFileInfoList files;
    for (int row : std::as_const(rows))
        if (row >= 0 && row < m_files.size())
            files.append(m_files.at(row));
    return files;
}

// For example, "a/b" becomes "a_b", while "..", "" and a name made only of NUL characters all
// become "file".
QString INAssetsViewController::safeFileName(const QString &name)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    safe.remove(QChar(0));
    if (safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe.clear();
    return safe.isEmpty() ? QStringLiteral("file") : safe;
}

// Returns without doing anything when there are no interface services, no file dialogs or no shown
// object. The panel's answer arrives in the callback, and only the first chosen URL is used.
void INAssetsViewController::addFile()
{
    const InterfaceServices *interface = workbench() ? workbench()->services().interface : nullptr;
    if (!interface || !interface->fileDialogs || !object())
        return;
    FilePanelOptions options;
    options.prompt = localizedAppString(QStringLiteral("Add"));
    interface->fileDialogs->runOpenPanel(view()->window(), options, [this](int returnCode, const QList<QUrl> &urls) {
        if (returnCode != 1 || urls.isEmpty())
            return;
        Error error;
        if (addFileFromURL(urls.first(), &error).isEmpty())
            presentError(error);
    });
}

// A non-local URL gives an empty path, which is reported as "Only files on this computer can be
// added.".
QString INAssetsViewController::addFileFromURL(const QUrl &url, Error *error)
{
    MOBase *shown = object();
    const QString source = url.toLocalFile();
    if (!shown || source.isEmpty()) {
        if (error)
            *error = fileError(QStringLiteral("The file “%1” could not be added."), source,
                               localizedAppString(QStringLiteral("Only files on this computer can be added.")));
        return {};
    }
    QFile input(source);
    if (!QFileInfo(source).isFile() || !input.open(QIODevice::ReadOnly)) {
        if (error)
            *error = fileError(QStringLiteral("The file “%1” could not be read."), source, input.errorString());
        return {};
    }
    // Passing true asks the manager for the folder, making it if needed; an empty answer or a path
    // that is not a folder stops the copy before anything is written.
    const QString folder = INAssetsManager::sharedManager().folderForManagedObject(*shown, true);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        if (error)
            *error = fileError(QStringLiteral("The file “%1” could not be added."), source,
                               localizedAppString(QStringLiteral("The folder of attached files could not be made.")));
        return {};
    }
    // The name is made safe first and then made unique, so an existing "report.pdf" leads to a
    // copy named "report(1).pdf".
    const QString target
        = StringAdditions::alternatePathIfFileExists(QDir(folder).filePath(safeFileName(QFileInfo(source).fileName())));
    // A save file appears under its name only once every byte is written, so a failed copy leaves nothing.
    QSaveFile output(target);
    // When the output cannot be opened, the loop is skipped and the failure is reported with the
    // output's error.
    bool copied = output.open(QIODevice::WriteOnly);
    bool readFailed = false;
    // Read until the end is met rather than up to the size, which some files do not tell.
    while (copied) {
        const QByteArray chunk = input.read(kCopyChunkBytes);
        // An empty chunk means either the end of the file or a read failure; input.error() tells
        // the two apart.
        if (chunk.isEmpty()) {
            readFailed = input.error() != QFileDevice::NoError;
            break;
        }
        // A short write ends the loop as a failure.
        copied = output.write(chunk) == chunk.size();
    }
    // Because of short-circuiting, commit() runs only after a full and error-free copy; any other
    // outcome discards the temporary file.
    if (!copied || readFailed || !output.commit()) {
        output.cancelWriting();
        if (error)
            *error = readFailed ? fileError(QStringLiteral("The file “%1” could not be read."), source, input.errorString())
                                : fileError(QStringLiteral("The file “%1” could not be added."), source,
                                            output.errorString());
        return {};
    }
    // The list is reloaded so the new file shows before its path is returned.
    reloadFiles();
    return target;
}

// Does nothing when no file applies or there are no alerts. "Ok" is button 0, and only that button
// deletes.
void INAssetsViewController::removeFile()
{
    const QFileInfoList files = selectedFilesByRecognizingTableRowClick();
    const InterfaceServices *interface = workbench() ? workbench()->services().interface : nullptr;
    if (files.isEmpty() || !interface || !interface->alerts)
        return;
    Alert alert;
    alert.messageText = localizedAppString(QStringLiteral("Really delete?"));
    alert.informativeText = localizedAppString(QStringLiteral("This action can not be undone"));
    alert.buttons = { localizedAppString(QStringLiteral("Ok")), localizedAppString(QStringLiteral("Cancel")) };
    // The path is captured by value before the alert shows, so a change of selection while it is
    // open does not change which file is deleted.
    const QString path = files.last().absoluteFilePath();
    interface->alerts->present(alert, view()->window(), [this, path](int button) {
        Error error;
        if (button == 0 && !removeFileAtPath(path, &error))
            presentError(error);
    });
}

// On success the list is reloaded; on failure the list is left as it was and the reason comes from
// QFile.
bool INAssetsViewController::removeFileAtPath(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.remove()) {
        if (error)
            *error = fileError(QStringLiteral("The file “%1” could not be deleted."), path, file.errorString());
        return false;
    }
    reloadFiles();
    return true;
}

// Opens the bottom-most applicable file with its default application through the desktop services,
// and does nothing without a file or desktop services.
void INAssetsViewController::openFile()
{
    const QFileInfoList files = selectedFilesByRecognizingTableRowClick();
    INDesktopServices *desktop = workbench() ? workbench()->services().desktop : nullptr;
    if (!files.isEmpty() && desktop)
        desktop->openUrl(QUrl::fromLocalFile(files.last().absoluteFilePath()));
}

// A selected file is revealed in the file manager. With no file, the object's folder is opened
// instead, made first if missing because true is passed.
void INAssetsViewController::revealFile()
{
    INDesktopServices *desktop = workbench() ? workbench()->services().desktop : nullptr;
    MOBase *shown = object();
    if (!desktop || !shown)
        return;
    const QFileInfoList files = selectedFilesByRecognizingTableRowClick();
    if (!files.isEmpty()) {
        desktop->revealPath(files.last().absoluteFilePath());
        return;
    }
    const QString folder = INAssetsManager::sharedManager().folderForManagedObject(*shown, true);
    if (!folder.isEmpty())
        desktop->openUrl(QUrl::fromLocalFile(folder));
}

// Errors are dropped silently when there is no alert presenter.
void INAssetsViewController::presentError(const Error &error)
{
    const InterfaceServices *interface = workbench() ? workbench()->services().interface : nullptr;
    if (interface && interface->alerts)
        interface->alerts->present(Alert::fromError(error), view()->window());
}

// The returned widget goes to the caller, while m_ui stays with this controller so the handlers
// can reach the buttons.
QWidget *INAssetsViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::AssetsView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    // Alt with O or F opens the Document or File menu: the buttons take other letters.
    m_ui->openButton->setText(localizedAppString(QStringLiteral("O&pen")));
    m_ui->revealButton->setText(localizedAppString(QStringLiteral("Show in File &Manager")));
    // The model must be set before selectionModel() is connected below, because setting a model
    // replaces the view's selection model.
    m_ui->tableView->setModel(m_model);
    m_ui->addButton->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    m_ui->removeButton->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
    m_ui->openButton->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    m_ui->revealButton->setIcon(QIcon::fromTheme(QStringLiteral("folder-open")));
    connect(m_ui->addButton, &QPushButton::clicked, this, &INAssetsViewController::addFile);
    connect(m_ui->removeButton, &QPushButton::clicked, this, &INAssetsViewController::removeFile);
    connect(m_ui->openButton, &QPushButton::clicked, this, &INAssetsViewController::openFile);
    connect(m_ui->revealButton, &QPushButton::clicked, this, &INAssetsViewController::revealFile);
    connect(m_ui->tableView, &QAbstractItemView::doubleClicked, this, &INAssetsViewController::openFile);
    connect(m_ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &INAssetsViewController::updateButtons);
    connect(m_ui->tableView, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        const int row = m_ui->tableView->indexAt(position).row();
        QMenu menu;
        // The file commands act on a file only.
        const bool onFile = row >= 0 || !selectedFilesByRecognizingTableRowClick().isEmpty();
        menu.addAction(localizedAppString(QStringLiteral("Open")), this, &INAssetsViewController::openFile)->setEnabled(onFile);
        menu.addAction(localizedAppString(QStringLiteral("Show in File Manager")), this, &INAssetsViewController::revealFile);
        menu.addSeparator();
        menu.addAction(localizedAppString(QStringLiteral("Remove")), this, &INAssetsViewController::removeFile)->setEnabled(onFile);
        // Set only while the menu runs, so an action chosen from it sees the clicked row; it is
        // reset to -1 afterwards, so later button clicks use the selection alone.
        m_clickedRow = row;
        menu.exec(m_ui->tableView->viewport()->mapToGlobal(position));
        m_clickedRow = -1;
    });
    // Sets the first button states, since nothing can be selected yet.
    updateButtons();
    return view;
}

// Does nothing until the view is loaded. Add and reveal need a shown object; remove and open need
// an applicable file.
void INAssetsViewController::updateButtons()
{
    if (!m_ui)
        return;
    const bool hasObject = object() != nullptr;
    const bool hasFile = !selectedFilesByRecognizingTableRowClick().isEmpty();
    m_ui->addButton->setEnabled(hasObject);
    m_ui->revealButton->setEnabled(hasObject);
    m_ui->removeButton->setEnabled(hasFile);
    m_ui->openButton->setEnabled(hasFile);
}
