#include "Additions/DateFunctions.h"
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
#include "Storage/NewDatabase/INDBDefaultContent.h"
#include "Sync/Manager/SPSyncEngine.h"
#include "Tokens/VQToken.h"
#include "Tokens/VQTokenGroup.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The names come first: the user defaults are kept under them.
    QApplication::setApplicationName(QStringLiteral("Ambrel"));
    QApplication::setOrganizationName(QStringLiteral("morvanta"));
    UserDefaults::standard().registerDefaultsFromFile();
    DateAdditions::registerPredicateFunctions();
    VQTokenGroup::loadTokenGroupsFromResource();
    VQToken::registerArchiveClasses(ArchiveClassRegistry::shared());
    // Old layouts name some graphic classes by their earlier names.
    ILGraphic::registerArchiveClasses(ArchiveClassRegistry::shared());
    // New databases start with the layouts shipped with the application.
    INDBDefaultContent::setSharedLayoutImporter(&MOLayoutContent::insertNewLayoutFromBundle);
    // Every database opened from now on keeps its copies on other devices in step.
    AmbrelDocumentServices::setSharedSyncManagerFactory(&SPSyncEngine::makeSyncManager);
    // Databases send e-mail through the built-in client or the mail application, as each chooses. No
    // window shows the compose sheet or the senders' alerts yet (INMailServices::userInterface is
    // unset): the built-in sender only logs, the hand-over works.
    AmbrelDocumentServices::setSharedDocumentSenderFactory(INMailServices().senderFactory());
    // Databases and layouts written by earlier versions open migrated to the current model and layout version.
    INStoreMigration::install();
    INLayoutMigration_Version5::registerMigration();
    // The console is the one log destination of the application.
    LGLog::addLogger(LGTTYLogger::sharedInstance());

    // The workbench takes this window's place once the application shell exists.
    QMainWindow window;
    window.setWindowTitle(QApplication::applicationName());
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
