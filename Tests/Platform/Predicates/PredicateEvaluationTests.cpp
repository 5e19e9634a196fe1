/*
 * Checks what parsed predicates answer when evaluated against in-memory objects, maps and plain
 * values. The fixture builds one entry with a to-one client and three to-many line items that
 * share item objects. Each test parses a format with Predicate::parse and calls evaluate with that
 * entry, a QVariantMap record or a scalar. The big table covers numbers, strings, collections,
 * modifiers, aggregates, nil and dates. Further tests cover null text, object identity, $variables
 * and the undefined-key counters kept on PlainObject.
 */
#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/PlainObject.h"
#include "Platform/Predicates/Predicate.h"
#include "TestDecimals.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// A document with a client (to-one) and three line items (to-many), as fetches see them.
class PredicateEvaluation : public ::testing::Test
{
protected:
    // The line items have quantities 2, 3 and 4 and prices 10.50, 20 and 0.25. So the aggregate
    // rows expect a quantity sum of 9, an average of 3, a price maximum of 20 and a price sum of
    // 30.75.
    PredicateEvaluation()
    {
        widget.set(QStringLiteral("name"), QStringLiteral("Widget"));
        gadget.set(QStringLiteral("name"), QStringLiteral("Gadget"));
        // first and third both hold widget, so a name test over lineItems.item sees Widget twice
        // and Gadget once; NONE ... == 'Gadget' is therefore false.
        const auto line = [](PlainObject &object, qint64 quantity, const char *price, PlainObject &item) {
            object.set(QStringLiteral("quantity"), quantity);
            object.set(QStringLiteral("price"), decimalValue(price));
            object.set(QStringLiteral("item"), item.variant());
        };
        line(first, 2, "10.50", widget);
        line(second, 3, "20", gadget);
        line(third, 4, "0.25", widget);
        // twin has client's exact name but is a separate object, which lets the identity test
        // expect client == %@ to fail for it.
        client.set(QStringLiteral("name"), QStringLiteral("Ann Ärzte"));
        twin.set(QStringLiteral("name"), QStringLiteral("Ann Ärzte"));
        // nr holds text, not a number, so the table expects nr == 10 to be false, while nr == %s
        // with the integer 10 matches.
        entry.set(QStringLiteral("nr"), QStringLiteral("10"));
        entry.set(QStringLiteral("gross"), decimalValue("119.00"));
        entry.set(QStringLiteral("net"), qint64(100));
        entry.set(QStringLiteral("rate"), 0.19);
        entry.set(QStringLiteral("isSent"), true);
        // An invalid QVariant is expected to equal nil, just as a key that was never set does.
        entry.set(QStringLiteral("note"), QVariant());
        // 09:30 UTC is the boundary the date rows probe. Later than 09:00 is true and earlier than
        // 09:30 is false. BETWEEN with 09:30 as its lower end is true, so that bound is inclusive.
        entry.set(QStringLiteral("entryDate"), QDateTime(QDate(2026, 3, 10), QTime(9, 30), Qt::UTC));
        entry.set(QStringLiteral("client"), client.variant());
        entry.set(QStringLiteral("lineItems"), QVariantList { first.variant(), second.variant(), third.variant() });
        // tags is a plain list of strings, so IN and CONTAINS test membership in it; with
        // client.name on the right, IN tests for a substring instead.
        entry.set(QStringLiteral("tags"), QVariantList { QStringLiteral("a"), QStringLiteral("b") });
    }

    PlainObject widget, gadget, first, second, third, client, twin, entry;
};

// One table row: a format, the arguments its % placeholders consume in order, and the boolean
// evaluate must return for the fixture entry.
struct Case
{
    const char *format;
    QVariantList arguments;
    bool expected;
};

} // namespace

