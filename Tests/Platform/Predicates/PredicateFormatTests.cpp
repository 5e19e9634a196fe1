/*
 * Tests the textual side of predicates: parsing formats, printing them with predicateFormat,
 * structural equality and error reporting. Most cases use the parsed helper, which records a parse
 * failure and returns null so the caller can ASSERT. Round trips parse, print and parse again,
 * then require equal predicates and identical second printing. Other tests inspect the tree
 * through CompoundPredicate, ComparisonPredicate and Expression, and rewrite comparisons. They
 * also check error positions, %K arguments, nesting bounds and standalone expressions.
 */
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "Platform/Predicates/Expression.h"
#include "Platform/Predicates/Predicate.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

// The failure check here is only EXPECT, so the test goes on; callers must check the result before
// dereferencing it.
PredicatePtr parsed(const QString &format, const QVariantList &arguments = {})
{
    Error error;
    PredicatePtr predicate = Predicate::parse(format, arguments, &error);
    EXPECT_TRUE(predicate) << format.toStdString() << ": " << error.localizedDescription().toStdString();
    return predicate;
}

} // namespace

TEST(PredicateFormat, RoundTrip_ParsePrintParseGivesAnEqualPredicate)
{
    // The formats mix alternate spellings, escapes in both quote styles and reserved words used as
    // keys behind #. They also use variables, FUNCTION and CAST calls, and number literals beyond
    // 64-bit range, all of which must survive printing.
    const char *const formats[] = {
        "gross > 100",
        "client.name BEGINSWITH[c] 'ann'",
        "client.name ENDSWITH[d] \"arzte\" AND net <= 5.25",
        "name CONTAINS[cd] 'x' OR name LIKE 'a*?' OR name MATCHES '^[a-z]+\\\\d$'",
        "nr IN {'9', '10', \"1\\\"1\"}",
        "'b' IN tags",
        "net BETWEEN {-5, 1e3}",
        "ANY lineItems.quantity > 3",
        "ALL lineItems.quantity >= 0",
        "NONE lineItems.item.name == 'Gadget'",
        "lineItems.@count == 3 AND lineItems.@sum.price < 30.75",
        "note == nil AND isSent == YES AND isAttachable != NO",
        "NOT (a == 1 OR b == 2) AND !c == 3",
        "(a == 1 AND b == 2) AND c == 3",
        "a == 1 AND (b == 2 OR c == 3 OR (d == 4 AND e == 5))",
        "TRUEPREDICATE",
        "FALSEPREDICATE OR x == 1",
        "net > $LIMIT AND $source.name == 'Widget'",
        "SELF == $object",
        "entryDate between FUNCTION(now(),'rangeForCurrentDay')",
        "paymentDate BETWEEN FUNCTION(now(), \"rangeForCurrentMonth\")",
        "entryDate BETWEEN FUNCTION(CAST('2026-03-10T00:00:00.000Z', 'Date'), 'rangeForCurrentDay')",
        "entryDate >= CAST('2026-03-11T00:00:00.000Z', 'Date')",
        "FUNCTION($source, 'migratedValue:', 2, 'x') == 'y'",
        "#in == 1 AND client.#like == 'x' AND #self.name == 'n'",
        "value == {1, $x}",
        "text == 'tab\\tnewline\\nquote\\'backslash\\\\'",
        "context like 'Client' and not name like '@counter'",
        "context in {'Entry', 'Item'} and not name like '@*'",
        "paymentStatus in {'overdue', 'open', 'partial'}",
        "%@ in destinationEntries and (entryType.isAttachable == nil or entryType.isAttachable == NO)",
        "amount == 12345678901234567890123.45",
        "count == 99999999999999999999",
        "data == CAST('AAEC', 'Data')",
    };
    for (const char *format : formats) {
        SCOPED_TRACE(format);
        // Both parses get the same one-element argument list; only the format with %@ consumes it,
        // and the others leave it unused.
        const PredicatePtr first = parsed(QString::fromUtf8(format), { QStringLiteral("argument") });
        ASSERT_TRUE(first);
        const QString printed = first->predicateFormat();
        SCOPED_TRACE(printed.toStdString());
        const PredicatePtr second = parsed(printed, { QStringLiteral("argument") });
        ASSERT_TRUE(second);
        // Equality is structural, not textual. The next check then requires that printing a
        // reparsed predicate gives the very same text, so printing settles after one pass.
        EXPECT_TRUE(*first == *second);
        EXPECT_EQ(second->predicateFormat(), printed); // printing is stable
    }
}

