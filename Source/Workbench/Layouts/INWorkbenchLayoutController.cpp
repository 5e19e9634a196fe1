/*
 * Runs the layouts pane. It lists layout records with name and kind columns, offers one filter per
 * scope, shows the selected layout on the single edit page, and provides duplicate, export,
 * import, download and delete commands. Edited content is written to a layout's package when the
 * layout stops being shown. That happens on a new single selection in
 * updateDetailViewControllersWithRepresentedObject, on other selection changes in the
 * selectedObjectsChanged handler, and for every arranged layout when the workbench closes.
 * m_shownLayouts holds the layouts whose content may still be unsaved. Downloads go through a
 * sheet made by a process-wide factory. Each installed layout is tagged with a parameter named
 * kDownloadedLayoutParameterPrefix plus its source URL, and downloadedLayoutSources reads those
 * tags back.
 */
#include "Workbench/Layouts/INWorkbenchLayoutController.h"

#include "Additions/ContextAdditions.h"
#include "Layout/Document/ILLayout.h"
#include "Layout/Paper/LayoutScope.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOParameter.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Content/ListColumnWidths.h"
#include "Workbench/Layouts/INLayoutEditViewController.h"
#include "Workbench/Layouts/INLayoutFileImport.h"
#include "Workbench/WorkbenchLog.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace {

MOLayout *layoutOf(const QVariant &object)
{
    return dynamic_cast<MOLayout *>(KeyValue::object(object));
}

InterfaceServices *interfaceOf(INWorkbench *workbench)
{
    return workbench ? workbench->services().interface : nullptr;
}

INWorkbenchLayoutController::DepotSheetFactory &depotSheetFactory()
{
    // This stays empty until setDepotSheetFactory assigns it, and downloading is offered only once
    // it is set.
    static INWorkbenchLayoutController::DepotSheetFactory factory;
    return factory;
}

} // namespace

// A parameter name is this prefix followed by the download's source URL, and the trailing space
// separates the two.
const QString INWorkbenchLayoutController::kDownloadedLayoutParameterPrefix = QStringLiteral("DownloadedLayout ");

void INWorkbenchLayoutController::setDepotSheetFactory(DepotSheetFactory factory)
{
    depotSheetFactory() = std::move(factory);
}

bool INWorkbenchLayoutController::canDownloadLayouts()
{
    return bool(depotSheetFactory());
}

INWorkbenchLayoutController::INWorkbenchLayoutController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchContentController(workbench, parent)
    , m_editViewController(new INLayoutEditViewController(workbench, this))
{
    setTitle(localizedAppString(QStringLiteral("Layouts")));
    setEmptySelectionTitle(localizedAppString(QStringLiteral("Layouts")));
    setDetailViewControllers({ m_editViewController });
    setAvailableFilterPredicates(filterGroups());
    // After any selection change, every layout in m_shownLayouts that is no longer selected is
    // saved, compared by record. The new selection is then remembered.
    connect(this, &INWorkbenchContentController::selectedObjectsChanged, this, [this] {
        // The layouts no longer shown keep their edits (a single selection was saved before its page
        // moved on; this covers selections of none or several).
        QVariantList left;
        for (const QVariant &object : std::as_const(m_shownLayouts)) {
            const bool stillSelected = std::any_of(selectedObjects().cbegin(), selectedObjects().cend(),
                                                   [&object](const QVariant &selected) { return layoutOf(selected) == layoutOf(object); });
            if (!stillSelected)
                left.append(object);
        }
        saveContentOfLayouts(left);
        m_shownLayouts = selectedObjects();
    });
}

INWorkbenchLayoutController::~INWorkbenchLayoutController()
{
    // The menu is made without a parent, so the controller deletes it itself.
    delete m_contextMenu;
}

void INWorkbenchLayoutController::registerController()
{
    INContentControllerRegistry::registerController<INWorkbenchLayoutController>(
        QString::fromLatin1(INWorkbench::kLayoutControllerKey));
}

