/*
 * Runs the window that turns an old database package into a new one. The two paths are kept in
 * m_v2URL and m_v3URL and mirrored into their text fields. Choosing the old path proposes a new
 * one beside it, and the browse methods fill either path through file panels. Import goes through
 * initiateImport, which sets m_importing and defers import with a timer. import then works
 * synchronously on the main thread and reports into the bar. updateButtons follows every change of
 * the paths or of m_importing.
 */
#include "Workbench/Import/INDBV2ToV3ImporterWindowController.h"

#include "Migration/Import/INDBV2ToV3Importer.h"
#include "Platform/Foundation/StringTables.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"

#include "ui_V2ToV3ImporterWindow.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <cmath>

INDBV2ToV3ImporterWindowController::INDBV2ToV3ImporterWindowController(const INApplicationServices &services,
                                                                       Actions actions, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_actions(std::move(actions))
    , m_ui(std::make_unique<Ui::V2ToV3ImporterWindow>())
    , m_window(new QDialog)
{
    // The controller deletes the dialog in its destructor, so closing the window must not delete
    // it too.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_ui->setupUi(m_window);
    InterfaceLocalizer().localize(m_window);
    // The connections use this as their context, so they end when the controller is destroyed.
    connect(m_ui->v2Button, &QPushButton::clicked, this, [this] { browseV2URL(); });
    connect(m_ui->v3Button, &QPushButton::clicked, this, [this] { browseV3URL(); });
    connect(m_ui->importButton, &QPushButton::clicked, this, [this] { initiateImport(); });
    updateButtons();
}

INDBV2ToV3ImporterWindowController::~INDBV2ToV3ImporterWindowController()
{
    delete m_window;
}

QDialog *INDBV2ToV3ImporterWindowController::window() const
{
    return m_window;
}

void INDBV2ToV3ImporterWindowController::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void INDBV2ToV3ImporterWindowController::orderOut()
{
    m_window->hide();
}

void INDBV2ToV3ImporterWindowController::setV2URL(const QString &path)
{
    m_v2URL = path;
    m_ui->v2Field->setText(path);
    // The new database is proposed beside the old one, under its name.
    if (m_v3URL.isEmpty() && !path.isEmpty()) {
        const QFileInfo old(path);
        setV3URL(
            old.dir().filePath(old.completeBaseName() + QLatin1Char('.') + INDBLocationCoordinator::kPackageExtension));
    }
    updateButtons();
}

void INDBV2ToV3ImporterWindowController::setV3URL(const QString &path)
{
    m_v3URL = path;
    m_ui->v3Field->setText(path);
    updateButtons();
}

int INDBV2ToV3ImporterWindowController::progressValue() const
{
    return m_ui->progressIndicator->value();
}

void INDBV2ToV3ImporterWindowController::browseV2URL()
{
    FilePanelOptions options;
    options.allowedTypes = { QStringLiteral("ambreldb"), QStringLiteral("ambrelsyncdb") };
    options.packageTypes = options.allowedTypes;
    m_services.interface->fileDialogs->runOpenPanel(m_window, options, [this](int code, const QList<QUrl> &urls) {
        if (code == 1 && !urls.isEmpty())
            setV2URL(urls.first().toLocalFile());
    });
}

void INDBV2ToV3ImporterWindowController::browseV3URL()
{
    FilePanelOptions options;
    options.allowedTypes = { INDBLocationCoordinator::kPackageExtension };
    options.packageTypes = options.allowedTypes;
    // The save panel opens on the folder and name of the current new path, so the proposed path
    // can be accepted as it is.
    if (!m_v3URL.isEmpty()) {
        options.directory = QFileInfo(m_v3URL).absolutePath();
        options.nameFieldValue = QFileInfo(m_v3URL).fileName();
    }
    m_services.interface->fileDialogs->runSavePanel(m_window, options, [this](int code, const QUrl &url) {
        if (code != 1 || url.isEmpty())
            return;
        QString path = url.toLocalFile();
        // A name without the package extension gets it appended, so "Shop" becomes "Shop." plus
        // kPackageExtension. A name already ending in it is kept.
        if (QFileInfo(path).suffix() != INDBLocationCoordinator::kPackageExtension)
            path += QLatin1Char('.') + INDBLocationCoordinator::kPackageExtension;
        setV3URL(path);
    });
}

void INDBV2ToV3ImporterWindowController::initiateImport()
{
    // Ignored while an import is pending or running, or while either path is empty. m_importing
    // stays set across the delay, so the buttons stay disabled until import clears it.
    if (m_importing || m_v2URL.isEmpty() || m_v3URL.isEmpty())
        return;
    m_importing = true;
    m_ui->progressIndicator->setValue(0);
    updateButtons();
    QTimer::singleShot(kImportDelayMs, this, [this] { import(); });
}

bool INDBV2ToV3ImporterWindowController::import()
{
    // A database open in a window is never replaced under it: the user closes it or picks another name.
    const QString target = QDir::cleanPath(QFileInfo(m_v3URL).absoluteFilePath());
    if (m_services.documentController && m_services.documentController->documentForPath(target)) {
        const Error error(Error::kAppDomain, Error::kAppCode,
                          localizedAppString(QStringLiteral("“%1” is open. Close its window first, or "
                                                            "choose another name."))
                              .arg(QFileInfo(target).completeBaseName()));
        m_services.interface->alerts->present(Alert::fromError(error), m_window);
        return false;
    }
    // Set here as well because import can be called directly, without initiateImport.
    m_importing = true;
    updateButtons();
    INDBV2ToV3Importer importer(m_services.documentServices());
    importer.setProgressHandler([this](double progress) {
        // Progress arrives as a fraction: 0.456 rounds to 46 on the bar.
        m_ui->progressIndicator->setValue(int(std::lround(progress * 100)));
        // The import runs on the main thread: the bar is painted now, without running other events.
        m_window->repaint();
    });
    Error error;
    const bool imported = importer.importFromURL(m_v2URL, m_v3URL, &error);
    // m_importing is cleared before the alert or the actions run, so after a failure the window
    // accepts another try.
    m_importing = false;
    updateButtons();
    if (!imported) {
        m_services.interface->alerts->present(Alert::fromError(error), m_window);
        return false;
    }
    // Each action is optional; a missing one is skipped, and the window still closes.
    if (m_actions.openFile)
        m_actions.openFile(m_v3URL);
    if (m_actions.showUpgradeNotes)
        m_actions.showUpgradeNotes();
    orderOut();
    return true;
}

void INDBV2ToV3ImporterWindowController::updateButtons()
{
    m_ui->v2Button->setEnabled(!m_importing);
    m_ui->v3Button->setEnabled(!m_importing);
    m_ui->importButton->setEnabled(!m_importing && !m_v2URL.isEmpty() && !m_v3URL.isEmpty());
}
