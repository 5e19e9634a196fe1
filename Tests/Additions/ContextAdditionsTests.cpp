/*
 * Exercises ContextAdditions against the fixture's managed-object context. It covers fetching by
 * entity with a format string or a predicate, and deleting several objects when one refuses. It
 * also covers saving around an edit in progress, resolving object URLs written to a pasteboard,
 * and an undoable setter. FakeUserInterface makes itself the current ContextUserInterface for its
 * lifetime, so commit requests and alerts from the additions are recorded in its fields. Its
 * commitEditing hands back a resume callback only while editing is set, which lets the tests check
 * that commit comes before a save and resume after it.
 */
#include "Additions/ContextAdditions.h"
#include "Additions/ContextUserInterface.h"
#include "Model/DerivedFixture.h"
#include "Platform/ObjectStore/ObjectStoreError.h"

#include <QMimeData>

namespace {

// Stands in for the user interface: records what the additions ask of it.
class FakeUserInterface : public ContextUserInterface
{
public:
    // Construction installs this object as the current interface and destruction clears it, so it
    // must outlive every call meant to reach it. If two instances overlap, destroying either
    // leaves none current.
    FakeUserInterface() { setCurrent(this); }
    ~FakeUserInterface() override { setCurrent(nullptr); }

    bool editing = false;
    bool pendingEdit = false;
    QStringList calls;
    QStringList alert;

    // Each call is logged as "commit". Outside editing it returns an empty function, meaning there
    // is nothing to resume; while editing, the closure it returns logs "resume" when run.
    std::function<void()> commitEditing() override
    {
        calls << QStringLiteral("commit");
        if (!editing)
            return {};
        return [this] { calls << QStringLiteral("resume"); };
    }
    bool hasPendingEdit() const override { return pendingEdit; }
    // Only the last alert's message, informative text and button title are kept.
    void showAlert(ManagedObjectContext &, const QString &message, const QString &informativeText,
                   const QString &button) override
    {
        alert = { message, informativeText, button };
    }
};

class ContextAdditionsTest : public DerivedTest
{
protected:
    // Fetches every Doc in the context, used to check which documents survive a deletion.
    QList<ManagedObject *> docs() { return context->executeFetchRequest(FetchRequest(QStringLiteral("Doc"))); }
};

} // namespace

TEST_F(ContextAdditionsTest, Fetch_FiltersByFormatAndArgumentsAndAnswersNothingForBadInput)
{
    TestDoc *a = docWithLines({});
    a->setRate(Decimal(2));
    docWithLines({})->setRate(Decimal(3));
    EXPECT_EQ(ContextAdditions::fetchObjectsForEntityName(*context, QStringLiteral("Doc")).size(), 2);
    // Only a has a rate of 2, which is below 3, so the formatted fetch returns just a.
    EXPECT_EQ(ContextAdditions::fetchObjectsForEntityName(*context, QStringLiteral("Doc"), QStringLiteral("rate < %@"),
                                                          { QVariant::fromValue(Decimal(3)) }),
              QList<ManagedObject *> { a });
    EXPECT_EQ(ContextAdditions::fetchObjectsForEntityName(*context, QStringLiteral("Doc"),
                                                          Predicate::parse(QStringLiteral("rate == 3")))
                  .size(),
              1);
    // The typed overload gives TestDoc pointers, and a plain qint64 argument still matches the
    // Decimal rate of 2.
    EXPECT_EQ(ContextAdditions::fetchObjectsForEntityName<TestDoc>(*context, QStringLiteral("Doc"),
                                                                   QStringLiteral("rate == %@"), { qint64(2) }),
              QList<TestDoc *> { a });

    Error error;
    EXPECT_TRUE(ContextAdditions::fetchObjectsForEntityName(*context, QStringLiteral("Doc"), QStringLiteral("rate <"),
                                                            {}, &error)
                    .isEmpty());
    EXPECT_FALSE(error.isNull()) << "a malformed format is an error, not a fetch of everything";
    error = {};
    // An unknown entity with an empty format gives nothing and sets the store's UnknownEntity
    // code.
    EXPECT_TRUE(ContextAdditions::fetchObjectsForEntityName(*context, QStringLiteral("Nothing"), QString(), {}, &error)
                    .isEmpty());
    EXPECT_EQ(error.code(), ObjectStoreError::UnknownEntity);

    const QList<ManagedObject *> sorted
        = ContextAdditions::fetchObjectsForEntityNameSortedBy(*context, QStringLiteral("Doc"), QStringLiteral("rate"));
    ASSERT_EQ(sorted.size(), 2);
    EXPECT_EQ(sorted.first(), a);
}