TEST(PredicateFormat, RoundTrip_OfConstantsFromArguments)
{
    // The second parse gets no arguments, so each constant must print as literal text that reads
    // back equal. That includes a negative Decimal with three decimals, 1e-9, a date with
    // milliseconds, a list holding nil, and bytes including zero.
    const QDateTime date(QDate(2026, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    const QVariantList arguments {
        QVariant::fromValue(Decimal::fromString(u"-0.005")),
        0.1,
        1e-9,
        qint64(-42),
        true,
        QStringLiteral("quote \" and \\ and ü"),
        date,
        QVariantList { 1, QStringLiteral("x"), QVariant() },
        QByteArray("\x00\xff", 2),
    };
    for (const QVariant &argument : arguments) {
        SCOPED_TRACE(argument.toString().toStdString());
        const PredicatePtr first = parsed(QStringLiteral("value == %@"), { argument });
        ASSERT_TRUE(first);
        const PredicatePtr second = parsed(first->predicateFormat());
        ASSERT_TRUE(second);
        EXPECT_TRUE(*first == *second) << first->predicateFormat().toStdString();
    }
}

TEST(PredicateFormat, Printing_UsesTheCanonicalForms)
{
    struct Case
    {
        const char *format, *printed;
    };
    // =, &&, || and =< print as ==, AND, OR and <=. SOME prints as ANY and NONE as NOT ANY; true
    // and NULL print as YES and nil. Strings get double quotes, 1.50 drops its trailing zero and a
    // leading SELF. is dropped. The parentheses around the AND pair show that AND binds tighter
    // than OR.
    const Case cases[] = {
        { "a = 1 && b <> 2 || !c =< 3", "(a == 1 AND b != 2) OR NOT c <= 3" },
        { "name like[cd] 'x'", "name LIKE[cd] \"x\"" },
        { "SOME items.value => 1.50", "ANY items.value >= 1.5" },
        { "NONE items.value < 0", "NOT ANY items.value < 0" },
        { "x == true AND y == FALSE AND z == NULL", "x == YES AND y == NO AND z == nil" },
        { "SELF.name == 'a'", "name == \"a\"" },
        { "entryDate between FUNCTION(now(),'rangeForCurrentDay')",
          "entryDate BETWEEN FUNCTION(now(), \"rangeForCurrentDay\")" },
        { "#and == 1", "#and == 1" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        const PredicatePtr predicate = parsed(QString::fromUtf8(c.format));
        ASSERT_TRUE(predicate);
        EXPECT_EQ(predicate->predicateFormat(), QString::fromUtf8(c.printed));
    }
}

// Three conjuncts become one AND of three subpredicates. In FUNCTION(now(),
// 'rangeForCurrentMonth') the quoted second argument becomes the function name and the first
// argument its operand; now() is a function with no operand.
TEST(PredicateFormat, Structure_IsOpenToInspection)
{
    const PredicatePtr predicate
        = parsed(QStringLiteral("entryDate BETWEEN FUNCTION(now(), 'rangeForCurrentMonth') AND "
                                "a == 1 AND b == 2"));
    const auto *compound = dynamic_cast<const CompoundPredicate *>(predicate.get());
    ASSERT_TRUE(compound);
    EXPECT_EQ(compound->type(), CompoundPredicate::Type::And);
    ASSERT_EQ(compound->subpredicates().size(), 3); // one AND of three, not nested pairs
    const auto *between = dynamic_cast<const ComparisonPredicate *>(compound->subpredicates().at(0).get());
    ASSERT_TRUE(between);
    EXPECT_EQ(between->operatorType(), ComparisonPredicate::Operator::Between);
    EXPECT_EQ(between->leftExpression()->type(), Expression::Type::KeyPath);
    const ExpressionPtr &right = between->rightExpression();
    ASSERT_EQ(right->type(), Expression::Type::Function);
    EXPECT_EQ(right->function(), QStringLiteral("rangeForCurrentMonth"));
    ASSERT_TRUE(right->operand());
    EXPECT_EQ(right->operand()->type(), Expression::Type::Function);
    EXPECT_EQ(right->operand()->function(), QStringLiteral("now"));
    EXPECT_FALSE(right->operand()->operand());
}

TEST(PredicateFormat, ChangingComparisons_KeepsCompoundShapeAndOrder)
{
    const PredicatePtr predicate
        = parsed(QStringLiteral("entryStatus == 'sent' AND totalPriceIncludingTax > 5 AND NOT other == 1"));
    // The callback returns each comparison unchanged, a replacement, or nullptr to drop it.
    // entryStatus == 'sent' becomes isSent == YES, since the constant equals sent.
    // totalPriceIncludingTax > 5 becomes gross > 5, keeping its right side, operator, modifier and
    // options. other == 1 is dropped.
    const PredicatePtr changed = predicate->predicateByChangingComparisons(
        [](const std::shared_ptr<const ComparisonPredicate> &comparison) -> PredicatePtr {
            const ExpressionPtr &left = comparison->leftExpression();
            // Only comparisons with a key-path left side are rewritten; others pass through as
            // they are.
            if (left->type() != Expression::Type::KeyPath)
                return comparison;
            if (left->keyPath() == QLatin1String("entryStatus")) {
                const bool sent = comparison->rightExpression()->constantValue() == QStringLiteral("sent");
                return ComparisonPredicate::create(Expression::keyPath(QStringLiteral("isSent")),
                                                   Expression::constant(sent), comparison->operatorType(),
                                                   comparison->modifier(), comparison->options());
            }
            if (left->keyPath() == QLatin1String("other"))
                return nullptr;
            return ComparisonPredicate::create(Expression::keyPath(QStringLiteral("gross")),
                                               comparison->rightExpression(), comparison->operatorType(),
                                               comparison->modifier(), comparison->options());
        });
    ASSERT_TRUE(changed);
    // The NOT whose only comparison is left out disappears with it.
    EXPECT_EQ(changed->predicateFormat(), QStringLiteral("isSent == YES AND gross > 5"));
}

TEST(PredicateFormat, Equality_SeesKindsOperatorsOptionsAndConstants)
{
    // a == 1 and a = 1.0 are equal because numeric constants compare by value. Yet 1 differs from
    // '1' and from YES, even though evaluation matches isSent == 1. Options, modifiers, AND versus
    // OR and key-path depth all count too.
    EXPECT_TRUE(*parsed(QStringLiteral("a == 1")) == *parsed(QStringLiteral("a = 1.0")));
    EXPECT_FALSE(*parsed(QStringLiteral("a == 1")) == *parsed(QStringLiteral("a == '1'")));
    EXPECT_FALSE(*parsed(QStringLiteral("a == 1")) == *parsed(QStringLiteral("a == YES")));
    EXPECT_FALSE(*parsed(QStringLiteral("a LIKE 'x'")) == *parsed(QStringLiteral("a LIKE[c] 'x'")));
    EXPECT_FALSE(*parsed(QStringLiteral("ANY a == 1")) == *parsed(QStringLiteral("ALL a == 1")));
    EXPECT_FALSE(*parsed(QStringLiteral("a == 1 AND b == 1")) == *parsed(QStringLiteral("a == 1 OR b == 1")));
    EXPECT_FALSE(*parsed(QStringLiteral("a.b == 1")) == *parsed(QStringLiteral("a == 1")));
    // A one-element compound says what its subpredicate says.
    const PredicatePtr single = CompoundPredicate::andPredicate({ parsed(QStringLiteral("a == 1")) });
    EXPECT_TRUE(*single == *parsed(QStringLiteral("a == 1")));
    // An AND with no subpredicates equals TRUEPREDICATE.
    EXPECT_TRUE(*CompoundPredicate::andPredicate({}) == *Predicate::truePredicate());
    // Built by hand, a one-element OR around an AND still prints with the parentheses the AND needs.
    const PredicatePtr nested = CompoundPredicate::andPredicate(
        { parsed(QStringLiteral("x == 1")),
          CompoundPredicate::orPredicate({ parsed(QStringLiteral("a == 1 AND b == 2")) }) });
    EXPECT_EQ(nested->predicateFormat(), QStringLiteral("x == 1 AND (a == 1 AND b == 2)"));
    EXPECT_TRUE(*nested == *parsed(nested->predicateFormat()));
    // isEqual counts two null pointers as equal.
    EXPECT_TRUE(isEqual(nullptr, nullptr));
}

TEST(PredicateFormat, Malformed_GivesAClearError)
{
    struct Case
    {
        const char *format;
        qsizetype position;
    };
    // Each position is the character index where parsing failed. In net == it is 6, the end of the
    // text; in net == 12abc it is 9, the a after the digits. In FUNCTION(now()) == 1 it is 14, the
    // closing parenthesis where a second argument was due; in the Number CAST it is 15, the type
    // name.
    const Case cases[] = {
        { "", 0 },
        { "   ", 0 },
        { "net ==", 6 },
        { "== 5", 0 },
        { "net = = 5", 6 },
        { "(net == 5", 9 },
        { "net == 5)", 8 },
        { "net == 5 AND", 12 },
        { "net LIKE[x] 'a'", 9 },
        { "name == 'unterminated", 8 },
        { "name == \"bad \\u12\"", 13 },
        { "net == %@", 7 },
        { "net == %q", 7 },
        { "FUNCTION(now()) == 1", 14 },
        { "FUNCTION(now(), name) == 1", 16 },
        { "net BETWEEN", 11 },
        { "a.b. == 1", 5 },
        { "# == 1", 0 },
        { "net == 1e999999", 7 },
        { "net == 12abc", 9 },
        { "d == CAST('tomorrow', 'Date')", 10 },
        { "d == CAST('x', 'Number')", 15 },
        { "net ^ 5", 4 },
        { "AND == 1", 0 },
        { "net == 5 net == 6", 9 },
        { "{1, 2} == ", 10 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        Error error;
        EXPECT_FALSE(Predicate::parse(QString::fromUtf8(c.format), {}, &error));
        EXPECT_FALSE(error.isNull());
        // Every message opens with The filter “ and the userInfo carries the failure position.
        EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("The filter “")))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(error.userInfo().value(QStringLiteral("position")).toLongLong(), c.position)
            << error.localizedDescription().toStdString();
    }
    // Without an error to fill, a bad format still just gives null.
    EXPECT_FALSE(Predicate::parse(QStringLiteral("net ==")));
}

TEST(PredicateFormat, KeyPathArgument_MustBeWritableAsAKeyPath)
{
    // %K takes dotted names only: anything else could not be printed back ("0.25" reads as a number).
    const char *const refused[] = { "0.25", "42", "", "a b", "a..b", "a.", ".a", "@", "client.na-me", "#in" };
    // Each refused name fails at position 0, and it also fails after client., so a dotted prefix
    // does not make it acceptable. Null and integer arguments are refused as well.
    for (const char *keyPath : refused) {
        SCOPED_TRACE(keyPath);
        Error error;
        EXPECT_FALSE(Predicate::parse(QStringLiteral("%K == 1"), { QString::fromUtf8(keyPath) }, &error));
        EXPECT_EQ(error.userInfo().value(QStringLiteral("position")).toLongLong(), 0);
        EXPECT_FALSE(Predicate::parse(QStringLiteral("client.%K == 1"), { QString::fromUtf8(keyPath) }));
    }
    EXPECT_FALSE(Predicate::parse(QStringLiteral("%K == 1"), { QVariant() }));
    EXPECT_FALSE(Predicate::parse(QStringLiteral("%K == 1"), { 42 }));
    // Found by the parser fuzz target: the second key path came from the number 42 and printed as "name == 42".
    EXPECT_FALSE(Predicate::parse(QStringLiteral("%K ==%K"), { QStringLiteral("name"), qint64(42) }));
    // The accepted names include an @sum path, a leading underscore, the keyword in and non-ASCII
    // letters; each must reparse from its printed form to an equal predicate.
    const char *const accepted[] = { "client.name", "lineItems.@sum.total", "in", "_x9", "Größe" };
    for (const char *keyPath : accepted) {
        SCOPED_TRACE(keyPath);
        const PredicatePtr predicate = parsed(QStringLiteral("%K == 1"), { QString::fromUtf8(keyPath) });
        ASSERT_TRUE(predicate);
        const PredicatePtr again = parsed(predicate->predicateFormat());
        ASSERT_TRUE(again);
        EXPECT_TRUE(*predicate == *again) << predicate->predicateFormat().toStdString();
    }
}

TEST(PredicateFormat, DeepNesting_IsRefusedNotOverflowed)
{
    // Parentheses, chained NOT and opening braces are all refused when deep; the test requires an
    // error, not a crash. The bound lies between 50 levels, which parse, and 50000, which do not.
    const QString deep = QString(QStringLiteral("(")).repeated(100000) + QStringLiteral("a == 1")
        + QString(QStringLiteral(")")).repeated(100000);
    Error error;
    EXPECT_FALSE(Predicate::parse(deep, {}, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("nested too deeply")));
    EXPECT_FALSE(Predicate::parse(QStringLiteral("NOT ").repeated(50000) + QStringLiteral("a == 1")));
    EXPECT_FALSE(Predicate::parse(QStringLiteral("a == ") + QStringLiteral("{").repeated(50000)));
    // Within the bound, nesting is fine.
    EXPECT_TRUE(Predicate::parse(QStringLiteral("(").repeated(50) + QStringLiteral("a == 1")
                                 + QStringLiteral(")").repeated(50)));
}

// Expression::parse reads a single expression, not a comparison. Each case is evaluated with no
// object and only the variables map, so $source resolves to that map and a missing key gives an
// invalid QVariant. A trailing == or two bare words are refused with a message that begins The
// expression.
TEST(ExpressionParse, StandaloneExpressions_EvaluateAgainstVariables)
{
    const QVariantMap source { { QStringLiteral("name"), QStringLiteral("Ada") },
                               { QStringLiteral("tax"), 19 } };
    const QVariantMap variables { { QStringLiteral("source"), source } };
    struct Case
    {
        const char *format;
        QVariant expected;
    };
    const Case cases[] = {
        { "$source.name", QStringLiteral("Ada") },
        { "$source.tax", 19 },
        { "'fixed'", QStringLiteral("fixed") },
        { "$source.missing", QVariant() },
    };
    for (const Case &c : cases) {
        Error error;
        const ExpressionPtr expression = Expression::parse(QString::fromLatin1(c.format), &error);
        ASSERT_TRUE(expression) << c.format << ": " << error.toString().toStdString();
        EXPECT_EQ(expression->evaluate(QVariant(), variables), c.expected) << c.format;
    }
    for (const char *bad : { "", "$source.name ==", "a b" }) {
        Error error;
        EXPECT_FALSE(Expression::parse(QString::fromLatin1(bad), &error)) << bad;
        EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("The expression"))) << bad;
    }
}
