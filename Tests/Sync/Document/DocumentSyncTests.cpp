/*
 * Runs the application's document open, save and close on two devices sharing one package, with
 * the sync engine registered. Each DeviceServices keeps its own ini-backed user defaults, holding
 * the device and machine ids, and collects the errors the document presents. Device A creates a
 * client and closes. B opens, finds that client, edits it and closes. A then opens again, syncs,
 * and must see B's value.
 */
#include "Sync/SyncTestSupport.h"

#include "Model/AmbrelModel.h"
#include "Model/Base/SPManagedObject.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Document/INPersistentDocument.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The services the application gives a document, on a device of its own (its user defaults name it).
struct DeviceServices
{
    explicit DeviceServices(const QString &settingsPath, const QString &deviceID)
        : defaults(std::make_unique<QSettings>(settingsPath, QSettings::IniFormat))
    {
        // This UserDefaults takes the value first and the key second.
        defaults.setValue(deviceID, QString::fromLatin1(SPUniqueIDGenerator::kDeviceIDKey));
        defaults.setValue(QString::fromLatin1(QSysInfo::machineUniqueId()),
                          QString::fromLatin1(SPUniqueIDGenerator::kDeviceMachineKey));
    }

    INDocumentServices services()
    {
        // The shared factory is set only around the call to standard() and cleared after, so it
        // does not outlast it.
        AmbrelDocumentServices::setSharedSyncManagerFactory(&SPSyncEngine::makeSyncManager);
        INDocumentServices made = AmbrelDocumentServices::standard();
        AmbrelDocumentServices::setSharedSyncManagerFactory({});
        made.defaults = &defaults;
        // The lambda keeps `this`, so every document using these services must end before the
        // DeviceServices does, as the scopes below ensure.
        made.presentError = [this](const Error &error) { presented.append(error); };
        return made;
    }

    UserDefaults defaults;
    QList<Error> presented;
};

} // namespace

// The application's documents with the registered engine: the first device's close pushes, a second
// device's first open starts from a copy of that store, and its close reaches the first again.
TEST(DocumentSync, DocumentsOfTwoDevices_SyncThroughOpenSaveAndClose)
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Shop.ambreldb3");
    DeviceServices deviceA(dir.filePath("a.ini"), "DEVICE-A");
    DeviceServices deviceB(dir.filePath("b.ini"), "DEVICE-B");

    QString clientID;
    {
        INPersistentDocument document(deviceA.services());
        ASSERT_TRUE(document.open(package));
        ManagedObject *client = document.managedObjectContext()->insertNewObject("Client");
        client->setValueForKey(QStringLiteral("Acme"), "company");
        clientID = SPManagedObject::uniqueIDOfObject(client);
        // Closing is what pushes A's insert.
        ASSERT_TRUE(document.close());
    }
    {
        INPersistentDocument document(deviceB.services());
        ASSERT_TRUE(document.open(package));
        // No sync is called before this look-up; the client is there because B's first open copies
        // A's store.
        ManagedObject *client = ContextSync::objectForUniqueID(*document.managedObjectContext(), clientID);
        ASSERT_NE(client, nullptr) << "B starts from A's store";
        client->setValueForKey(QStringLiteral("Acme Ltd"), "company");
        ASSERT_TRUE(document.close());
    }
    INPersistentDocument document(deviceA.services());
    ASSERT_TRUE(document.open(package));
    // The explicit sync takes in what B pushed on its close.
    document.syncManager()->sync();
    // Any failure the document reported would have landed in presented.
    EXPECT_TRUE(deviceA.presented.isEmpty());
    ManagedObject *client = ContextSync::objectForUniqueID(*document.managedObjectContext(), clientID);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->valueForKey("company").toString(), "Acme Ltd");
    ASSERT_TRUE(document.close());
}
