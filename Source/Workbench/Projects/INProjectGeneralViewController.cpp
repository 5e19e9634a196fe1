/*
 * Runs the General page of the projects pane. When the represented object is a live project, it
 * feeds the number, name and website fields, the active box, the client chooser, the folder row
 * and the embedded custom-field page, and each edit goes straight to the project through its
 * setter. The controls exist only after loadView, so bindFields and showProject return early until
 * then, and setRepresentedObject relies on that when it is called before loading. After loading,
 * every change in the context redraws the controls through showProject, so undo and edits made
 * elsewhere show at once.
 */
#include "Workbench/Projects/INProjectGeneralViewController.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOProject.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/CustomFields/INAttributesViewController.h"
#include "Workbench/Support/INDesktopServices.h"
#include "Workbench/View/DetailFieldBindings.h"

#include "ui_ProjectGeneralView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

INProjectGeneralViewController::INProjectGeneralViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_attributes(new INAttributesViewController(this))
{
    // The custom-field page works with the same workbench and receives each new represented object
    // from setRepresentedObject.
    m_attributes->setWorkbench(workbench);
    setTitle(localizedAppString(QStringLiteral("General")));
}

INProjectGeneralViewController::~INProjectGeneralViewController()
{
    // Cuts the context connection while m_ui still exists, because members are destroyed before
    // the QObject base would disconnect it.
    disconnect(m_changes);
}

MOProject *INProjectGeneralViewController::project() const
{
    // A project that is deleted but still represented counts as none, so each action that checks
    // for a project does nothing.
    auto *project = dynamic_cast<MOProject *>(KeyValue::object(representedObject()));
    return project && !project->isDeleted() ? project : nullptr;
}

UndoManager *INProjectGeneralViewController::undoManager() const
{
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

void INProjectGeneralViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    m_attributes->setRepresentedObject(object);
    bindFields();
}

bool INProjectGeneralViewController::isOpenableFolder(const QString &path)
{
    // Empty and relative paths are refused outright, and an existing path that is a file rather
    // than a folder is refused too.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    const QFileInfo folder(path);
    return folder.exists() && folder.isDir();
}

void INProjectGeneralViewController::browseProjectFolder(Choose choose)
{
    MOProject *shown = project();
    if (!shown)
        return;
    const QString folder = shown->relatedFolder();
    // openUrl is tried only when the folder is openable and a desktop service exists; Always, an
    // unopenable folder, a missing service or a failed open each fall back to choosing a folder.
    INDesktopServices *desktop = workbench() ? workbench()->services().desktop : nullptr;
    // A folder synced from another device may not exist here, or name a file: never open anything else.
    if (choose == Choose::Always || !isOpenableFolder(folder) || !desktop
        || !desktop->openUrl(QUrl::fromLocalFile(folder)))
        assignProjectFolder();
}

void INProjectGeneralViewController::assignProjectFolder()
{
    const InterfaceServices *interface = workbench() ? workbench()->services().interface : nullptr;
    if (!interface || !interface->fileDialogs || !project())
        return;
    FilePanelOptions options;
    options.canChooseDirectories = true;
    options.prompt = localizedAppString(QStringLiteral("Set Project Folder"));
    // The panel starts in the current folder only while that folder still exists as a folder.
    if (isOpenableFolder(project()->relatedFolder()))
        options.directory = project()->relatedFolder();
    // The project shown now is captured, so a choice made after the page has moved to another
    // project is dropped instead of being applied to it.
    const QVariant shown = representedObject();
    QWidget *window = workbench()->window();
    interface->fileDialogs->runOpenPanel(window, options, [this, shown](int returnCode, const QList<QUrl> &urls) {
        MOProject *current = project();
        // Only return code 1 with at least one URL counts, and the first URL becomes the folder.
        if (returnCode != 1 || urls.isEmpty() || !current || KeyValue::object(shown) != current)
            return;
        current->setRelatedFolder(urls.first().toLocalFile());
    });
}

void INProjectGeneralViewController::removeProjectFolder()
{
    if (MOProject *shown = project())
        shown->setRelatedFolder(QString());
}

void INProjectGeneralViewController::setCustomer(MOClient *client)
{
    if (MOProject *shown = project())
        shown->setClient(client);
}

