/*
 * Tests INDBCreator::createDatabaseAtPath with a content provider that inserts an item and then
 * either adds a StoreOwner from the preferences or fails. The fixture observes
 * kDidCreateDatabaseNotification on the default center and records whether the created document's
 * context still held unsaved changes when the notification came. On success, the content is
 * present at notification time, no document stays registered, and the package reopens with its
 * owner name and default backup limit. On failure, the error text comes back, no notification is
 * posted, and the reopened package holds no items.
 */
#include "Storage/Document/DocumentTestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Storage/Document/AmbrelContextAdditions.h"
#include "Storage/Document/INDBContentProvider.h"
#include "Storage/Document/INDBCreator.h"
#include "Storage/Document/INDocumentController.h"

#include <QFileInfo>

using namespace DocumentTest;

namespace {

// Inserts the store owner of the preferences; refuses preferences without one.
class OwnerContent : public INDBContentProvider
{
public:
    bool populateDatabase(INPersistentDocument &document, const QVariantMap &preferences, Error *error) override
    {
        ManagedObjectContext *context = document.managedObjectContext();
        // Records whether the context already resolves its parameters while the content is being
        // filled in.
        foundParams = AmbrelContextAdditions::params(context) != nullptr;
        // Inserted before the owner check, so the failure test can see whether partly written
        // content survives.
        insertItem(*context, "inserted before the check");
        const QString company = preferences.value("storeOwner").toMap().value("company").toString();
        // With no company, the provider sets the error and returns false, which the failure test
        // expects createDatabaseAtPath to pass on.
        if (company.isEmpty())
            return Error::set(error, Error::kAppDomain, Error::kAppCode, "No store owner.");
        context->insertNewObject("StoreOwner")->setValueForKey(company, "company");
        return true;
    }
    bool foundParams = false;
};

class INDBCreatorTest : public DocumentFixture
{
protected:
    INDBCreatorTest()
    {
        m_observation = NotificationCenter::defaultCenter().observe(
            INDBCreator::kDidCreateDatabaseNotification, nullptr, [this](const Notification &notification) {
                auto *document = notification.objectAs<INPersistentDocument>();
                // Each notification appends one entry: true means the provider's inserts were
                // still pending in the context when it was posted.
                createdWithPendingContent.append(document->managedObjectContext()->hasChanges());
            });
    }

    NotificationCenter::Observation m_observation;
    QList<bool> createdWithPendingContent;
    OwnerContent m_content;
};

} // namespace

TEST_F(INDBCreatorTest, NewDatabase_IsFilledSavedAndClosedForReopening)
{
    const QVariantMap preferences { { "storeOwner", QVariantMap { { "company", "Acme Ltd" } } } };
    Error error;
    ASSERT_TRUE(INDBCreator::createDatabaseAtPath(packagePath(), preferences, services(), &m_content, &error))
        << error.toString().toStdString();
    EXPECT_TRUE(m_content.foundParams);
    EXPECT_EQ(createdWithPendingContent, QList<bool> { true });
    // After creation, the shared controller lists no documents.
    EXPECT_TRUE(INDocumentController::sharedDocumentController().documents().isEmpty());

    // Nothing holds the package any more: it opens with its content.
    auto document = openDocument(packagePath(), &error);
    ASSERT_TRUE(document) << error.toString().toStdString();
    EXPECT_EQ(document->displayName(), "Ambrel - Acme Ltd");
    // 10 is the backup file limit written from the defaults into the new database.
    EXPECT_EQ(document->params()->valueForKey("INBackupFileLimit").toInt(), 10);
}

TEST_F(INDBCreatorTest, ContentThatFails_IsReportedAndLeavesNoHalfFilledDatabase)
{
    Error error;
    EXPECT_FALSE(INDBCreator::createDatabaseAtPath(packagePath(), {}, services(), &m_content, &error));
    EXPECT_EQ(error.localizedDescription(), "No store owner.");
    EXPECT_TRUE(createdWithPendingContent.isEmpty());
    EXPECT_TRUE(INDocumentController::sharedDocumentController().documents().isEmpty());
    auto document = openDocument(packagePath(), &error);
    ASSERT_TRUE(document) << error.toString().toStdString();
    // The item inserted before the check is absent after reopening, so nothing from the failed
    // fill was saved.
    EXPECT_TRUE(itemNames(*document->managedObjectContext()).isEmpty());
}
