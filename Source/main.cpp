#include "LayoutDesigner/Depot/INLayoutDepotController.h"
#include "LayoutDesigner/Designer/ILLayoutDesigner.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Sqlite/SqliteLibrary.h"
#include "ViewsAndControls/Bindings/WidgetContextInterface.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplication.h"
#include "Workbench/Application/INApplicationDelegate.h"
#include "Workbench/Application/INApplicationDocuments.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Application/INApplicationSetup.h"
#include "Workbench/Desktop/INDesktopRegistration.h"
#include "Workbench/Desktop/INSingleInstance.h"
#include "Workbench/Import/INDBV2ToV3ImporterWindowController.h"
#include "Workbench/Layouts/INLayoutEditViewController.h"
#include "Workbench/Layouts/INWorkbenchLayoutController.h"
#include "Workbench/Scripting/INScriptingService.h"
#include "Workbench/Sending/INPreviewViewController.h"
#include "Workbench/Upcoming/INBadgeController.h"
#include "Workbench/Upcoming/INBadgePresenter.h"
#include "Workbench/Windows/INHelpWindowController.h"
#include "Workbench/Workbench/INWorkbench.h"
#include "Workbench/WorkbenchLog.h"

#include <QIcon>
#include <QMainWindow>
#include <QTimer>

#include <memory>

namespace {

// The layout designer as the preview and the layouts pane use it (the workbench does not include the
// designer's library).
class LayoutDesignerAdapter : public INPreviewViewController::LayoutDesigner, public INLayoutEditViewController::Designer
{
public:
    QWidget *view() override { return m_designer.view(); }
    bool hasPlaceholderCatalog() const override { return m_designer.placeholderCatalog() != nullptr; }
    void setPlaceholderCatalog(std::shared_ptr<ILPlaceholderCatalog> catalog) override
    {
        m_designer.setPlaceholderCatalog(std::move(catalog));
    }
    void setLayout(std::shared_ptr<ILLayout> layout) override { m_designer.setLayout(std::move(layout)); }
    UndoManager *undoManager() const override { return m_designer.undoManager(); }

private:
    ILLayoutDesigner m_designer;
};

} // namespace

int main(int argc, char *argv[])
{
    SqliteLibrary::setUp();
    INApplication app(argc, argv);
    // The names come first: the user defaults are kept under them.
    QApplication::setApplicationName(QStringLiteral("Ambrel"));
    QApplication::setOrganizationName(QStringLiteral("morvanta"));
    QApplication::setApplicationVersion(QStringLiteral(AMBREL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.morvanta.Ambrel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Images/ambrel.svg")));
    // Files and links to open; Qt has taken its own options out already.
    const QStringList arguments = QApplication::arguments().mid(1);

    // A second launch hands its files to the running application and ends.
    INSingleInstance instance;
    const INSingleInstance::Role role = instance.start(arguments);
    if (role == INSingleInstance::Role::HandedOver)
        return 0;

    INApplicationSetup::initialize(UserDefaults::standard());
    INApplicationSetup::installConsoleLogger();
    Icons::setUpTheme();
    INPreviewViewController::setLayoutDesignerFactory([] { return std::make_unique<LayoutDesignerAdapter>(); });
    INLayoutEditViewController::setDesignerFactory([](INWorkbench &) { return std::make_unique<LayoutDesignerAdapter>(); });
    INWorkbenchLayoutController::setDepotSheetFactory([](QWidget *parent, INWorkbenchLayoutController::DepotHooks hooks) {
        return INLayoutDepotController::runInstallingSheet(
            parent, { std::move(hooks.existingLayoutSources), std::move(hooks.install), std::move(hooks.fail) });
    });
    if (!INDesktopRegistration::isInstalled()) {
        Error error;
        if (!INDesktopRegistration::registerForUser(QCoreApplication::applicationFilePath(), {}, nullptr, &error))
            WorkbenchLog::warning(QStringLiteral("The desktop does not know the application: %1").arg(error.toString()));
    }

    INApplicationDelegate delegate(INApplicationServices::standard());
    // The number of overdue sent invoices of the open databases, on the launcher or in the window titles.
    INLauncherBadgePresenter badgePresenter(QApplication::desktopFileName());
    const INApplicationServices services = INApplicationServices::standard();
    INBadgeController badge(*services.documentController, *services.center, NotificationCenter::defaultCenter(),
                            badgePresenter);
    // Other programs of the session script the open databases through the application's bus name.
    std::unique_ptr<INScriptingService> scripting;
    if (role == INSingleInstance::Role::Primary) {
        scripting = std::make_unique<INScriptingService>(*services.documentController);
        scripting->start();
    }
    // A package of the previous version, opened or chosen in the start window, goes to the import window.
    std::unique_ptr<INDBV2ToV3ImporterWindowController> importWindow;
    delegate.setPreviousVersionImporter([&delegate, &importWindow](const QString &oldPackagePath) {
        if (!importWindow) {
            INDBV2ToV3ImporterWindowController::Actions actions;
            actions.openFile = [&delegate](const QString &path) { delegate.openFile(path); };
            actions.showUpgradeNotes = [] {
                INHelpWindowController &help = INHelpWindowController::sharedUIHelpWindow();
                help.showWindow();
                help.jumpToAnchor(INDBV2ToV3ImporterWindowController::kUpgradeNotesAnchor);
            };
            importWindow = std::make_unique<INDBV2ToV3ImporterWindowController>(INApplicationServices::standard(),
                                                                                std::move(actions));
        }
        importWindow->setV2URL(oldPackagePath);
        importWindow->showWindow();
    });
    // Saving commits the edit in progress, and refused deletions show on the database's window.
    WidgetContextInterface contextInterface(*InterfaceServices::standard().alerts, [&delegate](ManagedObjectContext &context) {
        INWorkbench *workbench = delegate.documents().workbenchForContext(&context);
        return workbench ? static_cast<QWidget *>(workbench->window()) : nullptr;
    });
    ContextUserInterface::setCurrent(&contextInterface);
    // The application stays while the start window or a database window is open; the delegate decides.
    QApplication::setQuitOnLastWindowClosed(false);
    instance.setHandler([&delegate](const QStringList &handedOver) { delegate.handleSecondLaunch(handedOver); });
    // Logging out ends the session: everything is saved and backed up as when quitting.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, [&delegate](QSessionManager &) {
        delegate.applicationShouldTerminate();
    });
    QTimer::singleShot(0, &delegate, [&delegate, arguments] { delegate.applicationDidFinishLaunching(arguments); });
    const int status = QApplication::exec();
    ContextUserInterface::setCurrent(nullptr);
    return status;
}