QWidget *INProjectGeneralViewController::loadView()
{
    auto *view = new QWidget;
    // m_ui is set before anything else, because bindFields and showProject take its presence to
    // mean the view is loaded.
    m_ui = std::make_unique<Ui::ProjectGeneralView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    m_attributes->placeInto(m_ui->attributesHostView);
    m_ui->removeFolderButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear")));
    m_ui->removeFolderButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_ui->browseFolderButton->setIcon(QIcon::fromTheme(QStringLiteral("folder-open")));
    connect(m_ui->browseFolderButton, &QPushButton::clicked, this, [this] {
        // Ctrl held asks for another folder, as Command does on other desktops.
        browseProjectFolder(QApplication::keyboardModifiers() & Qt::ControlModifier ? Choose::Always : Choose::WhenNeeded);
    });
    connect(m_ui->chooseFolderButton, &QPushButton::clicked, this, &INProjectGeneralViewController::assignProjectFolder);
    connect(m_ui->removeFolderButton, &QToolButton::clicked, this, &INProjectGeneralViewController::removeProjectFolder);
    connect(m_ui->activeCheckBox, &QCheckBox::clicked, this, [this](bool active) {
        if (MOProject *shown = project())
            shown->setIsActive(active);
    });

    // Without a context there is no client list, and showProject then leaves the chooser alone.
    if (ManagedObjectContext *context = managedObjectContext()) {
        m_clients = new ArrayController(this);
        m_clients->setColumns({ ArrangedColumn(QStringLiteral("name"), QStringLiteral("primaryName"), QString()) });
        // Clients sort by company ignoring case, then by number in natural order, so number 2
        // comes before number 10.
        m_clients->setSortDescriptors({ SortDescriptor(QStringLiteral("company"), true, SortDescriptor::Comparison::CaseInsensitive),
                                        SortDescriptor(QStringLiteral("nr"), true, SortDescriptor::Comparison::Natural) });
        // A "No Client" entry is prepended as row 0, and showProject selects it when the project
        // has no client.
        m_clients->setPrependedObjects({ QVariantMap { { QStringLiteral("primaryName"), localizedAppString(QStringLiteral("No Client")) } } });
        m_clients->setFetch(context, QString::fromLatin1(MOClient::kEntityName));
        m_ui->clientChooser->setModel(m_clients);
        connect(m_ui->clientChooser, &QComboBox::activated, this, [this](int row) {
            setCustomer(dynamic_cast<MOClient *>(KeyValue::object(m_clients->objectAt(row))));
        });
        // The connection is kept so the destructor can cut it; any change in the context redraws
        // the controls.
        m_changes = connect(context, &ManagedObjectContext::objectsDidChange, this, [this](const ObjectsChange &) { showProject(); });
    }
    bindFields();
    return view;
}

void INProjectGeneralViewController::bindFields()
{
    if (!m_ui)
        return;
    // The fields are found by object name under the number field's parent and bound to the
    // project, or to nothing when no project is shown.
    DetailFieldBindings::bind(m_ui->nrField->parentWidget(), project(),
                              { { QStringLiteral("nrField"), QStringLiteral("nr") },
                                { QStringLiteral("nameField"), QStringLiteral("name") },
                                { QStringLiteral("websiteField"), QStringLiteral("website") } });
    showProject();
}

void INProjectGeneralViewController::showProject()
{
    if (!m_ui)
        return;
    MOProject *shown = project();
    // With no project these controls are disabled; the remove button follows the folder instead,
    // and the folder is empty in that case.
    for (QWidget *control : { static_cast<QWidget *>(m_ui->activeCheckBox), static_cast<QWidget *>(m_ui->clientChooser),
                              static_cast<QWidget *>(m_ui->browseFolderButton), static_cast<QWidget *>(m_ui->chooseFolderButton) })
        control->setEnabled(shown != nullptr);
    m_ui->activeCheckBox->setChecked(shown && shown->isActive());
    const QString folder = shown ? shown->relatedFolder() : QString();
    m_ui->folderLabel->setText(folder.isEmpty() ? localizedAppString(QStringLiteral("None")) : folder);
    m_ui->folderLabel->setToolTip(folder);
    m_ui->removeFolderButton->setEnabled(!folder.isEmpty());
    if (m_clients) {
        MOClient *client = shown ? shown->client() : nullptr;
        // No client maps to row 0, a negative row from the lookup is clamped to 0 as well, and a
        // client found at row 3 is shown at row 3.
        const qsizetype row = client ? m_clients->indexOfObject(KeyValue::fromObject(client)) : 0;
        m_ui->clientChooser->setCurrentIndex(int(qMax<qsizetype>(row, 0)));
    }
}