TEST_F(ContextAdditionsTest, DeletingThreeWhereTheSecondRefuses_DeletesTheOthersAndAnswersNo)
{
    TestDoc *first = docWithLines({ 1 });
    TestDoc *second = docWithLines({ 2 });
    TestDoc *third = docWithLines({ 3 });
    second->setLocked(true);

    Error error;
    // Deletion carries on past the locked second document: first and third are gone, the call
    // answers false, and the error is the refusal's validation error. A deleted object may report
    // either isDeleted or invalid, so both are accepted.
    EXPECT_FALSE(ContextAdditions::deleteEntities(*context, { first, second, third }, &error));
    EXPECT_TRUE(first->isDeleted() || !first->isValid());
    EXPECT_FALSE(second->isDeleted());
    EXPECT_TRUE(third->isDeleted() || !third->isValid());
    EXPECT_EQ(error.domain(), QStringLiteral("MOValidationErrorDomain"));
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The document is locked."));
    EXPECT_EQ(docs(), QList<ManagedObject *> { second });
    // Each document owned one line and only the survivor's line is left, so a document's lines
    // were removed at deletion rather than at save.
    EXPECT_EQ(context->executeFetchRequest(FetchRequest(QStringLiteral("Line"))).size(), 1)
        << "delete rules ran at once";

    error = {};
    // Deleting an already-deleted object, or null, answers false without setting an error.
    EXPECT_FALSE(ContextAdditions::deleteEntity(*context, first, &error)) << "already deleted";
    EXPECT_FALSE(ContextAdditions::deleteEntity(*context, nullptr, &error));
    EXPECT_TRUE(error.isNull()) << "a refusal without a reason has no error";
}

TEST_F(ContextAdditionsTest, RefusedDeletion_ShowsTheAlertThroughTheUserInterface)
{
    FakeUserInterface userInterface;
    TestDoc *doc = docWithLines({});
    // With no error there is nothing to show. A refusal with a reason becomes an alert with a
    // fixed title, the reason in parentheses after a fixed sentence, and an Ok button.
    EXPECT_FALSE(ContextAdditions::deleteEntity(*context, nullptr));
    EXPECT_TRUE(userInterface.alert.isEmpty()) << "no alert without an error";
    doc->setLocked(true);
    EXPECT_FALSE(ContextAdditions::deleteEntity(*context, doc));
    EXPECT_EQ(userInterface.alert,
              (QStringList { QStringLiteral("Could not delete"),
                             QStringLiteral("The object is already deleted or it is in use. (The document is locked.)"),
                             QStringLiteral("Ok") }));
    doc->setLocked(false);
    EXPECT_TRUE(ContextAdditions::deleteEntity(*context, doc));
}

