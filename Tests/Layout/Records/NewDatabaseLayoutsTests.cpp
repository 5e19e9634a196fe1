/*
 * Builds a new store inside a temporary package folder and lets INDBDefaultContent populate it,
 * using MOLayoutContent::insertNewLayoutFromBundle as the layout importer. It then saves the store
 * and checks the result in three steps. First, there is one Layout object per shipped layout, and
 * each names an existing folder. Second, the five report parameters point to layouts of the
 * expected scope. Third, the Reminder and Invoice entry types are bound to their layout files.
 */
#include "Layout/Records/MOLayoutContent.h"
#include "Model/AmbrelModel.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/NewDatabase/INDBDefaultContent.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The default content of a new database with the layouts the application ships, imported into the
// package's Layouts folder as the application does it.
TEST(INDBDefaultContent, ShippedLayouts_AreImportedIntoTheNewDatabase)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Shop.ambreldb3"));
    // The Database/device folder is created first, so the store file path given below has an
    // existing parent directory.
    ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/Database/device")));
    Error error;
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    ASSERT_TRUE(coordinator->addPersistentStore(package + QStringLiteral("/Database/device/Ambrel.db"), &error))
        << error.toString().toStdString();
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);

    INDBDefaultContent content(&MOLayoutContent::insertNewLayoutFromBundle);
    // The context parameters carry only a locale list; population must succeed with that alone.
    ASSERT_TRUE(content.populateContext(context, { { "locales", QVariantList { "de_DE" } } }, &error))
        << error.toString().toStdString();
    // The save is asserted, so a failure to write the imported content stops the test before any
    // fetch.
    ASSERT_TRUE(context.save(&error)) << error.toString().toStdString();

    const QList<ManagedObject *> layouts = context.executeFetchRequest(FetchRequest(QStringLiteral("Layout")));
    // Comparing against the shipped list catches an extra or a missing import, whichever layout it
    // is.
    ASSERT_EQ(layouts.size(), INDBDefaultContent::shippedLayouts().size());
    for (ManagedObject *object : layouts) {
        auto *layout = dynamic_cast<MOLayout *>(object);
        // The file name is streamed on failure, so the message names the layout whose path is not
        // a directory.
        EXPECT_TRUE(QFileInfo(layout->path()).isDir()) << layout->fileName().toStdString();
    }
    const QList<std::pair<const char *, const char *>> reports {
        { "INLayoutPaymentList", "StatementReport" },  { "INLayoutClientReport", "ClientReport" },
        { "INLayoutEntryReport", "EntriesReport" },    { "INLayoutCatalogReport", "CatalogReport" },
        { "INLayoutPaymentReport", "PaymentsReport" },
    };
    // Each parameter is resolved through ContextParameters. dynamic_cast yields null when the
    // value is not an MOLayout, and the next assertion catches that.
    for (const auto &[parameter, scope] : reports) {
        auto *layout = dynamic_cast<MOLayout *>(
            ManagedObject::fromVariant(ContextParameters::parameterObjectValueForName(context, parameter)));
        ASSERT_TRUE(layout) << parameter;
        EXPECT_EQ(layout->scope().toStdString(), scope);
    }
    MOEntryType *reminder = MOEntryType::entryTypeForTypeName(QStringLiteral("Reminder"), context);
    MOEntryType *invoice = MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), context);
    // All four pointers are asserted together, so the dereferences below never hit null.
    ASSERT_TRUE(reminder && invoice && reminder->layout() && invoice->layout());
    EXPECT_EQ(reminder->layout()->fileName(), QStringLiteral("Reminder.alayout"));
    EXPECT_EQ(reminder->layout()->scope(), QStringLiteral("Attachment"));
    EXPECT_EQ(invoice->layout()->fileName(), QStringLiteral("Default.alayout"));
    EXPECT_EQ(invoice->layout()->scope(), QStringLiteral("Entry"));
}