QString INWorkbenchLayoutController::entityName() const
{
    return QString::fromLatin1(MOLayout::kEntityName);
}

QList<ArrangedColumn> INWorkbenchLayoutController::columns() const
{
    ArrangedColumn scope(QStringLiteral("scope"), QStringLiteral("scope"), QStringLiteral("Kind"));
    // The kind column shows the localized name of the layout's scope; a row that is not a layout
    // shows nothing.
    scope.value = [](const QVariant &object) -> QVariant {
        const MOLayout *layout = layoutOf(object);
        return layout ? LayoutScope::localizedLayoutScopeName(layout->scope()) : QVariant();
    };
    return { ArrangedColumn(QStringLiteral("name"), QStringLiteral("name"), QStringLiteral("Name")), scope };
}

void INWorkbenchLayoutController::viewDidLoad()
{
    INWorkbenchContentController::viewDidLoad();
    // The kind reads whole; the name takes the rest.
    if (QTableView *table = tableView()) {
        // The longest localized scope name, by character count, sets the kind column's width, so
        // every kind fits.
        QString widest;
        LayoutScope::enumerateLayoutScopes([&widest](const QString &scope) {
            const QString name = LayoutScope::localizedLayoutScopeName(scope);
            if (name.size() > widest.size())
                widest = name;
        });
        ListColumnWidths::fitColumns(*table, { { 1, widest } }, 0);
    }
}

QStringList INWorkbenchLayoutController::availableSortDescriptorKeyPaths() const
{
    return { QStringLiteral("name"), QStringLiteral("scope") };
}

INWorkbenchContentController::FilterGroups INWorkbenchLayoutController::filterGroups()
{
    QList<FilterPredicate> scopes;
    // Each known scope gets one filter that matches layouts whose scope is like that scope.
    LayoutScope::enumerateLayoutScopes([&scopes](const QString &scope) {
        scopes.append({ LayoutScope::localizedLayoutScopeName(scope),
                        Predicate::parse(QStringLiteral("scope like %@"), { scope }) });
    });
    return { scopes };
}

MOLayout *INWorkbenchLayoutController::commandLayout() const
{
    // Commands act on the last of the selected or clicked objects. With none, the result is null
    // and each command returns without acting.
    const QVariantList objects = selectedObjectsByRecognizingTableRowClick();
    return objects.isEmpty() ? nullptr : layoutOf(objects.last());
}

void INWorkbenchLayoutController::presentError(const Error &error)
{
    if (InterfaceServices *services = interfaceOf(workbench()))
        services->alerts->present(Alert::fromError(error), workbench()->window());
}

void INWorkbenchLayoutController::saveContentOfLayouts(const QVariantList &layouts)
{
    for (const QVariant &object : layouts) {
        MOLayout *layout = layoutOf(object);
        Error error;
        // Deleted layouts are skipped. Each failure is alerted on its own, and the remaining
        // layouts are still saved.
        if (layout && !layout->isDeleted() && !MOLayoutContent::saveContent(*layout, &error))
            presentError(error);
    }
}

void INWorkbenchLayoutController::updateDetailViewControllersWithRepresentedObject(const QVariant &object)
{
    // The layout shown so far is written before the next one is shown.
    QVariantList left;
    // Every shown layout other than the incoming one is saved before the page switches. Selecting
    // the layout already shown saves nothing here.
    for (const QVariant &shown : std::as_const(m_shownLayouts)) {
        if (layoutOf(shown) != layoutOf(object))
            left.append(shown);
    }
    saveContentOfLayouts(left);
    m_shownLayouts = { object };
    INWorkbenchContentController::updateDetailViewControllersWithRepresentedObject(object);
}

void INWorkbenchLayoutController::workbenchWillClose(const Notification &notification)
{
    // Closing is never stopped: a layout that cannot be written is logged and the next one goes on.
    for (const QVariant &object : arrayController()->arrangedObjects()) {
        MOLayout *layout = layoutOf(object);
        Error error;
        if (layout && !MOLayoutContent::saveContent(*layout, &error))
            WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.localizedDescription()));
    }
    // Cleared so that selection changes during closing do not save these layouts again.
    m_shownLayouts.clear();
    INWorkbenchContentController::workbenchWillClose(notification);
}