TEST_F(PredicateEvaluation, Table_GivesExpectedResults)
{
    // Traces: ALL lineItems.quantity > 2 fails on the first quantity, 2. ANY nothing == 1 is false
    // and ALL nothing == 1 is true, because a missing to-many gives no element to match or to
    // break the rule. isSent == NO OR net == 100 AND rate < 1 holds through net 100 and rate 0.19.
    // gross > 'abc' is false rather than an error.
    const Case cases[] = {
        // Numbers compare numerically across integer, real and Decimal.
        { "gross > 100", {}, true },
        { "gross > 119", {}, false },
        { "gross == 119", {}, true },
        { "gross == 119.0", {}, true },
        { "gross >= 119.001", {}, false },
        { "net == 100.0", {}, true },
        { "rate == 0.19", {}, true },
        { "rate < %@", { decimalValue("0.2") }, true },
        { "gross = %@", { 119.0 }, true },
        { "net BETWEEN {99, 100}", {}, true },
        { "net BETWEEN {101, 200}", {}, false },
        { "net between %@", { QVariantList { decimalValue("99.5"), 100.5 } }, true },
        { "net <> 100", {}, false },
        { "net =< 100 and net => 100", {}, true },
        { "gross > 'abc'", {}, false },
        { "nr == 10", {}, false },
        { "nr == -10", {}, false },
        { "net > -1.5", {}, true },
        // Strings, with options and wildcards.
        { "client.name BEGINSWITH 'Ann'", {}, true },
        { "client.name BEGINSWITH 'ann'", {}, false },
        { "client.name BEGINSWITH[c] 'ann'", {}, true },
        { "client.name ENDSWITH[d] 'Arzte'", {}, true },
        { "client.name ENDSWITH 'arzte'", {}, false },
        { "client.name CONTAINS[cd] 'ARZ'", {}, true },
        { "client.name LIKE 'Ann*'", {}, true },
        { "client.name like 'ann*'", {}, false },
        { "client.name LIKE[c] 'ann ?rzte'", {}, true },
        { "client.name MATCHES 'Ann .*'", {}, true },
        { "client.name MATCHES 'Ann'", {}, false },
        { "client.name MATCHES[c] 'ANN.*'", {}, true },
        { "client.name MATCHES '('", {}, false },
        { "client.name MATCHES %@", { QStringLiteral("A.*e") }, true },
        { "client.name == \"Ann \\u00c4rzte\"", {}, true },
        { "client.name ==[cd] 'ann arzte'", {}, true },
        { "nr IN {'9', '10'}", {}, true },
        { "nr IN %@", { QVariantList { QStringLiteral("9") } }, false },
        { "nr IN %@", { QStringList { QStringLiteral("9"), QStringLiteral("10") } }, true },
        { "nr IN %@", { QVariant::fromValue(QSet<QString> { QStringLiteral("10") }) }, true },
        { "'nn' IN client.name", {}, true },
        { "'b' IN tags", {}, true },
        { "tags CONTAINS 'a'", {}, true },
        { "tags CONTAINS 'c'", {}, false },
        // Modifiers over to-many key paths.
        { "ANY lineItems.quantity > 3", {}, true },
        { "SOME lineItems.quantity > 4", {}, false },
        { "ALL lineItems.quantity > 1", {}, true },
        { "ALL lineItems.quantity > 2", {}, false },
        { "NONE lineItems.item.name == 'Gadget'", {}, false },
        { "NONE lineItems.item.name == 'Other'", {}, true },
        { "ANY lineItems.item.name LIKE[c] 'g*'", {}, true },
        { "ANY nothing == 1", {}, false },
        { "ALL nothing == 1", {}, true },
        // Aggregates.
        { "lineItems.@count == 3", {}, true },
        { "lineItems.@sum.quantity == 9", {}, true },
        { "lineItems.@max.price == 20", {}, true },
        { "lineItems.@avg.quantity == 3", {}, true },
        { "lineItems.@sum.price == 30.75", {}, true },
        // nil and unknown keys.
        { "note == nil", {}, true },
        { "note != NULL", {}, false },
        { "missingKey == nil", {}, true },
        { "client.missing.deeper == nil", {}, true },
        { "missingKey > 5", {}, false },
        { "missingKey BEGINSWITH 'a'", {}, false },
        // Booleans and compounds.
        { "isSent == YES", {}, true },
        { "isSent == true", {}, true },
        { "isSent == 1", {}, true },
        { "isSent = TRUE && net >= 100", {}, true },
        { "NOT isSent == YES OR net < 50", {}, false },
        { "!(isSent == NO)", {}, true },
        { "isSent == NO OR net == 100 AND rate < 1", {}, true },
        { "(isSent == NO OR net == 100) AND rate > 1", {}, false },
        { "TRUEPREDICATE", {}, true },
        { "FALSEPREDICATE OR net == 100", {}, true },
        // Objects compare by identity.
        { "SELF.client.name == 'Ann Ärzte'", {}, true },
        { "%K == 100", { QStringLiteral("net") }, true },
        { "%K.name BEGINSWITH 'Ann'", { QStringLiteral("client") }, true },
        { "net == %d", { 100 }, true },
        { "net == %i", { QStringLiteral("100") }, true },
        { "rate == %f", { 0.19 }, true },
        { "nr == %s", { 10 }, true },
        // Dates.
        { "entryDate > CAST('2026-03-10T09:00:00.000Z', 'Date')", {}, true },
        { "entryDate < CAST(\"2026-03-10T09:30:00Z\", \"Date\")", {}, false },
        { "entryDate BETWEEN %@",
          { QVariantList { QDateTime(QDate(2026, 3, 10), QTime(9, 30), Qt::UTC),
                           QDateTime(QDate(2026, 3, 11), QTime(0, 0), Qt::UTC) } },
          true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        Error error;
        const PredicatePtr predicate = Predicate::parse(QString::fromUtf8(c.format), c.arguments, &error);
        // ASSERT returns from the whole test body, so a refused format stops the remaining rows;
        // the streamed error text says why it was refused.
        ASSERT_TRUE(predicate) << error.localizedDescription().toStdString();
        EXPECT_EQ(predicate->evaluate(entry.variant()), c.expected);
    }
}

// A stored text knows no null (an empty text reads back as ""), so a null QString must match as "" does,
// although Qt answers that a null string does not begin or end with a non-null "". Found by fuzzing: SQL
// and memory fetches disagreed on such an object.
TEST_F(PredicateEvaluation, NullText_MatchesAsTheEmptyText)
{
    // Each row runs four times: with the stored text null or empty, and with the %@ pattern null
    // or empty. That gives 48 evaluations, all of which must agree.
    const struct
    {
        const char *format;
        bool expected;
    } cases[] = {
        { "blank BEGINSWITH %@", true }, { "blank ENDSWITH %@", true },  { "blank ENDSWITH[cd] %@", true },
        { "blank CONTAINS %@", true },   { "%@ IN blank", true },        { "blank IN %@", true },
        { "blank LIKE %@", true },       { "blank MATCHES %@", true },   { "blank == %@", true },
        { "blank != %@", false },        { "blank > %@", false },        { "blank BEGINSWITH[c] %@", true },
    };
    // Traces: blank > %@ is false because two equal texts are not ordered. blank IN %@ is true
    // because IN with a text on the right tests for a substring, and the empty text contains
    // itself.
    for (const QString &blank : { QString(), QStringLiteral("") }) {
        PlainObject record;
        record.set(QStringLiteral("blank"), blank);
        for (const QString &pattern : { QString(), QStringLiteral("") }) {
            for (const auto &c : cases) {
                SCOPED_TRACE(std::string(c.format) + (blank.isNull() ? ", null text" : ", empty text")
                             + (pattern.isNull() ? ", null pattern" : ", empty pattern"));
                const PredicatePtr predicate = Predicate::parse(QString::fromUtf8(c.format), { pattern });
                ASSERT_TRUE(predicate);
                EXPECT_EQ(predicate->evaluate(record.variant()), c.expected);
            }
        }
    }
}

// Object arguments match only that very object: client == %@ fails for twin despite the equal
// name, and client is not among the line items. Here evaluate receives a PlainObject pointer
// rather than its variant.
TEST_F(PredicateEvaluation, ObjectArguments_CompareByIdentity)
{
    EXPECT_TRUE(Predicate::parse(QStringLiteral("client == %@"), { client.variant() })->evaluate(&entry));
    EXPECT_FALSE(Predicate::parse(QStringLiteral("client == %@"), { twin.variant() })->evaluate(&entry));
    EXPECT_TRUE(Predicate::parse(QStringLiteral("%@ IN lineItems"), { second.variant() })->evaluate(&entry));
    EXPECT_FALSE(Predicate::parse(QStringLiteral("%@ IN lineItems"), { client.variant() })->evaluate(&entry));
    EXPECT_TRUE(Predicate::parse(QStringLiteral("SELF == %@"), { entry.variant() })->evaluate(&entry));
    EXPECT_TRUE(Predicate::parse(QStringLiteral("ANY lineItems.item == %@"), { gadget.variant() })->evaluate(&entry));
}

TEST_F(PredicateEvaluation, Variables_ComeFromTheEvaluation)
{
    // One parsed predicate is evaluated under three bindings. With LIMIT 50, net 100 > 50 holds
    // and widget's name is Widget, giving true. With the Decimal 100.5, 100 > 100.5 fails.
    const PredicatePtr predicate = Predicate::parse(QStringLiteral("net > $LIMIT AND $source.name == 'Widget'"));
    ASSERT_TRUE(predicate);
    const QVariantMap low { { QStringLiteral("LIMIT"), 50 }, { QStringLiteral("source"), widget.variant() } };
    const QVariantMap high { { QStringLiteral("LIMIT"), decimalValue("100.5") },
                             { QStringLiteral("source"), widget.variant() } };
    EXPECT_TRUE(predicate->evaluate(entry.variant(), low));
    EXPECT_FALSE(predicate->evaluate(entry.variant(), high));
    EXPECT_FALSE(predicate->evaluate(entry.variant())); // an unset variable is nil
}

// A QVariantMap acts as the evaluated object: its keys read like properties. A key it lacks, such
// as currencySymbol, reads as nil, so comparing it with '€' is false.
TEST_F(PredicateEvaluation, Records_AnswerByTheirKeys)
{
    const QVariantMap record { { QStringLiteral("currencyCode"), QStringLiteral("EUR") },
                               { QStringLiteral("owner"), client.variant() } };
    EXPECT_TRUE(Predicate::parse(QStringLiteral("currencyCode = %@"), { QStringLiteral("EUR") })->evaluate(record));
    EXPECT_TRUE(Predicate::parse(QStringLiteral("owner.name LIKE 'Ann*'"))->evaluate(record));
    EXPECT_FALSE(Predicate::parse(QStringLiteral("currencySymbol = '€'"))->evaluate(record));
    // Anything else evaluates with every key nil.
    EXPECT_TRUE(Predicate::parse(QStringLiteral("name == nil"))->evaluate(QVariant(5)));
    // SELF is the evaluated value itself, so the scalar 5 equals the constant 5.
    EXPECT_TRUE(Predicate::parse(QStringLiteral("SELF == 5"))->evaluate(QVariant(5)));
}

// client is asked once for unknown and entry once for unknown. The counts of one show that deeper
// is never asked of anything, because the key-path walk stops at the first nil without throwing.
TEST_F(PredicateEvaluation, UnknownKeys_GoThroughTheHookAndNeverThrow)
{
    const PredicatePtr predicate = Predicate::parse(QStringLiteral("client.unknown == nil AND unknown.deeper == nil"));
    ASSERT_TRUE(predicate);
    EXPECT_NO_THROW(EXPECT_TRUE(predicate->evaluate(&entry)));
    EXPECT_EQ(client.undefinedReads, 1);
    EXPECT_EQ(entry.undefinedReads, 1);
}
