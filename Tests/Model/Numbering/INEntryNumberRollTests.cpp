/*
 * Checks how INEntryNumberRoll turns an entry type's number format into a document number.
 * suggestedEntryNumberForEntry only reads, assignSuggestedEntryNumberToEntry tears any missing
 * running numbers and writes nr, and tearNextNumbersForEntry fills only the counters an entry
 * lacks. Each test builds entries through entryOfType or numbered, then checks the type counter
 * (the next value to hand out) and the entry's counter, ccounter and pcounter values. Client and
 * project running numbers are checked per type and owner, after deletion, across save and reopen,
 * and against entries that carry only a type counter.
 */
#include "Model/ModelFixture.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOProject.h"
#include "Model/Numbering/INEntryNumberRoll.h"

#include <functional>

namespace {

// Adds helpers to ModelTest that create entries with a type and an optional client and project.
class INEntryNumberRollTest : public ModelTest
{
protected:
    // Inserts and links an entry but numbers nothing, so the entry holds no counter values until a
    // test sets or tears them; a null client or project leaves that link unset.
    MOEntry *entryOfType(MOEntryType *type, MOClient *client = nullptr, MOProject *project = nullptr)
    {
        auto *entry = insert<MOEntry>();
        entry->setEntryType(type);
        entry->setClient(client);
        entry->setProject(project);
        return entry;
    }

    // A document of the type numbered at once; its number.
    QString numbered(MOEntryType *type, MOClient *client = nullptr, MOProject *project = nullptr)
    {
        // Each call takes the next type number, so repeated calls on one type advance its counter,
        // or the counter of its counter source.
        MOEntry *entry = entryOfType(type, client, project);
        INEntryNumberRoll::assignSuggestedEntryNumberToEntry(*entry);
        return entry->nr();
    }
};

} // namespace

// With the default format, the first suggestion is 0001. Assigning records 1 on the entry and
// leaves 2 as the type's next value.
TEST_F(INEntryNumberRollTest, NewType_NumbersItsFirstDocument0001AndItsCounterBecomes2)
{
    auto *type = insert<MOEntryType>();
    EXPECT_EQ(type->counter(), 1);
    EXPECT_EQ(type->numberFormat(), MOEntryType::kDefaultNumberFormat);
    MOEntry *entry = entryOfType(type);

    EXPECT_EQ(INEntryNumberRoll::suggestedEntryNumberForEntry(*entry), QStringLiteral("0001"));
    INEntryNumberRoll::assignSuggestedEntryNumberToEntry(*entry);

    EXPECT_EQ(entry->nr(), QStringLiteral("0001"));
    EXPECT_EQ(entry->counterValue(), 1);
    EXPECT_EQ(type->counter(), 2);
}

// Asking twice gives the same answer and leaves the type counter, all three running numbers and nr
// untouched, so a suggestion reserves nothing.
TEST_F(INEntryNumberRollTest, SuggestedNumber_ChangesNothing)
{
    auto *type = insert<MOEntryType>();
    MOEntry *entry = entryOfType(type, insert<MOClient>(), insert<MOProject>());

    EXPECT_EQ(INEntryNumberRoll::suggestedEntryNumberForEntry(*entry), QStringLiteral("0001"));
    EXPECT_EQ(INEntryNumberRoll::suggestedEntryNumberForEntry(*entry), QStringLiteral("0001"));
    EXPECT_EQ(type->counter(), 1);
    EXPECT_FALSE(entry->counterValue());
    EXPECT_FALSE(entry->ccounterValue());
    EXPECT_FALSE(entry->pcounterValue());
    EXPECT_TRUE(entry->nr().isNull());
}

