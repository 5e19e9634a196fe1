/*
 * Tests INMakeDocumentController without a window: how it picks the document type, client and
 * project, how excluding whole groups of source lines works, and what makeEntryUsingContent builds
 * from a preset. The constructor takes the context, a Preset, then a client and an object shown in
 * the workbench, either of which may be null. It relies on the DocumentsTest fixture's client and
 * its invoice.
 */
#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOProject.h"
#include "Workbench/Documents/INMakeDocumentController.h"

namespace {

using Controller = INMakeDocumentController;

class INMakeDocumentControllerTest : public DocumentsTest
{
protected:
    // Looks up an entry type by its typeName in the test context.
    MOEntryType *type(const char *name)
    {
        return MOEntryType::entryTypeForTypeName(QString::fromLatin1(name), *context);
    }
};

TEST_F(INMakeDocumentControllerTest, Type_ComesFromThePresetThenTheShownTypeThenInvoice)
{
    // With no preset and nothing shown, the type is "Invoice"; a shown type comes next, and a
    // preset type wins over both.
    EXPECT_EQ(Controller(*context, {}, nullptr, nullptr).entryType(), type("Invoice"));
    EXPECT_EQ(Controller(*context, {}, nullptr, type("Estimate")).entryType(), type("Estimate"));
    Controller::Preset preset;
    preset.entryType = type("CreditNote");
    EXPECT_EQ(Controller(*context, preset, nullptr, type("Estimate")).entryType(), type("CreditNote"));
}

// A database whose "Invoice" type was removed still makes documents, of its first type that is not
// attachable.
TEST_F(INMakeDocumentControllerTest, Type_FallsBackToTheFirstRegularTypeWithoutInvoice)
{
    MOEntryType *invoiceType = type("Invoice");
    // Renaming the type means no type is named "Invoice", so the fallback path must run.
    invoiceType->setTypeName(QStringLiteral("Bill"));
    for (ManagedObject *object : ContextAdditions::fetchObjectsForEntityName(*context, QStringLiteral("EntryType"))) {
        auto *entryType = static_cast<MOEntryType *>(object);
        // Every type whose label sorts before "B" becomes attachable, so the fallback has to skip
        // those.
        if (entryType->label() < QStringLiteral("B"))
            entryType->setIsAttachable(true); // the first by label is not a candidate
    }
    MOEntryType *fallback = Controller::defaultEntryType(*context);
    ASSERT_NE(fallback, nullptr);
    EXPECT_FALSE(fallback->isAttachable());
    Controller controller(*context, {}, nullptr, nullptr);
    MOEntry *made = controller.makeEntryUsingContent();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->entryType(), fallback);
}

TEST_F(INMakeDocumentControllerTest, Choices_FollowTheShownProjectAndItsClient)
{
    auto *project = insert<MOProject>();
    project->setClient(client);
    Controller controller(*context, {}, nullptr, project);
    EXPECT_EQ(controller.project(), project);
    EXPECT_EQ(controller.client(), client);
    // With a client passed directly and no project, the client is still taken.
    EXPECT_EQ(Controller(*context, {}, client, nullptr).client(), client);
}

// "Process as..." from two documents with the second's lines excluded as a group: based on the first,
// linked to both, holding the first's lines only.
TEST_F(INMakeDocumentControllerTest, FromSources_ExcludedGroupTakesNoLines)
{
    MOEntry *second = makeInvoice({ { QStringLiteral("Printing"), QStringLiteral("2"), QStringLiteral("40") } });
    Controller::Preset preset;
    preset.entryType = type("DeliveryNote");
    preset.sourceEntries = { invoice, second };
    Controller controller(*context, preset, nullptr, nullptr);
    ASSERT_EQ(controller.outlineGroups().size(), 2);
    // Group 1 holds the second invoice's only line; setting 1 excludes all of its lines.
    controller.outlineGroups()[1].setChildrenExcluded(1);
    EXPECT_EQ(controller.outlineGroups()[1].childrenExcluded(), 1);
    // Excluding one of group 0's two lines leaves the group mixed, which reads as 0.
    controller.outlineGroups()[0].excluded[0] = true;
    EXPECT_EQ(controller.outlineGroups()[0].childrenExcluded(), 0) << "mixed";
    controller.outlineGroups()[0].setChildrenExcluded(-1);
    // Passing -1 while the group is mixed makes it read 1, with all its lines excluded.
    EXPECT_EQ(controller.outlineGroups()[0].childrenExcluded(), 1) << "the mixed state clicked excludes all";
    // Setting 0 takes group 0's lines back, so the made document holds both of the first invoice's
    // lines.
    controller.outlineGroups()[0].setChildrenExcluded(0);

    MOEntry *made = controller.makeEntryUsingContent();
    EXPECT_EQ(made->entryType(), type("DeliveryNote"));
    EXPECT_EQ(made->client(), client) << "from the base";
    // The second invoice's "Printing" line is missing, yet both sources stay linked below.
    EXPECT_EQ(titles(made), QStringLiteral("Discovery workshopWireframes"));
    EXPECT_TRUE(made->sourceEntries().contains(invoice));
    EXPECT_TRUE(made->sourceEntries().contains(second));
}

TEST_F(INMakeDocumentControllerTest, Duplicate_ExcludedSourceGivesLinesButNoLink)
{
    Controller::Preset preset;
    preset.entryType = invoice->entryType();
    preset.sourceEntries = { invoice };
    preset.excludeSourceEntries = true;
    Controller controller(*context, preset, nullptr, nullptr);
    MOEntry *made = controller.makeEntryUsingContent();
    // The lines are copied while excludeSourceEntries keeps the source out of sourceEntries.
    EXPECT_EQ(titles(made), QStringLiteral("Discovery workshopWireframes"));
    EXPECT_TRUE(made->sourceEntries().isEmpty());

    // The same controller is reused; LineSource::None hides the lines and makes a document without
    // any.
    controller.setLineSource(Controller::LineSource::None);
    EXPECT_FALSE(controller.showsLineItems());
    EXPECT_TRUE(controller.makeEntryUsingContent()->lineItems().isEmpty()) << "no line items chosen";
}

} // namespace
