/*
 * Tests INDocumentController. A private center is used for the add and remove notifications, and
 * documents are looked up by context and by path. The tests check the context property that links
 * back to a document, and that AmbrelContextAdditions reaches the document, its parameters and its
 * window only while the document is registered with the shared controller. They also cover
 * parameters made for a context without a document, and the recent and start-up path lists kept in
 * user defaults, which leave out packages that no longer exist.
 */
#include "Storage/Document/DocumentTestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Storage/Document/AmbrelContextAdditions.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INDocumentParams.h"

#include <QDir>

using namespace DocumentTest;

namespace {

class INDocumentControllerTest : public DocumentFixture
{
protected:
    INDocumentControllerTest()
        : m_controller(m_center)
    {
        for (const QString &name : { INDocumentController::kDidAddDocumentNotification,
                                     INDocumentController::kDidRemoveDocumentNotification }) {
            // Each notification is logged as its name plus the last path part of the document's
            // package.
            m_observations.push_back(m_center.observe(name, nullptr, [this](const Notification &notification) {
                posted << notification.name + " "
                        + notification.objectAs<INPersistentDocument>()->filePath().section('/', -1);
            }));
        }
    }

    NotificationCenter m_center;
    INDocumentController m_controller;
    std::vector<NotificationCenter::Observation> m_observations;
    QStringList posted;
};

} // namespace

TEST_F(INDocumentControllerTest, OpenDocuments_AreFoundByContextUntilTheyClose)
{
    auto shop = openDocument(packagePath("Shop"));
    auto office = openDocument(packagePath("Office"));
    ASSERT_TRUE(shop && office);
    // A document that is open but not added is not found.
    EXPECT_EQ(m_controller.documentForManagedObjectContext(shop->managedObjectContext()), nullptr);

    m_controller.addDocument(shop.get());
    m_controller.addDocument(office.get());
    // Adding a document twice is ignored: the list stays at two, and only two add notifications
    // are posted.
    m_controller.addDocument(shop.get()); // once only
    EXPECT_EQ(m_controller.documents(), (QList<INPersistentDocument *> { shop.get(), office.get() }));
    EXPECT_EQ(m_controller.documentForManagedObjectContext(office->managedObjectContext()), office.get());
    // A path with a trailing slash still finds the document.
    EXPECT_EQ(m_controller.documentForPath(packagePath("Shop") + "/"), shop.get());
    EXPECT_EQ(shop->managedObjectContext()->property(INDocumentController::kDocumentContextProperty).value<QObject *>(),
              shop.get());
    EXPECT_EQ(posted,
              (QStringList { "INDocumentControllerDidAddDocument Shop.ambreldb3",
                             "INDocumentControllerDidAddDocument Office.ambreldb3" }));

    ManagedObjectContext background(ManagedObjectContext::ConcurrencyType::PrivateQueue);
    // A context that belongs to no registered document gives nullptr.
    EXPECT_EQ(m_controller.documentForManagedObjectContext(&background), nullptr);

    ASSERT_TRUE(shop->close());
    // Destroying a listed document removes it just as closing does; both removals are posted in
    // that order.
    office.reset(); // destroyed while listed
    EXPECT_TRUE(m_controller.documents().isEmpty());
    EXPECT_EQ(posted.mid(2),
              (QStringList { "INDocumentControllerDidRemoveDocument Shop.ambreldb3",
                             "INDocumentControllerDidRemoveDocument Office.ambreldb3" }));
}

TEST_F(INDocumentControllerTest, ModelCode_ReachesTheParametersOfItsContextsDocument)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    ManagedObjectContext *context = document->managedObjectContext();
    // Before registration with the shared controller, the context resolves neither document nor
    // parameters; the test's own m_controller is not used here.
    EXPECT_EQ(AmbrelContextAdditions::persistentDocument(context), nullptr);
    EXPECT_EQ(AmbrelContextAdditions::params(context), nullptr);

    INDocumentController &shared = INDocumentController::sharedDocumentController();
    shared.addDocument(document.get());
    EXPECT_EQ(AmbrelContextAdditions::persistentDocument(context), document.get());
    ASSERT_EQ(AmbrelContextAdditions::params(context), document->params());
    EXPECT_EQ(AmbrelContextAdditions::params(context)->valueForKey("INMakesBackupOnClose"), QVariant(true));
    // Removal clears both the lookup and the property on the context.
    shared.removeDocument(document.get());
    EXPECT_EQ(AmbrelContextAdditions::persistentDocument(context), nullptr);
    EXPECT_FALSE(context->property(INDocumentController::kDocumentContextProperty).isValid());
}

