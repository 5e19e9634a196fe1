/*
 * Builds open and save panels on Qt's own file dialog and runs them as sheets. PackageFileDialog
 * sets itself up from FilePanelOptions and catches a package in two ways: when the dialog enters a
 * package folder, and when the accept button is pressed with a package selected. Either way it
 * stores the package path in m_chosenPackage and finishes Accepted. runAsSheet hides the finished
 * dialog, takes chosenUrls (which prefers the stored package over the dialog's selection) and
 * delays the callback by a zero timer. QtFileDialogs turns the result into 1 or 0 return codes.
 */
#include "ViewsAndControls/Sheets/FileDialogs.h"

#include "Platform/Foundation/StringTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

namespace {

// Builds one filter entry for all allowed types. For example, {"xml", "csv"} gives the localised
// "Documents" followed by " (*.xml *.csv)".
QString nameFilter(const QStringList &types)
{
    QStringList patterns;
    for (const QString &type : types)
        patterns.append(QStringLiteral("*.") + type);
    return localizedAppString(QStringLiteral("Documents")) + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

} // namespace

PackageFileDialog::PackageFileDialog(QWidget *parent, Kind kind, const FilePanelOptions &options)
    : QFileDialog(parent)
    , m_kind(kind)
    , m_packageTypes(options.packageTypes)
{
    // The dialog's own widgets are needed because the directoryEntered signal and the overridden
    // accept are what let a package be chosen whole.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(kind == Kind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (kind == Kind::Open) {
        // Choosing folders wins: with canChooseDirectories set, allowsMultipleSelection has no
        // effect.
        if (options.canChooseDirectories)
            setFileMode(QFileDialog::Directory);
        else
            setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    } else {
        setFileMode(QFileDialog::AnyFile);
        // The first allowed type becomes the suffix added to a name typed without one.
        if (!options.allowedTypes.isEmpty())
            setDefaultSuffix(options.allowedTypes.first());
        if (!options.nameFieldValue.isEmpty())
            selectFile(options.nameFieldValue);
    }
    if (!options.allowedTypes.isEmpty())
        setNameFilter(nameFilter(options.allowedTypes));
    if (!options.title.isEmpty())
        setWindowTitle(options.title);
    if (!options.prompt.isEmpty())
        setLabelText(QFileDialog::Accept, options.prompt);
    if (!options.directory.isEmpty())
        setDirectory(options.directory);
    // Opening a package (double-click, or the accept button on it) chooses it instead of entering it.
    connect(this, &QFileDialog::directoryEntered, this, &PackageFileDialog::directoryWasEntered);
}

// The suffix is compared case-insensitively. With packageTypes {"ambreldb3"}, a folder
// "Lib.AMBRELDB3" is a package, but a plain file "Lib.ambreldb3" is not, because isDir fails.
bool PackageFileDialog::isPackage(const QString &path) const
{
    const QFileInfo info(path);
    return info.isDir() && m_packageTypes.contains(info.suffix(), Qt::CaseInsensitive);
}

// Runs for each folder the dialog enters, and plain folders stay entered. For a package, it keeps
// the cleaned path, puts the view back on the folder that holds the package, and closes the dialog
// as accepted.
void PackageFileDialog::directoryWasEntered(const QString &path)
{
    if (!isPackage(path))
        return;
    m_chosenPackage = QDir::cleanPath(path);
    setDirectory(QFileInfo(m_chosenPackage).absolutePath());
    done(QDialog::Accepted);
}

// Only the first selected path is checked. When it is not a package, QFileDialog's own accept
// handles the selection unchanged.
void PackageFileDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.isEmpty() || !isPackage(files.first())) {
        QFileDialog::accept();
        return;
    }
    const QString package = QDir::cleanPath(files.first());
    // The base accept never sees a package, so the replace question is asked here. An answer of No
    // returns with the dialog still open and nothing chosen.
    if (m_kind == Kind::Save && !testOption(QFileDialog::DontConfirmOverwrite)) {
        const QString question = localizedAppString(QStringLiteral("%1 already exists.\nDo you want to replace it?"))
                                     .arg(QFileInfo(package).fileName());
        if (QMessageBox::warning(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
            return;
    }
    m_chosenPackage = package;
    done(QDialog::Accepted);
}

// A stored package overrides whatever the dialog itself has selected.
QList<QUrl> PackageFileDialog::chosenUrls() const
{
    if (!m_chosenPackage.isEmpty())
        return {QUrl::fromLocalFile(m_chosenPackage)};
    return selectedUrls();
}

namespace {

// Runs the panel as a sheet on the window; `didEnd` gets whether it was accepted and what was chosen, at
// the next turn of the event loop: the panel finishes inside its own key or click handling, and work
// that runs event loops of its own (progress, alerts) there would delete the panel under that handler.
void runAsSheet(PackageFileDialog *dialog, QWidget *window, std::function<void(bool, const QList<QUrl> &)> didEnd)
{
    // The dialog deletes itself on close, so the finished handler copies the result out and the
    // delayed lambda captures only values, never the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, didEnd = std::move(didEnd)](int result) {
        // Hidden first, so the panel is off screen before didEnd runs.
        dialog->hide();
        const bool accepted = result == QDialog::Accepted;
        // A rejected panel passes no URLs, even if a package had been stored.
        const QList<QUrl> urls = accepted ? dialog->chosenUrls() : QList<QUrl>();
        QTimer::singleShot(0, QCoreApplication::instance(), [didEnd, accepted, urls] { didEnd(accepted, urls); });
    });
    dialog->open();
}

} // namespace

// Accepted becomes 1 and rejected becomes 0.
void QtFileDialogs::runOpenPanel(QWidget *window, const FilePanelOptions &options, OpenDidEnd didEnd)
{
    runAsSheet(new PackageFileDialog(window, PackageFileDialog::Kind::Open, options), window,
               [didEnd = std::move(didEnd)](bool accepted, const QList<QUrl> &urls) { didEnd(accepted ? 1 : 0, urls); });
}

// The code follows the URLs rather than acceptance: 1 with the first URL, or 0 with an empty QUrl
// when there is none, as after a cancel.
void QtFileDialogs::runSavePanel(QWidget *window, const FilePanelOptions &options, SaveDidEnd didEnd)
{
    runAsSheet(new PackageFileDialog(window, PackageFileDialog::Kind::Save, options), window,
               [didEnd = std::move(didEnd)](bool, const QList<QUrl> &urls) { didEnd(urls.isEmpty() ? 0 : 1, urls.value(0)); });
}
