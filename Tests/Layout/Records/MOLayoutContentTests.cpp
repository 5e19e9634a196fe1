/*
 * Tests MOLayout records and the MOLayoutContent functions around them: which file names are
 * accepted, paths kept inside the Layouts folder, imports with numbered copies and metadata, the
 * shipped layout, loading and exporting, when deletion is refused, when a deleted record's package
 * is removed, and the asset folder of a record. LayoutRecordTest builds a database package on disk
 * with a store and a context, and records find their Layouts folder and asset folders from the
 * store's location. writePackage makes source layout packages outside the database package to
 * import from.
 */
#include "Layout/Records/INAssetsManager.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Model/AmbrelModel.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A database package laid out as on disk ("<package>/Database/<device>/Ambrel.db") with a context on
// its store, so that records find their Layouts folder.
class LayoutRecordTest : public ::testing::Test
{
protected:
    // The store's folders must exist before the store is added, and the model must load before the
    // coordinator is built from it. The expected Layouts folder sits beside "Database" at the root
    // of the package.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        package = m_dir.filePath(QStringLiteral("Shop.ambreldb3"));
        ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/Database/device")));
        Error error;
        ASSERT_TRUE(AmbrelModel::currentModel(&error)) << error.toString().toStdString();
        coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
        ASSERT_TRUE(coordinator->addPersistentStore(package + QStringLiteral("/Database/device/Ambrel.db"), &error))
            << error.toString().toStdString();
        context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
        layouts = package + QStringLiteral("/Layouts");
    }

    // A fatal assertion here ends only this helper, not the calling test.
    void save()
    {
        Error error;
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    }

    // A package of the sample layout at `path`, with or without metadata.
    QString writePackage(const QString &name, const QVariantMap &info = {})
    {
        // Writes the sample entry layout with scope "Entry". Info.plist is written only when
        // `info` has values, so with an empty map the import has no metadata and must fall back.
        const QString path = m_dir.filePath(name);
        auto layout = ILLayout::entryLayout();
        layout->setScope(QStringLiteral("Entry"));
        EXPECT_TRUE(layout->writeToURL(path));
        if (!info.isEmpty()) {
            EXPECT_TRUE(PropertyList::writeFile(info, path + QStringLiteral("/Info.plist"), PropertyList::Format::Xml));
        }
        return path;
    }

    int layoutCount()
    {
        // Counts every MOLayout record visible to the context, saved or not.
        return int(context->executeFetchRequest(FetchRequest(QString::fromLatin1(MOLayout::kEntityName))).size());
    }

    QString package;
    QString layouts;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;

private:
    // Holds the database package and every written source package. They are removed with the
    // fixture.
    QTemporaryDir m_dir;
};

} // namespace

TEST(MOLayout, FileName_IsOnePlainPathComponent)
{
    // A leading dot, spaces and parentheses are allowed. Empty names, "." and "..", and any name
    // with a slash (inside, leading or trailing) are refused.
    for (const char *valid : { "Invoice.alayout", "Invoice(1).alayout", ".hidden.alayout", "a b.alayout" })
        EXPECT_TRUE(MOLayout::isValidFileName(QString::fromUtf8(valid))) << valid;
    for (const char *invalid : { "", ".", "..", "a/b.alayout", "../Invoice.alayout", "/etc", "Layouts/" })
        EXPECT_FALSE(MOLayout::isValidFileName(QString::fromUtf8(invalid))) << invalid;
}

TEST_F(LayoutRecordTest, Path_IsInsideTheLayoutsFolderOrNothing)
{
    auto *layout = context->insertNewObject<MOLayout>(QStringLiteral("Layout"));
    layout->setFileName(QStringLiteral("Invoice.alayout"));
    // The path is the Layouts folder plus the file name, and the metadata is Info.plist inside
    // that package.
    EXPECT_EQ(layout->path(), layouts + QStringLiteral("/Invoice.alayout"));
    EXPECT_EQ(MOLayoutContent::metadataURL(*layout), layouts + QStringLiteral("/Invoice.alayout/Info.plist"));
    // A name that would point at the Layouts folder itself or leave it gives an empty path
    // instead.
    for (const char *name : { "..", ".", "", "../../Database" }) {
        layout->setFileName(QString::fromUtf8(name));
        EXPECT_TRUE(layout->path().isEmpty()) << name;
    }
}