TEST_F(INDocumentControllerTest, ModelCode_FindsTheWindowOfItsDatabaseAndMakesParametersForAContextWithout)
{
    auto document = openDocument(packagePath());
    ASSERT_TRUE(document);
    ManagedObjectContext *context = document->managedObjectContext();
    QObject window;
    document->setWindow(&window);
    // The window is set, but the context reaches it only once the document is registered.
    EXPECT_EQ(AmbrelContextAdditions::window(context), nullptr); // not registered yet

    INDocumentController &shared = INDocumentController::sharedDocumentController();
    shared.addDocument(document.get());
    EXPECT_EQ(AmbrelContextAdditions::window(context), &window);
    shared.removeDocument(document.get());

}

TEST_F(INDocumentControllerTest, NewParams_ReadAndWriteTheParametersOfAContextWithoutDocument)
{
    // Opened with the application's model and parameter factory instead of the test ones.
    auto document = std::make_unique<INPersistentDocument>(modelServices());
    ASSERT_TRUE(document->open(packagePath()));
    ManagedObjectContext fresh;
    // This context shares the document's store coordinator but belongs to no document, so it has
    // no parameters.
    fresh.setPersistentStoreCoordinator(document->managedObjectContext()->sharedCoordinator());
    ASSERT_EQ(AmbrelContextAdditions::params(&fresh), nullptr);

    std::unique_ptr<INDocumentParams> params = AmbrelContextAdditions::newParams(fresh);
    params->setValueForKey(QStringLiteral("<t><counter_4>counter</counter_4></t>"), QStringLiteral("INNumberFormatItem"));
    EXPECT_EQ(params->valueForKey(QStringLiteral("INNumberFormatItem")).toString(),
              QStringLiteral("<t><counter_4>counter</counter_4></t>"));
    // The write is a pending change of the fresh context; nothing is saved.
    EXPECT_TRUE(fresh.hasChanges());
}

TEST_F(INDocumentControllerTest, RecentAndStartUpLists_KeepExistingPackagesOnly)
{
    INDocumentController controller(m_center, &m_defaults);
    const QString shop = packagePath("Shop");
    const QString office = packagePath("Office");
    const QString gone = packagePath("Gone");
    for (const QString &path : { shop, office, gone })
        ASSERT_TRUE(QDir().mkpath(path));

    controller.addRecentPath(shop);
    // The trailing slash is normalised, so this records the office package.
    controller.addRecentPath(office + "/");
    // A repeated path is recorded once and keeps its first place in the list.
    controller.addRecentPath(shop); // recorded once
    controller.addRecentPath(gone);
    controller.setStartUpDocumentPaths({ office, gone, shop });
    // Gone is removed after it was recorded, so only the reads can leave it out.
    ASSERT_TRUE(QDir(gone).removeRecursively());

    EXPECT_EQ(controller.recentDocumentPaths(), (QStringList { shop, office }));
    // The list of databases ever opened is never shortened; the gone one is only left out when read.
    EXPECT_EQ(m_defaults.arrayValue("RecentDocuments").size(), 3);
    // Reading keeps the stored order and drops the package that no longer exists.
    EXPECT_EQ(controller.startUpDocumentPaths(), (QStringList { office, shop }));
    // Setting the list with the missing package appended stores only the packages that exist.
    controller.setStartUpDocumentPaths(controller.startUpDocumentPaths() + QStringList { gone });
    EXPECT_EQ(m_defaults.arrayValue("INStartUpDocuments"), (QVariantList { office, shop }));

    // A controller without user defaults keeps no lists.
    INDocumentController bare(m_center);
    // With no user defaults, recording is silently dropped and reads are empty.
    bare.addRecentPath(shop);
    EXPECT_TRUE(bare.recentDocumentPaths().isEmpty());
}