// --- Commands ---------------------------------------------------------------------------------------------

void INWorkbenchLayoutController::duplicateSelection()
{
    MOLayout *source = commandLayout();
    ManagedObjectContext *context = managedObjectContext();
    if (!source || !context)
        return;
    // The copy is made from the package, so it must hold the edits (a failure leaves the last saved state).
    Error saveError;
    // A failed save is only logged. The copy then takes the package as it was last written.
    if (!MOLayoutContent::saveContent(*source, &saveError))
        WorkbenchLog::warning(saveError.localizedDescription());
    Error error;
    // The copy is a new record in the same context, imported from the source layout's package
    // path.
    MOLayout *copy = MOLayoutContent::importFromURL(source->path(), *context, &error);
    if (!copy) {
        if (error.isNull())
            error = Error(Error::kAppDomain, Error::kAppCode,
                          localizedAppString(QStringLiteral("The layout “%1” could not be duplicated.")).arg(source->name()));
        presentError(error);
        return;
    }
    // The label colour is set on the new record, which is then selected so the page shows it.
    copy->setLabelColorIndex(source->labelColorIndex());
    selectObject(copy->toVariant());
}

void INWorkbenchLayoutController::exportSelection()
{
    MOLayout *layout = commandLayout();
    InterfaceServices *services = interfaceOf(workbench());
    if (!layout || !services)
        return;
    FilePanelOptions options;
    options.allowedTypes = { MOLayoutContent::kPackageExtension };
    options.packageTypes = { MOLayoutContent::kPackageExtension };
    options.prompt = localizedAppString(QStringLiteral("Export"));
    // A layout without a name leaves the name field empty instead of suggesting the bare
    // extension.
    options.nameFieldValue = layout->name().isEmpty() ? QString()
                                                      : layout->name() + QLatin1Char('.') + MOLayoutContent::kPackageExtension;
    // The hold keeps the layout reachable from the callback. The callback still returns if the
    // controller is gone, the panel was cancelled (any code other than 1), the held object is no
    // longer a layout, or the URL is not local.
    const ManagedObjectHold held(layout);
    QPointer<INWorkbenchLayoutController> self(this);
    services->fileDialogs->runSavePanel(workbench()->window(), options, [self, held](int returnCode, const QUrl &url) {
        auto *exported = dynamic_cast<MOLayout *>(held.get());
        if (!self || returnCode != 1 || !exported || !url.isLocalFile())
            return;
        Error error;
        if (!MOLayoutContent::exportToURL(*exported, url.toLocalFile(), &error))
            self->presentError(error);
    });
}

void INWorkbenchLayoutController::importLayout()
{
    InterfaceServices *services = interfaceOf(workbench());
    if (!services)
        return;
    FilePanelOptions options;
    // The panel accepts layout packages as well as single archived files of the previous version.
    options.allowedTypes = { MOLayoutContent::kPackageExtension, QStringLiteral("ambrellayout") };
    options.packageTypes = { MOLayoutContent::kPackageExtension };
    options.prompt = localizedAppString(QStringLiteral("Import"));
    QPointer<INWorkbenchLayoutController> self(this);
    services->fileDialogs->runOpenPanel(workbench()->window(), options, [self](int returnCode, const QList<QUrl> &urls) {
        // Only the first chosen URL is imported, and only when it is a local file.
        if (self && returnCode == 1 && !urls.isEmpty() && urls.first().isLocalFile())
            self->importLayoutFromPath(urls.first().toLocalFile());
    });
}

MOLayout *INWorkbenchLayoutController::importLayoutFromPath(const QString &path)
{
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return nullptr;
    Error error;
    // Any refusal or copy failure is alerted, and nothing is selected.
    MOLayout *layout = INLayoutFileImport::importLayoutFile(path, *context, &error);
    if (!layout) {
        presentError(error);
        return nullptr;
    }
    selectObject(layout->toVariant());
    return layout;
}