TEST_F(INEntryNumberRollTest, SharedCounterSource_GivesOneSequence)
{
    auto *invoice = insert<MOEntryType>();
    auto *creditNote = insert<MOEntryType>();
    // creditNote draws from invoice's counter, so both types share one sequence: values 1, 2 and 3
    // give 0001, CN0002 and 0003, and invoice's counter ends at 4.
    creditNote->setCounterSource(invoice);
    creditNote->setNumberFormat(QStringLiteral("<t>CN<counter_4>counter</counter_4></t>"));
    // A type without a counter source is its own source.
    ASSERT_EQ(INEntryNumberRoll::counterSourceForEntryType(creditNote), invoice);
    ASSERT_EQ(INEntryNumberRoll::counterSourceForEntryType(invoice), invoice);

    EXPECT_EQ(numbered(invoice), QStringLiteral("0001"));
    EXPECT_EQ(numbered(creditNote), QStringLiteral("CN0002"));
    EXPECT_EQ(numbered(invoice), QStringLiteral("0003"));
    EXPECT_EQ(invoice->counter(), 4);
    EXPECT_EQ(creditNote->counter(), 1) << "a type with a counter source leaves its own counter alone";
}

// An entry that already holds all three running numbers keeps them. The format pads 17 to four
// digits, 5 to two and 9 to one, giving 0017/05/9, and assigning twice moves no counter.
TEST_F(INEntryNumberRollTest, NumberingAgain_KeepsTheCountersAndMovesNoCounter)
{
    auto *type = insert<MOEntryType>();
    type->setCounter(30);
    type->setNumberFormat(QStringLiteral(
        "<t><counter_4>counter</counter_4>/<ccounter_2>client</ccounter_2>/<pcounter_1>project</pcounter_1></t>"));
    MOEntry *entry = entryOfType(type, insert<MOClient>(), insert<MOProject>());
    entry->setCounterValue(17);
    entry->setCcounterValue(5);
    entry->setPcounterValue(9);

    INEntryNumberRoll::assignSuggestedEntryNumberToEntry(*entry);
    INEntryNumberRoll::assignSuggestedEntryNumberToEntry(*entry);

    EXPECT_EQ(entry->nr(), QStringLiteral("0017/05/9"));
    EXPECT_EQ(entry->counterValue(), 17);
    EXPECT_EQ(entry->ccounterValue(), 5);
    EXPECT_EQ(entry->pcounterValue(), 9);
    EXPECT_EQ(type->counter(), 30);
}

TEST_F(INEntryNumberRollTest, Tearing_FillsOnlyTheMissingCounters)
{
    auto *type = insert<MOEntryType>();
    type->setCounter(30);
    auto *client = insert<MOClient>();
    // This first client document takes type number 30 and client number 1, which leaves the type
    // counter at 31.
    numbered(type, client);
    MOEntry *entry = entryOfType(type, client);
    entry->setCounterValue(17);

    // The entry already holds 17, so tearing takes no type number. It still gives client number 2,
    // after the earlier document, and a project number.
    INEntryNumberRoll::tearNextNumbersForEntry(*entry);

    EXPECT_EQ(entry->counterValue(), 17);
    EXPECT_EQ(type->counter(), 31) << "only the first document took a type counter";
    EXPECT_EQ(entry->ccounterValue(), 2);
    EXPECT_EQ(entry->pcounterValue(), 1) << "a document without project is its project's first";
}

TEST_F(INEntryNumberRollTest, ClientCounter_CountsTheClientsDocumentsOfTheSameTypeOnly)
{
    auto *invoice = insert<MOEntryType>();
    auto *estimate = insert<MOEntryType>();
    for (MOEntryType *type : { invoice, estimate })
        type->setNumberFormat(QStringLiteral("<t><client_nr>c</client_nr>-<ccounter_3>client</ccounter_3></t>"));
    auto *client = insert<MOClient>();
    client->setNr(QStringLiteral("K7"));
    auto *otherClient = insert<MOClient>();

    EXPECT_EQ(numbered(invoice, client), QStringLiteral("K7-001"));
    EXPECT_EQ(numbered(estimate, client), QStringLiteral("K7-001"));
    // A client with no number leaves the client_nr part empty, and its own count starts again at
    // 001.
    EXPECT_EQ(numbered(invoice, otherClient), QStringLiteral("-001"));
    EXPECT_EQ(numbered(invoice, client), QStringLiteral("K7-002"));
    entryOfType(invoice, client); // not numbered: takes no place
    MOEntry *third = entryOfType(invoice, client);
    INEntryNumberRoll::assignSuggestedEntryNumberToEntry(*third);

    EXPECT_EQ(third->nr(), QStringLiteral("K7-003"));
    EXPECT_EQ(third->ccounterValue(), 3);
    // Four invoices were numbered, using 1 to 4, so 5 is next. The unnumbered entry took no type
    // number.
    EXPECT_EQ(invoice->counter(), 5);
}

