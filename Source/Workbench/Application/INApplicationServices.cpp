/*
 * Fills the application's service set from the process-wide shared instances, so each pointer is
 * borrowed from a singleton that lives for the whole run.
 */
#include "Workbench/Application/INApplicationServices.h"

#include "HTTP/API/INHTTPServerPool.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Package/StorageFileSystem.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Support/INDesktopServices.h"

INApplicationServices INApplicationServices::standard()
{
    INApplicationServices services;
    services.defaults = &UserDefaults::standard();
    services.center = &NotificationCenter::defaultCenter();
    services.documentController = &INDocumentController::sharedDocumentController();
    services.backupManager = &INDBBackupManager::sharedManager();
    services.fileSystem = &StorageFileSystem::standard();
    services.interface = &InterfaceServices::standard();
    services.desktop = &INDesktopServices::standard();
    // Called once per opened or created document, so each one gets a fresh INDocumentServices from
    // AmbrelDocumentServices::standard() whose HTTP service is the one shared server pool.
    services.documentServices = [] {
        INDocumentServices document = AmbrelDocumentServices::standard();
        document.httpService = &INHTTPServerPool::shared();
        return document;
    };
    return services;
}