void INWorkbenchLayoutController::downloadLayouts()
{
    // If a download sheet is already open, it is brought to the front instead of a second one
    // being made.
    if (m_depotSheet) {
        m_depotSheet->raise();
        m_depotSheet->activateWindow();
        return;
    }
    if (!canDownloadLayouts() || !workbench())
        return;
    QPointer<INWorkbenchLayoutController> self(this);
    DepotHooks hooks;
    // The hooks capture a QPointer. A sheet that outlives the controller therefore gets an empty
    // set of sources and installs or reports nothing.
    hooks.existingLayoutSources = [self] { return self ? self->downloadedLayoutSources() : QSet<QString>(); };
    hooks.install = [self](const QString &folder, const QUrl &source) {
        if (self)
            self->installDownloadedLayouts(folder, source);
    };
    hooks.fail = [self](const Error &error) {
        if (self)
            self->presentError(error);
    };
    m_depotSheet = depotSheetFactory()(workbench()->window(), std::move(hooks));
}

QList<MOLayout *> INWorkbenchLayoutController::installDownloadedLayouts(const QString &folder, const QUrl &source)
{
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return {};
    // One layout package, or layout files of the previous version side by side.
    QStringList files;
    // A folder with the layout data file at its top is one package. Otherwise each archived file
    // directly inside it is imported, in name order.
    if (QFileInfo::exists(QDir(folder).filePath(ILLayout::kDataFileName))) {
        files = { folder };
    } else {
        const QFileInfoList archived = QDir(folder).entryInfoList({ QStringLiteral("*.ambrellayout") }, QDir::Files, QDir::Name);
        for (const QFileInfo &file : archived)
            files.append(file.filePath());
    }
    if (files.isEmpty()) {
        // A download with nothing to import gets a single alert naming the file of its source URL.
        presentError(Error(Error::kAppDomain, Error::kAppCode,
                           localizedAppString(QStringLiteral("The download “%1” holds no layout.")).arg(source.fileName())));
        return {};
    }
    QList<MOLayout *> installed;
    for (const QString &file : std::as_const(files)) {
        Error error;
        MOLayout *layout = INLayoutFileImport::importLayoutFile(file, *context, &error);
        if (!layout) {
            // A refused file is alerted, and the remaining files are still installed.
            presentError(error);
            continue;
        }
        installed.append(layout);
        // Each installed layout is recorded as the object value of a parameter named with the
        // prefix and the source URL, which downloadedLayoutSources reads back.
        ContextParameters::setParameterObjectValue(*context, layout->toVariant(),
                                                   kDownloadedLayoutParameterPrefix + source.toString());
    }
    if (!installed.isEmpty())
        selectObject(installed.last()->toVariant());
    return installed;
}

QSet<QString> INWorkbenchLayoutController::downloadedLayoutSources() const
{
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return {};
    const FetchRequest request(QString::fromLatin1(MOParameter::kEntityName),
                               Predicate::parse(QStringLiteral("name BEGINSWITH %@"), { kDownloadedLayoutParameterPrefix }));
    QSet<QString> sources;
    for (ManagedObject *object : context->executeFetchRequest(request)) {
        auto *parameter = dynamic_cast<MOParameter *>(object);
        // A layout deleted since is no longer the user's.
        auto *layout = parameter ? layoutOf(MOParameter::objectValueForParameter(parameter)) : nullptr;
        if (layout && !layout->isDeleted())
            sources.insert(parameter->name().mid(kDownloadedLayoutParameterPrefix.size()));
    }
    return sources;
}