// A deleted document must not make the next one repeat a running number still in use.
TEST_F(INEntryNumberRollTest, AfterADeletion_ClientAndProjectCountersDoNotRepeat)
{
    // The same steps run once with a client owner and once with a project owner; each case carries
    // its own format and accessor for the running number.
    const struct
    {
        const char *owner;
        std::function<ManagedObject *()> makeOwner;
        std::function<void(MOEntry *, ManagedObject *)> attach;
        std::function<std::optional<int>(const MOEntry *)> runningNumber;
        QString format;
    } cases[] = {
        { "client", [this] { return insert<MOClient>(); },
          [](MOEntry *e, ManagedObject *o) { e->setClient(dynamic_cast<MOClient *>(o)); },
          [](const MOEntry *e) { return e->ccounterValue(); },
          QStringLiteral("<t><ccounter_2>client</ccounter_2></t>") },
        { "project", [this] { return insert<MOProject>(); },
          [](MOEntry *e, ManagedObject *o) { e->setProject(dynamic_cast<MOProject *>(o)); },
          [](const MOEntry *e) { return e->pcounterValue(); },
          QStringLiteral("<t><pcounter_2>project</pcounter_2></t>") },
    };
    for (const auto &c : cases) {
        auto *type = insert<MOEntryType>();
        type->setNumberFormat(c.format);
        ManagedObject *owner = c.makeOwner();
        QList<MOEntry *> entries;
        for (int i = 0; i < 3; ++i) {
            entries.append(entryOfType(type));
            c.attach(entries.last(), owner);
            INEntryNumberRoll::assignSuggestedEntryNumberToEntry(*entries.last());
        }
        // After 01, 02 and 03 are given out, the first is deleted and saved. Two documents remain,
        // holding 02 and 03, so expecting 04 shows the next number is not derived from how many
        // documents remain.
        context->deleteObject(entries[0]);
        context->processPendingChanges();
        save();

        MOEntry *next = entryOfType(type);
        c.attach(next, owner);
        INEntryNumberRoll::assignSuggestedEntryNumberToEntry(*next);

        EXPECT_EQ(next->nr(), QStringLiteral("04")) << c.owner;
        EXPECT_EQ(c.runningNumber(next), 4) << c.owner;
    }
}

// The client gets 1 and 2 before save; after reopening, the third is 3. The type counter reaches 4
// because three documents took type numbers starting from 1.
TEST_F(INEntryNumberRollTest, RunningNumbers_AreReadBackFromTheStore)
{
    auto *type = insert<MOEntryType>();
    type->setNumberFormat(QStringLiteral("<t><ccounter_1>client</ccounter_1></t>"));
    auto *client = insert<MOClient>();
    numbered(type, client);
    numbered(type, client);
    save();
    open();

    // After open, the test must fetch the reloaded client and type instead of using the pointers
    // it inserted.
    auto *reopenedClient = only<MOClient>();
    auto *reopenedType = only<MOEntryType>();
    ASSERT_TRUE(reopenedClient && reopenedType);
    EXPECT_EQ(numbered(reopenedType, reopenedClient), QStringLiteral("3"));
    EXPECT_EQ(reopenedType->counter(), 4);
}

