/*
 * Tests the entry-list command helpers: which commands a selection offers, the link and unlink
 * menus, and duplication. The fixture marks the Reminder type attachable, then builds numbered
 * invoice drafts and reminder attachments on demand, settling after each change so later queries
 * see it. Each test checks results through the documents' source and destination relations, the
 * prepared INMakeDocumentAction, and the undo stack.
 */
#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Model/Controllers/INClientController.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOProject.h"
#include "Workbench/Documents/INEntryListCommands.h"
#include "Workbench/Documents/INMakeDocumentAction.h"

namespace {

namespace Commands = INEntryListCommands;

class INEntryListCommandsTest : public DocumentsTest
{
protected:
    // The base SetUp must run first because it provides the context that the Reminder type is
    // looked up in; the type is made attachable before any test calls attachmentOf.
    void SetUp() override
    {
        DocumentsTest::SetUp();
        reminderType = MOEntryType::entryTypeForTypeName(QStringLiteral("Reminder"), *context);
        ASSERT_NE(reminderType, nullptr);
        reminderType->setIsAttachable(true);
        settle();
    }
    // A draft of the client, numbered `nr` (empty: none).
    MOEntry *numbered(const QString &nr)
    {
        // One line of 2 at 3.50, so every numbered draft has the same content and the tests differ
        // only by number, client, currency or lock.
        MOEntry *entry = makeInvoice({ { QStringLiteral("Bread"), QStringLiteral("2"), QStringLiteral("3.50") } });
        entry->setNr(nr);
        settle();
        return entry;
    }
    MOEntry *attachmentOf(MOEntry *entry)
    {
        // The returned reminder becomes a destination of entry, as the Duplicate test checks; it
        // may be null, so callers that depend on it assert first.
        MOEntry *attachment = Commands::addAttachment(entry, reminderType);
        settle();
        return attachment;
    }

    // Filled by SetUp; a missing type ends SetUp through the assertion.
    MOEntryType *reminderType = nullptr;
};

// Each row is a selection and the expected answer of the five offer queries for it; SCOPED_TRACE
// names the row when an expectation fails.
TEST_F(INEntryListCommandsTest, Offers_FollowTheSelection)
{
    MOEntry *draft = numbered(QStringLiteral("RE-1"));
    MOEntry *other = numbered(QStringLiteral("RE-2"));
    MOEntry *locked = numbered(QStringLiteral("RE-3"));
    // Locking only this entry is what separates the "one locked" row, the only row where unlocking
    // is offered.
    lock(locked);
    MOEntry *reminder = attachmentOf(draft);
    const struct {
        const char *name;
        QList<MOEntry *> selection;
        bool duplicate, attach, reference, payments, unlock;
    } cases[] = {
        { "nothing", {}, false, false, false, false, false },
        { "one draft", { draft }, true, true, true, true, false },
        { "one locked", { locked }, true, true, true, true, true },
        { "two documents", { draft, other }, false, false, true, false, false },
        { "an attachment", { reminder }, true, false, false, reminder->balanceType() != 0, false },
        { "a document and an attachment", { draft, reminder }, false, false, false, false, false },
    };
    // The attachment row reads its payments expectation from the reminder's balance type rather
    // than a fixed value.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Commands::canDuplicate(c.selection), c.duplicate);
        EXPECT_EQ(Commands::canAddAttachments(c.selection), c.attach);
        EXPECT_EQ(Commands::canAddReference(c.selection), c.reference);
        EXPECT_EQ(Commands::showsPayments(c.selection), c.payments);
        EXPECT_EQ(Commands::canUnlock(c.selection), c.unlock);
    }
}

