#include "Workbench/Application/INApplicationSetup.h"

#include "Additions/DateFunctions.h"
#include "Additions/INSortDescriptorTransformer.h"
#include "Layout/Graphics/ILGraphic.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Logging/LGLog.h"
#include "Logging/LGTTYLogger.h"
#include "Mail/INMailServices.h"
#include "Migration/Layout/INLayoutMigration_Version5.h"
#include "Migration/Store/INStoreMigration.h"
#include "Platform/Archive/ArchiveClassRegistry.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Launch/INApplicationMigrations.h"
#include "Storage/NewDatabase/INDBDefaultContent.h"
#include "Sync/Manager/SPSyncEngine.h"
#include "Tokens/VQToken.h"
#include "Tokens/VQTokenFieldTransformer.h"
#include "Tokens/VQTokenGroup.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Documents/INMakeDocumentAction.h"
#include "Workbench/Catalog/INWorkbenchCatalogController.h"
#include "Workbench/Contacts/INWorkbenchClientController.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Layouts/INWorkbenchLayoutController.h"
#include "Workbench/Projects/INWorkbenchProjectController.h"
#include "Workbench/Reports/INWorkbenchReportController.h"
#include "Workbench/SmartCollections/INMakeSmartCollectionAction.h"
#include "Workbench/Upcoming/INWorkbenchUpcomingController.h"
#include "Workbench/Sending/INMailSheetUserInterface.h"
#include "Workbench/Settings/INWorkbenchSettingsController.h"
#include "Workbench/WorkbenchLog.h"

namespace INApplicationSetup {

void initialize(UserDefaults &defaults)
{
    INSortDescriptorTransformer::registerValueTransformer();
    ValueTransformer::setValueTransformer(std::make_shared<VQTokenFieldTransformer>(), VQTokenFieldTransformer::kName);
    Error error;
    if (!VQTokenGroup::loadTokenGroupsFromResource(&error))
        WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    if (!defaults.registerDefaultsFromFile(QString::fromLatin1(UserDefaults::kDefaultSettingsResource), &error))
        WorkbenchLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    INApplicationMigrations::fix(defaults);
    DateAdditions::registerPredicateFunctions();
    VQToken::registerArchiveClasses(ArchiveClassRegistry::shared());
    // Old layouts name some graphic classes by their earlier names.
    ILGraphic::registerArchiveClasses(ArchiveClassRegistry::shared());
    // New databases start with the layouts shipped with the application.
    INDBDefaultContent::setSharedLayoutImporter(&MOLayoutContent::insertNewLayoutFromBundle);
    // Every database opened from now on keeps its copies on other devices in step.
    AmbrelDocumentServices::setSharedSyncManagerFactory(&SPSyncEngine::makeSyncManager);
    // Databases send e-mail through the built-in client or the mail application, as each chooses; the
    // compose sheet and the senders' alerts show on the window the user is sending from.
    static INMailSheetUserInterface mailInterface(*InterfaceServices::standard().alerts);
    INMailServices mail;
    mail.userInterface = &mailInterface;
    AmbrelDocumentServices::setSharedDocumentSenderFactory(mail.senderFactory());
    // Databases and layouts written by earlier versions open migrated to the current model and layout version.
    INStoreMigration::install();
    INLayoutMigration_Version5::registerMigration();
    // The panes a database window shows, made by name when the sidebar first asks for them.
    INWorkbenchSettingsController::registerController();
    INWorkbenchEntryController::registerController();
    INMakeDocumentAction::registerAction();
    INWorkbenchClientController::registerController();
    INWorkbenchCatalogController::registerController();
    INWorkbenchProjectController::registerController();
    INWorkbenchUpcomingController::registerController();
    INMakeSmartCollectionAction::registerAction();
    INWorkbenchReportController::registerController();
    INWorkbenchLayoutController::registerController();
}

void installConsoleLogger()
{
    LGLog::addLogger(LGTTYLogger::sharedInstance());
}

} // namespace INApplicationSetup