TEST_F(INEntryNumberRollTest, NumberedDocumentsWithoutRunningNumber_StillHoldTheirPlace)
{
    auto *type = insert<MOEntryType>();
    auto *client = insert<MOClient>();
    for (int counter : { 1, 2 }) {
        MOEntry *earlier = entryOfType(type, client);
        earlier->setCounterValue(counter); // numbered before documents kept a client counter
    }
    MOEntry *entry = entryOfType(type, client);

    // The two earlier entries have only a type counter, yet tearing for a third entry of the same
    // client gives client number 3.
    INEntryNumberRoll::tearNextNumbersForEntry(*entry);

    EXPECT_EQ(entry->ccounterValue(), 3);
}

TEST_F(INEntryNumberRollTest, DocumentFormat_ShowsClientAndProjectNumbersAndTheDocumentDate)
{
    auto *type = insert<MOEntryType>();
    type->setNumberFormat(QStringLiteral(
        "<t><date_Y>year</date_Y>/<client_nr>c</client_nr>/<project_nr>p</project_nr>/<pcounter_2>p</pcounter_2></t>"));
    auto *client = insert<MOClient>();
    client->setNr(QStringLiteral("K-7"));
    auto *project = insert<MOProject>();
    project->setNr(QStringLiteral("P-3"));

    MOEntry *entry = entryOfType(type, client, project);
    entry->setEntryDate(QDateTime(QDate(2030, 6, 15), QTime(12, 0)));
    EXPECT_EQ(INEntryNumberRoll::suggestedEntryNumberForEntry(*entry), QStringLiteral("2030/K-7/P-3/01"));

    // This entry has no project, yet pcounter still renders as 01.
    MOEntry *bare = entryOfType(type);
    EXPECT_EQ(INEntryNumberRoll::suggestedEntryNumberForEntry(*bare), QStringLiteral("///01"))
        << "no date, client or project: those parts stay empty";
}

TEST_F(INEntryNumberRollTest, FormatThatDoesNotParse_GivesNoNumberButTearsTheCounters)
{
    auto *type = insert<MOEntryType>();
    // The format lacks the closing counter_4 tag and fails to parse.
    type->setNumberFormat(QStringLiteral("<t><counter_4>counter</t>"));
    MOEntry *entry = entryOfType(type);
    entry->setNr(QStringLiteral("draft"));

    // Assigning replaces the draft nr with a null string but still tears type number 1, leaving
    // the counter at 2.
    INEntryNumberRoll::assignSuggestedEntryNumberToEntry(*entry);

    EXPECT_TRUE(entry->nr().isNull());
    EXPECT_EQ(entry->counterValue(), 1);
    EXPECT_EQ(type->counter(), 2);
}

// With no type there is no format and no counter source: nr stays empty, no counter is set, and
// the source lookup on null returns null.
TEST_F(INEntryNumberRollTest, DocumentWithoutType_HasNoNumberAndTearsNothing)
{
    MOEntry *entry = entryOfType(nullptr, insert<MOClient>());

    INEntryNumberRoll::assignSuggestedEntryNumberToEntry(*entry);

    EXPECT_TRUE(entry->nr().isEmpty());
    EXPECT_FALSE(entry->counterValue());
    EXPECT_FALSE(entry->ccounterValue());
    EXPECT_EQ(INEntryNumberRoll::counterSourceForEntryType(nullptr), nullptr);
}

// predicateForEntryType matches only numbered entries of the given type. The unnumbered entry of
// that type and the numbered entry of the other type are both left out of the fetch.
TEST_F(INEntryNumberRollTest, PredicateForEntryType_SelectsTheNumberedDocumentsOfTheType)
{
    auto *type = insert<MOEntryType>();
    auto *otherType = insert<MOEntryType>();
    MOEntry *numberedEntry = entryOfType(type);
    INEntryNumberRoll::assignSuggestedEntryNumberToEntry(*numberedEntry);
    entryOfType(type);
    INEntryNumberRoll::assignSuggestedEntryNumberToEntry(*entryOfType(otherType));
    save();

    const QList<ManagedObject *> found = context->executeFetchRequest(
        FetchRequest(QStringLiteral("Entry"), INEntryNumberRoll::predicateForEntryType(type)));

    EXPECT_EQ(found, QList<ManagedObject *> { numberedEntry });
}
