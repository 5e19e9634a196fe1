// Everything the application shell works with that tests must be able to replace: the user defaults,
// the notification center, the document controller, the backup manager, the file system of the
// packages, the interface services (sheets, alerts, panels), the desktop, and the services each opened
// database gets. The application fills them with standard(); tests with their own. Plain value; the
// pointers are borrowed and outlive the shell.
#pragma once

#include "Storage/Document/INDocumentServices.h"

#include <functional>

class INDBBackupManager;
class INDesktopServices;
class INDocumentController;
class NotificationCenter;
class StorageFileSystem;
class UserDefaults;
struct InterfaceServices;

struct INApplicationServices
{
    UserDefaults *defaults = nullptr;
    NotificationCenter *center = nullptr;
    INDocumentController *documentController = nullptr;
    INDBBackupManager *backupManager = nullptr;
    StorageFileSystem *fileSystem = nullptr;
    InterfaceServices *interface = nullptr;
    INDesktopServices *desktop = nullptr;
    // The services of one database document, made for each document opened or created.
    std::function<INDocumentServices()> documentServices;

    // The application's own: standard user defaults, the default center, the shared controller and
    // backup manager, the real file system, panels and desktop, and AmbrelDocumentServices with the
    // sync engine, the HTTP servers and these defaults, backup manager and file system.
    static INApplicationServices standard();
};