TEST_F(ContextAdditionsTest, Save_CommitsTheEditFirstAndResumesItAfterwards)
{
    FakeUserInterface userInterface;
    userInterface.editing = true;
    // An unchanged context with no pending edit saves without asking the interface to commit
    // anything.
    EXPECT_TRUE(ContextAdditions::saveChanges(*context));
    EXPECT_TRUE(userInterface.calls.isEmpty()) << "an unchanged context leaves the window alone";

    docWithLines({ 1 });
    EXPECT_TRUE(ContextAdditions::saveChanges(*context));
    // With changes present, commit runs before the save and resume after it, and the context is
    // left with no changes.
    EXPECT_EQ(userInterface.calls, (QStringList { QStringLiteral("commit"), QStringLiteral("resume") }));
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(ContextAdditionsTest, SaveOfAnUnchangedContextWithTextBeingTyped_CommitsTheText)
{
    FakeUserInterface userInterface;
    userInterface.editing = true;
    userInterface.pendingEdit = true;
    // Even with nothing changed, a pending edit makes the save commit first, so typed text is not
    // skipped.
    EXPECT_TRUE(ContextAdditions::saveChanges(*context));
    EXPECT_EQ(userInterface.calls, (QStringList { QStringLiteral("commit"), QStringLiteral("resume") }));
}

TEST_F(ContextAdditionsTest, FailedSave_AnswersNoWithTheErrorAndStillResumesTheEdit)
{
    FakeUserInterface userInterface;
    userInterface.editing = true;
    docWithLines({ 1 });
    // With the store removed the save fails with NoStore, yet the edit is still resumed and the
    // changes stay in the context.
    coordinator->removePersistentStore();
    Error error;
    EXPECT_FALSE(ContextAdditions::saveChanges(*context, &error));
    EXPECT_EQ(error.code(), ObjectStoreError::NoStore);
    EXPECT_EQ(userInterface.calls.last(), QStringLiteral("resume"));
    EXPECT_TRUE(context->hasChanges());
}

TEST_F(ContextAdditionsTest, ObjectURLs_FindTheObjectsAgainAndNothingOnceDeleted)
{
    TestDoc *doc = docWithLines({ 5 });
    auto *currency = insert<TestCur>();
    ASSERT_TRUE(context->save());
    TestLine *line = doc->relatedObjects<TestLine>(QStringLiteral("lines")).first();

    QMimeData pasteboard;
    MOBase::writeToPasteboard({ doc, line, currency }, pasteboard);
    ASSERT_EQ(pasteboard.urls().size(), 3);
    // An empty entity list accepts every object; a list of entity names keeps only objects of
    // those entities, in pasteboard order.
    EXPECT_EQ(ContextAdditions::managedObjectsFromPasteboard(*context, pasteboard, {}),
              (QList<ManagedObject *> { doc, line, currency }));
    EXPECT_EQ(ContextAdditions::managedObjectsFromPasteboard(*context, pasteboard,
                                                             { QStringLiteral("Line"), QStringLiteral("Cur") }),
              (QList<ManagedObject *> { line, currency }));
    EXPECT_EQ(ContextAdditions::managedObjectsFromPasteboard(*context, pasteboard, { QStringLiteral("Base") }).size(),
              3)
        << "a parent entity takes its sub-entities";

    const QString uri = doc->objectURL().toString();
    // A URL string resolves back to the same object; an empty or unparsable string gives null.
    EXPECT_EQ(ContextAdditions::managedObjectForURIRepresentation(*context, uri), doc);
    EXPECT_EQ(ContextAdditions::managedObjectForURIRepresentation(*context, QString()), nullptr);
    EXPECT_EQ(ContextAdditions::managedObjectForURIRepresentation(*context, QStringLiteral("not a url")), nullptr);

    context->deleteObject(doc);
    ASSERT_TRUE(context->save());
    // Once the deletion is saved the URL no longer resolves, and the plural lookup drops it
    // instead of returning null for it.
    EXPECT_EQ(ContextAdditions::managedObjectForURIRepresentation(*context, uri), nullptr);
    EXPECT_EQ(
        ContextAdditions::managedObjectsForURIRepresentations(*context, { uri, currency->objectURL().toString() }),
        QList<ManagedObject *> { currency });

    int calls = 0;
    // Unlike the list lookups, the enumeration hands the unresolved document over as null, and
    // setting stop ends it after that first object.
    ContextAdditions::enumerateEntitiesInDragInfo(*context, pasteboard, [&](ManagedObject *object, bool *stop) {
        ++calls;
        EXPECT_EQ(object, nullptr) << "the deleted document comes first, as nothing";
        *stop = true;
    });
    EXPECT_EQ(calls, 1);
    // Filtering the same pasteboard by entity returns only the currency, skipping the deleted
    // document.
    EXPECT_EQ(ContextAdditions::draggingObjectsOfClass(*context, { QStringLiteral("Cur") }, pasteboard),
              QList<ManagedObject *> { currency });
}

TEST_F(ContextAdditionsTest, DatabaseURL_IsTheStoreFile)
{
    // The path and the URL both name the coordinator's store file, the URL as a local-file URL.
    EXPECT_EQ(ContextAdditions::databasePath(*context), coordinator->storePath());
    EXPECT_TRUE(ContextAdditions::databaseURL(*context).isLocalFile());
}

TEST_F(ContextAdditionsTest, UndoableSet_UndoesValueAndFollowUpInOneStepAndRedoes)
{
    UndoManager *undo = context->undoManager();
    // Grouping by event is turned off and groups are opened by hand, so the insert and the setter
    // each form exactly one undo step.
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    TestDoc *doc = docWithLines({});
    undo->endUndoGrouping();

    undo->beginUndoGrouping();
    doc->setRateWithUndo(Decimal(5));
    undo->endUndoGrouping();
    EXPECT_EQ(doc->valueForKey(QStringLiteral("note")), QStringLiteral("rate 5"));
    // There are two steps, the insert and the rate change; the setter's follow-up wrote note as
    // "rate 5" inside the same step.
    EXPECT_EQ(undo->undoCount(), 2);

    // One undo restores rate 1 and note "rate 1" together, so the follow-up was recorded in the
    // setter's group. Redo brings both back, and total stays 0 because the document was made with
    // no lines.
    undo->undo();
    EXPECT_EQ(doc->valueForKey(QStringLiteral("rate")).value<Decimal>(), Decimal(1));
    EXPECT_EQ(doc->valueForKey(QStringLiteral("note")), QStringLiteral("rate 1"));
    EXPECT_EQ(undo->undoCount(), 1) << "one step for value and follow-up";
    undo->redo();
    EXPECT_EQ(doc->valueForKey(QStringLiteral("rate")).value<Decimal>(), Decimal(5));
    EXPECT_EQ(doc->valueForKey(QStringLiteral("note")), QStringLiteral("rate 5"));
    EXPECT_EQ(doc->total(), Decimal(0));
}