TEST_F(LayoutRecordTest, ImportingTheSameNameTwice_NumbersTheCopies)
{
    const QString source = writePackage(QStringLiteral("Invoice.alayout"),
                                        { { QStringLiteral("Name"), QStringLiteral("Smart invoice") },
                                          { QStringLiteral("Scope"), QStringLiteral("Entry") } });
    QStringList fileNames;
    // Each import of the same source takes the next free name: "Invoice.alayout", then "(1)" and
    // "(2)" placed before the extension. Every copy keeps the name and scope from Info.plist and
    // has its own Data.plist.
    for (int i = 0; i < 3; ++i) {
        Error error;
        MOLayout *layout = MOLayoutContent::importFromURL(source, *context, &error);
        ASSERT_TRUE(layout) << error.toString().toStdString();
        fileNames.append(layout->fileName());
        EXPECT_EQ(layout->name(), QStringLiteral("Smart invoice"));
        EXPECT_EQ(layout->scope(), QStringLiteral("Entry"));
        EXPECT_TRUE(QFileInfo(layout->path() + QStringLiteral("/Data.plist")).isFile());
    }
    EXPECT_EQ(fileNames, QStringList({ "Invoice.alayout", "Invoice(1).alayout", "Invoice(2).alayout" }));
}

TEST_F(LayoutRecordTest, ImportWithoutMetadataOrSource_NamesAfterTheFileOrInsertsNothing)
{
    // Without Info.plist, the name is the file name without ".alayout".
    MOLayout *layout = MOLayoutContent::importFromURL(writePackage(QStringLiteral("Plain.alayout")), *context);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->name(), QStringLiteral("Plain"));

    const int before = layoutCount();
    Error error;
    // A source that doesn't exist returns null without setting an error and adds no record, as the
    // count before and after shows.
    EXPECT_FALSE(MOLayoutContent::importFromURL(package + QStringLiteral("/Nothing.alayout"), *context, &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(layoutCount(), before);
}

TEST_F(LayoutRecordTest, ShippedLayout_IsImportedWithItsNameAndLoads)
{
    Error error;
    // Copies the shipped layout "Default" into the database under "Default.alayout", taking its
    // name and scope.
    MOLayout *layout = MOLayoutContent::insertNewLayoutFromBundle(QStringLiteral("Default"), *context, &error);
    ASSERT_TRUE(layout) << error.toString().toStdString();
    EXPECT_EQ(layout->name(), QStringLiteral("Default"));
    EXPECT_EQ(layout->scope(), QStringLiteral("Entry"));
    EXPECT_EQ(layout->fileName(), QStringLiteral("Default.alayout"));
    const auto content = MOLayoutContent::content(*layout, &error);
    ASSERT_TRUE(content) << error.toString().toStdString();
    // A second call returns the same content pointer, without loading again.
    EXPECT_EQ(MOLayoutContent::content(*layout), content) << "loaded once, then cached";
    EXPECT_FALSE(content->pages().empty());
    EXPECT_FALSE(MOLayoutContent::thumbnail(*layout).isNull());

    // The copy belongs to the database: it can be edited and saved.
    content->updateChangeCount(1);
    EXPECT_TRUE(MOLayoutContent::saveContent(*layout, &error)) << error.toString().toStdString();
    EXPECT_EQ(content->changeCount(), 0);
    EXPECT_TRUE(QFileInfo(layout->path() + QStringLiteral("/Info.plist")).isFile());

    // Unlike a missing import source, an unknown shipped name fails with an error set.
    EXPECT_FALSE(MOLayoutContent::insertNewLayoutFromBundle(QStringLiteral("Nonexistent"), *context, &error));
    EXPECT_FALSE(error.isNull());
}

TEST_F(LayoutRecordTest, LoadedPackage_DecidesTheScopeAndExportCarriesTheMetadata)
{
    MOLayout *layout = MOLayoutContent::importFromURL(writePackage(QStringLiteral("Report.alayout")), *context);
    ASSERT_TRUE(layout);
    // The scope is set by hand to something else. loadLayout then replaces it with the scope
    // stored in the package ("Entry", from writePackage).
    layout->setScope(QStringLiteral("CatalogReport"));
    ASSERT_TRUE(MOLayoutContent::loadLayout(*layout));
    EXPECT_EQ(layout->scope(), QStringLiteral("Entry"));

    layout->setName(QStringLiteral("Exported"));
    // The target lies outside the database package. The export writes the record's current name
    // and scope into Info.plist, and the result must read back as a layout.
    const QString target = package + QStringLiteral("/../Exported.alayout");
    Error error;
    ASSERT_TRUE(MOLayoutContent::exportToURL(*layout, target, &error)) << error.toString().toStdString();
    const QVariantMap info = PropertyList::readFile(target + QStringLiteral("/Info.plist")).toMap();
    EXPECT_EQ(info.value(QStringLiteral("Name")).toString(), QStringLiteral("Exported"));
    EXPECT_EQ(info.value(QStringLiteral("Scope")).toString(), QStringLiteral("Entry"));
    EXPECT_TRUE(ILLayout::readFromURL(target));
}

TEST_F(LayoutRecordTest, Deletion_IsRefusedWhileTheLayoutIsInUse)
{
    auto *layout = context->insertNewObject<MOLayout>(QStringLiteral("Layout"));
    layout->setFileName(QStringLiteral("A.alayout"));
    Error error;
    // A layout that nothing uses can be deleted.
    EXPECT_TRUE(layout->canDelete(&error));

    auto *entry = context->insertNewObject<MOEntry>(QStringLiteral("Entry"));
    // An entry that uses the layout blocks deletion with a validation error. The link is cleared
    // afterwards so that each blocker below is checked on its own.
    entry->setLayout(layout);
    EXPECT_FALSE(layout->canDelete(&error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("This layout is being used by other documents"));
    EXPECT_EQ(error.domain(), QStringLiteral("MOValidationErrorDomain"));
    entry->setLayout(nullptr);

    // Two entry types that use the layout as their default. Their labels are joined by a bare
    // comma in no fixed order, so both orders are accepted.
    for (const char *label : { "Invoice", "Estimate" }) {
        auto *type = context->insertNewObject<MOEntryType>(QStringLiteral("EntryType"));
        type->setLabel(QString::fromUtf8(label));
        type->setLayout(layout);
    }
    EXPECT_FALSE(layout->canDelete(&error));
    const QString message = error.localizedDescription();
    EXPECT_TRUE(message.contains(QStringLiteral("Invoice,Estimate"))
                || message.contains(QStringLiteral("Estimate,Invoice")))
        << message.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("This is a default layout for: ")));
    for (MOEntryType *type : layout->entryTypes())
        type->setLayout(nullptr);

    // Storing the layout as the "INLayoutCatalogReport" context parameter blocks deletion.
    // Clearing that parameter allows it again.
    ContextParameters::setParameterObjectValue(*context, layout->toVariant(), QStringLiteral("INLayoutCatalogReport"));
    EXPECT_FALSE(layout->canDelete(&error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("default report layout")));
    ContextParameters::setParameterObjectValue(*context, QVariant(), QStringLiteral("INLayoutCatalogReport"));
    EXPECT_TRUE(layout->canDelete(&error));
}