// The link menu lists the client's other documents in the same currency, never the document itself nor
// attachments, sorted by type and number; a document without a number is titled "Draft".
TEST_F(INEntryListCommandsTest, LinkCandidates_SameClientAndCurrencyWithoutAttachments)
{
    MOEntry *entry = numbered(QStringLiteral("RE-2"));
    MOEntry *later = numbered(QStringLiteral("RE-9"));
    MOEntry *earlier = numbered(QStringLiteral("RE-1"));
    MOEntry *draft = numbered(QString());
    MOEntry *foreign = numbered(QStringLiteral("RE-5"));
    foreign->setCurrency(MOCurrency::currencyForCode(QStringLiteral("CHF"), *context, true));
    MOClient *otherClient = INClientController(*context).createDefaultClient(NumberTearing::TearNext);
    MOEntry *elsewhere = numbered(QStringLiteral("RE-6"));
    elsewhere->setClient(otherClient);
    // Without moving it, the fixture's own draft would share client and currency with entry and
    // appear as a candidate.
    invoice->setClient(otherClient); // the fixture's own draft
    attachmentOf(entry);
    settle();

    // Excluded here are entry itself, the CHF document, the other client's document, the fixture
    // draft and the attachment; the unnumbered draft sorts before RE-1 and RE-9.
    EXPECT_EQ(Commands::linkCandidates(entry), (QList<MOEntry *> { draft, earlier, later }));
    EXPECT_EQ(Commands::menuTitle(draft), QStringLiteral("Invoice - Draft"));
    EXPECT_EQ(Commands::menuTitle(later), QStringLiteral("Invoice - RE-9"));
    EXPECT_TRUE(Commands::unlinkCandidates(entry).isEmpty()) << "the attachment is not offered";

    // Linking makes earlier a source of entry, and the unlink list is then the same from either
    // side.
    Commands::link(entry, earlier);
    settle();
    EXPECT_TRUE(entry->sourceEntries().contains(earlier));
    EXPECT_EQ(Commands::unlinkCandidates(entry), QList<MOEntry *> { earlier });
    EXPECT_EQ(Commands::unlinkCandidates(earlier), QList<MOEntry *> { entry });
}

// Linking and unlinking are one undo step each and go on for a finalised document, whichever way the
// link runs.
TEST_F(INEntryListCommandsTest, LinkAndUnlink_EitherDirection_OneStepEach_EvenWhenLocked)
{
    MOEntry *estimate = numbered(QStringLiteral("AN-1"));
    MOEntry *bill = numbered(QStringLiteral("RE-1"));
    // Locking before linking shows that a finalised document still accepts the link.
    lock(estimate);
    Commands::link(bill, estimate);
    settle();
    ASSERT_TRUE(estimate->destinationEntries().contains(bill));

    Commands::unlink(bill, estimate); // the selected document is the destination
    EXPECT_FALSE(estimate->destinationEntries().contains(bill));
    // A single undo restores the link, proving the unlink was one step.
    undo.undo();
    EXPECT_TRUE(estimate->destinationEntries().contains(bill));
    settle();
    Commands::unlink(estimate, bill); // the selected document is the source
    EXPECT_FALSE(estimate->destinationEntries().contains(bill));
}

// Duplicating an attachment copies it at once; any other document goes through the new-document window
// with itself as the one excluded source. Adding with reference afterwards does not keep the client and
// project of the duplicated document.
TEST_F(INEntryListCommandsTest, Duplicate_AttachmentAtOnce_OtherwisePresetsTheWindow)
{
    MOEntry *entry = numbered(QStringLiteral("RE-1"));
    // A project is set so the preset copies it, and so the later reset to null is observable.
    auto *project = insert<MOProject>();
    entry->setProject(project);
    MOEntry *reminder = attachmentOf(entry);
    ASSERT_NE(reminder, nullptr);
    EXPECT_TRUE(entry->destinationEntries().contains(reminder));
    EXPECT_EQ(reminder->entryType(), reminderType);

    settle();
    INMakeDocumentAction action;
    MOEntry *copy = Commands::duplicate(reminder, action);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, reminder);
    EXPECT_EQ(copy->entryType(), reminderType);
    // The original reminder plus its copy.
    EXPECT_EQ(reminderType->entries().size(), 2);
    EXPECT_TRUE(action.sourceEntries().isEmpty()) << "the window is not needed";
    undo.undo();
    // Pending changes are processed so the undone insertion is gone from the type's entries before
    // counting.
    context->processPendingChanges();
    EXPECT_EQ(reminderType->entries().size(), 1) << "one step takes the copy back";

    // A non-attachment is not copied here; null is returned and the action is preset for the
    // new-document window instead.
    EXPECT_EQ(Commands::duplicate(entry, action), nullptr);
    EXPECT_EQ(action.entryType(), entry->entryType());
    EXPECT_EQ(action.client(), client);
    EXPECT_EQ(action.project(), project);
    EXPECT_EQ(action.sourceEntries(), QList<MOEntry *> { entry });
    EXPECT_TRUE(action.excludeSourceEntries());

    MOEntry *other = numbered(QStringLiteral("RE-2"));
    MOEntryType *creditNote = MOEntryType::entryTypeForTypeName(QStringLiteral("CreditNote"), *context);
    // The same action is reused, so every preset from the duplicate must be overwritten or
    // cleared.
    Commands::prepareAddWithReference(action, { other }, creditNote);
    EXPECT_EQ(action.entryType(), creditNote);
    EXPECT_EQ(action.client(), nullptr);
    EXPECT_EQ(action.project(), nullptr);
    EXPECT_EQ(action.sourceEntries(), QList<MOEntry *> { other });
    EXPECT_FALSE(action.excludeSourceEntries());
}

} // namespace
