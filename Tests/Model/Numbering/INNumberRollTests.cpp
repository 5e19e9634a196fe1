/*
 * Tests for INNumberRoll. Each test writes counter and format parameters into the fixture's
 * context through ContextParameters. It then either assigns the next number to a client, item or
 * project, or tears numbers from a roll directly. It checks the entity's counter and number, and
 * also the counter parameter written back. Parameter names join a prefix with the entity name, as
 * the roll built for "Item" reads and writes INCounterItem. The two helpers wrap ContextParameters
 * so that the tests read and write parameters by name.
 */
#include "Model/ModelFixture.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOProject.h"
#include "Model/Numbering/INNumberRoll.h"
#include "Model/Parameters/ContextParameters.h"

using INNumberRollTest = ModelTest;

namespace {

// A format whose only token is a four-digit counter; the first test expects it to render 42 as
// "0042".
const QString kFourDigits = QStringLiteral("<t><counter_4>counter</counter_4></t>");

QVariant parameter(ManagedObjectContext &context, const QString &name)
{
    return ContextParameters::parameterObjectValueForName(context, name);
}

void setParameter(ManagedObjectContext &context, const QVariant &value, const QString &name)
{
    ContextParameters::setParameterObjectValue(context, value, name);
}

} // namespace

// The stored counter is the last number handed out: assigning reads 41, gives the client 42 and
// writes 42 back.
TEST_F(INNumberRollTest, Counter41_NextClientGets42AndTheParameterBecomes42)
{
    setParameter(*context, qint64(41), QStringLiteral("INCounterClient"));
    setParameter(*context, kFourDigits, QStringLiteral("INNumberFormatClient"));
    auto *client = insert<MOClient>();

    INNumberRoll::assignNextNumberToEntity(*client);

    EXPECT_EQ(client->counterValue(), 42);
    EXPECT_EQ(client->nr(), QStringLiteral("0042"));
    EXPECT_EQ(parameter(*context, QStringLiteral("INCounterClient")), qint64(42));
}

// Counters are kept per entity name, so numbering one kind leaves the others' counters alone; the
// project has a format but no stored counter.
TEST_F(INNumberRollTest, EachEntity_NumbersFromItsOwnParameters)
{
    setParameter(*context, qint64(10), QStringLiteral("INCounterClient"));
    setParameter(*context, qint64(200), QStringLiteral("INCounterItem"));
    setParameter(*context, QStringLiteral("<t>C<counter_3>counter</counter_3></t>"),
                 QStringLiteral("INNumberFormatClient"));
    setParameter(*context, QStringLiteral("<t>I<counter_3>counter</counter_3></t>"),
                 QStringLiteral("INNumberFormatItem"));
    setParameter(*context, QStringLiteral("<t>P<counter_3>counter</counter_3></t>"),
                 QStringLiteral("INNumberFormatProject"));
    auto *client = insert<MOClient>();
    auto *item = insert<MOItem>();
    auto *project = insert<MOProject>();

    INNumberRoll::assignNextNumberToEntity(*client);
    INNumberRoll::assignNextNumberToEntity(*item);
    INNumberRoll::assignNextNumberToEntity(*project);

    EXPECT_EQ(client->nr(), QStringLiteral("C011"));
    EXPECT_EQ(item->nr(), QStringLiteral("I201"));
    EXPECT_EQ(project->nr(), QStringLiteral("P001")) << "a missing counter counts as 0";
    EXPECT_EQ(parameter(*context, QStringLiteral("INCounterClient")), qint64(11));
    EXPECT_EQ(parameter(*context, QStringLiteral("INCounterItem")), qint64(201));
    EXPECT_EQ(parameter(*context, QStringLiteral("INCounterProject")), qint64(1));
}

TEST_F(INNumberRollTest, TearNextNumber_ReadsEveryStoredKindOfCounter)
{
    // Each case stores the counter as a different variant type; text and reals that hold a number
    // continue from it, while a missing value, zero and text that does not parse all start at 1.
    const struct
    {
        const char *name;
        QVariant stored;
        qint32 next;
    } cases[] = {
        { "missing", QVariant(), 1 }, { "integer", qint64(41), 42 },
        { "zero", qint64(0), 1 },     { "text of a number", QStringLiteral("41"), 42 },
        { "real", 41.0, 42 },         { "text that is no number", QStringLiteral("many"), 1 },
    };
    for (const auto &c : cases) {
        setParameter(*context, c.stored, QStringLiteral("INCounterItem"));
        // The roll is built after each write so that it reads the value this case just stored.
        INNumberRoll roll(*context, QStringLiteral("Item"));
        EXPECT_EQ(roll.tearNextNumber(), c.next) << c.name;
        // Whatever type was stored, the counter written back is a qint64.
        EXPECT_EQ(parameter(*context, QStringLiteral("INCounterItem")), qint64(c.next)) << c.name;
    }
}

TEST_F(INNumberRollTest, TornCounter_IsStoredAndContinuesAfterReopening)
{
    {
        INNumberRoll roll(*context, QStringLiteral("Client"));
        EXPECT_EQ(roll.tearNextNumber(), 1);
        EXPECT_EQ(roll.tearNextNumber(), 2);
    }
    // Saving and reopening reloads the store, so getting 3 shows the torn counter was persisted
    // and not only held by the first roll.
    save();
    open();
    INNumberRoll roll(*context, QStringLiteral("Client"));
    EXPECT_EQ(roll.tearNextNumber(), 3);
}

// The root tag differs from the <t> of the other formats, so this format does not parse; the
// counter is still used up, and the number "old" is overwritten with a null string.
TEST_F(INNumberRollTest, FormatThatDoesNotParse_GivesNoNumberButConsumesTheCounter)
{
    setParameter(*context, QStringLiteral("<x><counter_4>counter</counter_4></x>"),
                 QStringLiteral("INNumberFormatItem"));
    auto *item = insert<MOItem>();
    item->setNr(QStringLiteral("old"));

    INNumberRoll::assignNextNumberToEntity(*item);

    EXPECT_TRUE(item->nr().isNull());
    EXPECT_EQ(item->counterValue(), 1);
    EXPECT_EQ(parameter(*context, QStringLiteral("INCounterItem")), qint64(1));
}

// With no format parameter the counter still advances to 1, and the number is an empty but
// non-null string, unlike the unparsable format above.
TEST_F(INNumberRollTest, MissingFormat_GivesAnEmptyNumber)
{
    auto *project = insert<MOProject>();

    INNumberRoll::assignNextNumberToEntity(*project);

    EXPECT_EQ(project->counterValue(), 1);
    EXPECT_TRUE(project->nr().isEmpty());
    EXPECT_FALSE(project->nr().isNull());
}

TEST_F(INNumberRollTest, DateTokens_ShowTheMomentOfNumbering)
{
    setParameter(*context, QStringLiteral("<t>K<date_Y>year</date_Y>-<counter_3>counter</counter_3></t>"),
                 QStringLiteral("INNumberFormatClient"));
    auto *client = insert<MOClient>();

    // The moment passed in, not the current time, feeds the year token, so the expected number is
    // fixed.
    INNumberRoll::assignNextNumberToEntity(*client, QDateTime(QDate(2031, 5, 15), QTime(12, 0)));

    EXPECT_EQ(client->nr(), QStringLiteral("K2031-001"));
}