TEST_F(LayoutRecordTest, DeletedRecord_RemovesItsPackageOnlyOnceSaved)
{
    MOLayout *layout = MOLayoutContent::importFromURL(writePackage(QStringLiteral("Gone.alayout")), *context);
    ASSERT_TRUE(layout);
    save();
    const QString path = layout->path();
    ASSERT_TRUE(QFileInfo(path).isDir());
    // Processing pending changes leaves the package on disk. Only the save removes it, and the
    // Layouts folder itself is kept.
    context->deleteObject(layout);
    context->processPendingChanges();
    EXPECT_TRUE(QFileInfo(path).isDir()) << "not before the save";
    save();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo(layouts).isDir()) << "the Layouts folder stays";
}

TEST_F(LayoutRecordTest, DeletedRecordWithoutAValidName_RemovesNothing)
{
    MOLayout *kept = MOLayoutContent::importFromURL(writePackage(QStringLiteral("Kept.alayout")), *context);
    ASSERT_TRUE(kept);
    // Each of these names gives an empty path. Deleting and saving such a record must leave the
    // Layouts folder, the other package and the store file where they are.
    for (const char *name : { "..", "", "." }) {
        auto *layout = context->insertNewObject<MOLayout>(QStringLiteral("Layout"));
        layout->setFileName(QString::fromUtf8(name));
        save();
        context->deleteObject(layout);
        save();
        EXPECT_TRUE(QFileInfo(layouts).isDir()) << name;
        EXPECT_TRUE(QFileInfo(kept->path()).isDir()) << name;
        EXPECT_TRUE(QFileInfo(package + QStringLiteral("/Database/device/Ambrel.db")).isFile()) << name;
    }
}

TEST_F(LayoutRecordTest, AssetFolder_IsMadeOnlyWhenAsked)
{
    auto *client = context->insertNewObject<MOClient>(QStringLiteral("Client"));
    INAssetsManager &assets = INAssetsManager::sharedManager();
    // Before any folder exists, the list of files is absent rather than empty.
    EXPECT_FALSE(assets.filesForManagedObject(*client).has_value());
    // Passing false only computes the folder (Assets/<entity>/<uniqueID> in the package) and
    // doesn't create it. Passing true creates it and returns the same path.
    const QString folder = assets.folderForManagedObject(*client, false);
    EXPECT_EQ(folder, package + QStringLiteral("/Assets/Client/") + client->uniqueID());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(assets.folderForManagedObject(*client, true), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    QFile file(folder + QStringLiteral("/scan.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // After one file is written, the folder lists exactly that file.
    const auto files = assets.filesForManagedObject(*client);
    ASSERT_TRUE(files.has_value());
    ASSERT_EQ(files->size(), 1);
    EXPECT_EQ(files->first().fileName(), QStringLiteral("scan.pdf"));
    // An empty path cannot be made into a folder.
    EXPECT_FALSE(assets.ensureFolderAtPath(QString()));
}