void INWorkbenchLayoutController::deleteSelection()
{
    InterfaceServices *services = interfaceOf(workbench());
    if (!services)
        return;
    Alert alert;
    alert.style = Alert::Style::Warning;
    alert.messageText = localizedAppString(QStringLiteral("Delete the layout?"));
    alert.informativeText = localizedAppString(QStringLiteral("Deleted layouts cannot be restored."));
    // The first button, OK, is button 0, and only that button deletes.
    alert.buttons = { localizedAppString(QStringLiteral("OK")), localizedAppString(QStringLiteral("Cancel")) };
    MOLayout *layout = commandLayout();
    // The hold is taken when the alert is shown, so the layout deleted is the one chosen then,
    // even if the selection changes while the alert is open.
    const ManagedObjectHold held(layout);
    QPointer<INWorkbenchLayoutController> self(this);
    services->alerts->present(alert, workbench()->window(), [self, held](int button) {
        if (!self || button != 0)
            return;
        // On the next pass, once the alert has gone.
        QTimer::singleShot(0, self, [self, held] {
            ManagedObjectContext *context = self ? self->managedObjectContext() : nullptr;
            auto *doomed = dynamic_cast<MOLayout *>(held.get());
            // Checked again on the later pass: the controller and its context must still exist,
            // and the layout must still be live and not yet deleted.
            if (!context || !doomed || doomed->isDeleted())
                return;
            Error error;
            if (!ContextAdditions::deleteEntity(*context, doomed, &error))
                self->presentError(error);
        });
    });
}

INWorkbenchActionGroups INWorkbenchLayoutController::emptySelectionActions() const
{
    // The const_cast only builds the QPointer. The actions call the commands through it and do
    // nothing once the controller is gone.
    QPointer<INWorkbenchLayoutController> self(const_cast<INWorkbenchLayoutController *>(this));
    INWorkbenchActionPtr import = INWorkbenchAction::actionWithBlock([self](INWorkbench &) {
        if (self)
            self->importLayout();
    });
    import->setTitle(localizedAppString(QStringLiteral("Import Layout…")));
    import->setImageNamed(QStringLiteral("document-import"));
    // Without a download factory, only the import action is offered.
    if (!canDownloadLayouts())
        return { { import } };
    INWorkbenchActionPtr download = INWorkbenchAction::actionWithBlock([self](INWorkbench &) {
        if (self)
            self->downloadLayouts();
    });
    download->setTitle(localizedAppString(QStringLiteral("Download Layouts…")));
    download->setImageNamed(QStringLiteral("download"));
    return { { import, download } };
}

QMenu *INWorkbenchLayoutController::contextMenuForRow(int row)
{
    if (!m_contextMenu) {
        // The menu is built once, on first use. Whether it has the download entry depends on the
        // factory being set at that moment.
        m_contextMenu = new QMenu;
        m_contextMenu->addAction(localizedAppString(QStringLiteral("Duplicate")), this,
                                 &INWorkbenchLayoutController::duplicateSelection);
        m_contextMenu->addAction(localizedAppString(QStringLiteral("Export…")), this,
                                 &INWorkbenchLayoutController::exportSelection);
        m_contextMenu->addSeparator();
        // setData(true) marks the entries that need no layout, so the loop below leaves them
        // enabled.
        m_contextMenu->addAction(localizedAppString(QStringLiteral("Import Layout…")), this,
                                 &INWorkbenchLayoutController::importLayout)
            ->setData(true);
        if (canDownloadLayouts())
            m_contextMenu->addAction(localizedAppString(QStringLiteral("Download Layouts…")), this,
                                     &INWorkbenchLayoutController::downloadLayouts)
                ->setData(true);
        m_contextMenu->addSeparator();
        m_contextMenu->addAction(localizedAppString(QStringLiteral("Delete…")), this,
                                 &INWorkbenchLayoutController::deleteSelection);
    }
    // Layout entries are enabled when a row was clicked or something is selected. A row of -1 with
    // an empty selection disables them.
    const bool onLayout = row >= 0 || !selectedObjects().isEmpty();
    const QList<QAction *> actions = m_contextMenu->actions();
    // Import and download need no layout.
    for (QAction *action : actions) {
        if (!action->isSeparator() && !action->data().toBool())
            action->setEnabled(onLayout);
    }
    return m_contextMenu;
}
