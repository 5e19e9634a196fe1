/*
 * Tests PredicateEditorController, which turns a tree of editor rows into one predicate and back,
 * using row templates for text, number, date-range, exact-date, date-compare and boolean rows.
 * setObjectValue() maps a stored predicate onto rows by asking each template how well it matches,
 * and objectValue() rebuilds the predicate from the rows. The tests check that every template
 * shape and every compound survive that round trip and their archive. They also check that day
 * pickers store midnights, that predicates no template can show are kept read-only, and that
 * editing calls and group removal keep the tree and the change signals consistent.
 */
#include "ViewsAndControls/PredicateEditor/PredicateEditorController.h"

#include "Additions/DateAdditions.h"
#include "Additions/DateFunctions.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "ViewsAndControls/PredicateEditor/INPredicateEditorRowTemplates.h"

#include <gtest/gtest.h>

namespace {

using Op = ComparisonPredicate::Operator;
using Kind = PredicateRowTemplate::RightKind;

// Local midnight expressed in UTC, the form the date templates store, so the expectations hold in
// any time zone.
QDateTime localMidnight(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0)).toUTC();
}

// The templates of a report filter: plain text and number rows and the four stored shapes.
QList<std::shared_ptr<const PredicateRowTemplate>> reportTemplates()
{
    // The three date templates at indexes 2, 3 and 4 share both date fields; the boolean template
    // is at 5, and later tests pick templates by these indexes.
    const QStringList dates = {QStringLiteral("entryDate"), QStringLiteral("dueDate")};
    return {
        std::make_shared<PredicateRowTemplate>(QStringList{QStringLiteral("nr"), QStringLiteral("client.name")},
                                               QList<PredicateRowTemplate::Operator>{{Op::Contains, QStringLiteral("contains")},
                                                                                     {Op::BeginsWith, QStringLiteral("begins with")},
                                                                                     {Op::EqualTo, QStringLiteral("is")}},
                                               Kind::Text, QVariantList{}, QStringList{}, ValueComparison::CaseInsensitive),
        std::make_shared<PredicateRowTemplate>(QStringList{QStringLiteral("gross")},
                                               QList<PredicateRowTemplate::Operator>{{Op::LessThan, QStringLiteral("is less than")},
                                                                                     {Op::GreaterThan, QStringLiteral("is greater than")}},
                                               Kind::Number),
        std::make_shared<INPredicateEditorDateRangeRowTemplate>(dates),
        std::make_shared<INPredicateEditorExactDateRowTemplate>(dates),
        std::make_shared<INPredicateEditorCompareDateRowTemplate>(dates),
        std::make_shared<INPredicateEditorBoolRowTemplate>(QStringList{QStringLiteral("isPaid")}),
    };
}

// Gives two or more right-hand values per template kind for the round-trip test: each constant
// index, a non-empty and an empty text, an integer and a floating number, or two midnights.
QVariantList sampleRightValues(const PredicateRowTemplate &rowTemplate)
{
    switch (rowTemplate.rightKind()) {
    case Kind::Constants: {
        QVariantList indexes;
        for (qsizetype i = 0; i < rowTemplate.constants().size(); ++i)
            indexes.append(int(i));
        return indexes;
    }
    case Kind::Text:
        // The empty string checks that an empty value still round-trips as its own row.
        return {QStringLiteral("A-17"), QString(QLatin1String(""))};
    case Kind::Number:
        // One qint64 and one double, so both numeric variant types are tried.
        return {qint64(250), 12.5};
    case Kind::Date:
        return {localMidnight(2024, 3, 10), localMidnight(2024, 12, 31)};
    }
    // Reached only for a kind outside the switch; it gives no values, so no shapes are counted for
    // that kind.
    return {};
}

struct ControllerFixture : ::testing::Test {
    PredicateEditorController controller;
    // Each test starts with the report templates installed.
    ControllerFixture() { controller.setRowTemplates(reportTemplates()); }
};

} // namespace

TEST_F(ControllerFixture, EveryShapeOffered_BecomesAPredicateAndComesBackAsTheSameRow)
{
    int shapes = 0;
    for (qsizetype t = 0; t < controller.rowTemplates().size(); ++t) {
        const PredicateRowTemplate &rowTemplate = *controller.rowTemplates().at(t);
        for (int left = 0; left < rowTemplate.keyPaths().size(); ++left) {
            for (int op = 0; op < rowTemplate.operators().size(); ++op) {
                for (const QVariant &right : sampleRightValues(rowTemplate)) {
                    const PredicateRowTemplate::RowValues values{left, op, right};
                    // Builds the predicate this template stores for the key path, operator and
                    // value, then feeds it back to check that it maps to the same template and the
                    // same row values.
                    const PredicatePtr stored = rowTemplate.predicateForRow(values);
                    ASSERT_TRUE(stored);
                    SCOPED_TRACE(stored->predicateFormat().toStdString());
                    ASSERT_TRUE(controller.setObjectValue(stored));
                    // A single predicate comes back as the root's first row, path {0}.
                    const PredicateEditorController::Row *row = controller.rowAt({0});
                    ASSERT_NE(row, nullptr);
                    EXPECT_EQ(row->templateIndex, t);
                    EXPECT_TRUE(row->values == values);
                    EXPECT_TRUE(isEqual(controller.objectValue(), stored));
                    // The stored form survives its archive, as smart collections keep it.
                    EXPECT_TRUE(isEqual(Predicate::fromArchivedData(stored->archivedData()), stored));
                    ++shapes;
                }
            }
        }
    }
    // One shape per key path, operator and sample value. For example, the text template gives 2
    // key paths × 3 operators × 2 texts = 12, and the six products add up to 12 + 4 + 12 + 4 + 8 +
    // 4 = 44.
    EXPECT_EQ(shapes, 2 * 3 * 2 + 2 * 2 + 2 * 6 + 2 * 2 + 2 * 2 * 2 + 2 * 2);
}

TEST_F(ControllerFixture, CompoundsOfEveryKind_ComeBackAsTheyWereStored)
{
    const char *formats[] = {
        "(nr CONTAINS[c] \"A\" OR gross > 5) AND NOT isPaid == YES",
        "NOT (nr BEGINSWITH[c] \"X\" OR client.name ==[c] \"Y\")",
        "entryDate BETWEEN FUNCTION(now(), \"rangeForPreviousMonth\") OR (gross < 10 AND dueDate < %@)",
        "NOT entryDate BETWEEN FUNCTION(%@, \"rangeForCurrentDay\")",
    };
    for (const char *format : formats) {
        Error error;
        const PredicatePtr stored
            = Predicate::parse(QString::fromLatin1(format), {localMidnight(2024, 3, 10)}, &error);
        ASSERT_TRUE(stored) << format << " " << error.toString().toStdString();
        EXPECT_TRUE(controller.setObjectValue(stored)) << format;
        // Equality is checked rather than format text, so the nesting, the NOT and the [c] options
        // must all survive.
        EXPECT_TRUE(isEqual(controller.objectValue(), stored))
            << format << " came back as " << controller.objectValue()->predicateFormat().toStdString();
    }
}

TEST_F(ControllerFixture, IsAfterADay_IsStoredAsTheNextMidnightAndShowsThatDay)
{
    const auto &compare = *controller.rowTemplates().at(4);
    const QDateTime march10Afternoon = QDateTime(QDate(2024, 3, 10), QTime(15, 20)).toUTC();
    // Key path 0 (entryDate) with operator 1 (is after) and a 15:20 time is stored as >= the next
    // local midnight, March 11. shownDate() turns that back into March 10 for display.
    const auto after = std::dynamic_pointer_cast<const ComparisonPredicate>(compare.predicateForRow({0, 1, march10Afternoon}));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->operatorType(), Op::GreaterThanOrEqualTo);
    EXPECT_EQ(after->rightExpression()->constantValue().toDateTime(), localMidnight(2024, 3, 11));
    EXPECT_EQ(INPredicateEditorCompareDateRowTemplate::shownDate(*after), localMidnight(2024, 3, 10));

    // Operator 0 (is before) stores < that same day's midnight.
    const auto before = std::dynamic_pointer_cast<const ComparisonPredicate>(compare.predicateForRow({0, 0, march10Afternoon}));
    EXPECT_EQ(before->operatorType(), Op::LessThan);
    EXPECT_EQ(before->rightExpression()->constantValue().toDateTime(), localMidnight(2024, 3, 10)); // time dropped
}

TEST_F(ControllerFixture, RangeAndExactDatePredicates_AreClaimedOnlyByTheirOwnTemplates)
{
    const auto &range = *controller.rowTemplates().at(2);
    const auto &exact = *controller.rowTemplates().at(3);
    const auto &compare = *controller.rowTemplates().at(4);
    // Constant index 2 is This Month in the titles checked further down, which matches the format
    // asserted at the end.
    const PredicatePtr rangePredicate = range.predicateForRow({0, 0, 2});
    const PredicatePtr exactPredicate = exact.predicateForRow({0, 0, localMidnight(2024, 3, 10)});
    // Each date template claims its own shape with kHighestMatch and returns 0 for the other's, so
    // setObjectValue picks the right template for ranges and exact dates.
    EXPECT_EQ(range.matchForPredicate(*rangePredicate), PredicateRowTemplate::kHighestMatch);
    EXPECT_EQ(exact.matchForPredicate(*rangePredicate), 0);
    EXPECT_EQ(compare.matchForPredicate(*rangePredicate), 0);
    EXPECT_EQ(exact.matchForPredicate(*exactPredicate), PredicateRowTemplate::kHighestMatch);
    EXPECT_EQ(range.matchForPredicate(*exactPredicate), 0);
    EXPECT_EQ(rangePredicate->predicateFormat(), QStringLiteral("entryDate BETWEEN FUNCTION(now(), \"rangeForCurrentMonth\")"));
}

TEST_F(ControllerFixture, StoredRange_StillMeansThePeriodWhenItIsEvaluated)
{
    // The range functions named in FUNCTION(...) are registered before evaluate() is called.
    DateAdditions::registerPredicateFunctions();
    const PredicatePtr thisMonth = controller.rowTemplates().at(2)->predicateForRow({0, 0, 2});
    const QVariantMap today{{QStringLiteral("entryDate"), QDateTime::currentDateTimeUtc()}};
    const QVariantMap longAgo{{QStringLiteral("entryDate"), localMidnight(2001, 1, 1)}};
    // The current time always lies in the current month and 2001 never does, so the check does not
    // depend on the day the test runs.
    EXPECT_TRUE(thisMonth->evaluate(QVariant(today)));
    EXPECT_FALSE(thisMonth->evaluate(QVariant(longAgo)));
}

TEST_F(ControllerFixture, PredicateNoTemplateShows_IsKeptAndNotEditable)
{
    const PredicatePtr stored = Predicate::parse(QStringLiteral("nr == \"1\" AND ANY lineItems.quantity > 5"));
    // ANY lineItems.quantity > 5 matches no template, so the whole predicate is refused as rows.
    EXPECT_FALSE(controller.setObjectValue(stored));
    EXPECT_FALSE(controller.isEditable());
    EXPECT_TRUE(isEqual(controller.objectValue(), stored));
    // While the editor is read-only, addRow() returns an empty path and leaves the stored
    // predicate untouched.
    EXPECT_TRUE(controller.addRow({}).isEmpty());
    EXPECT_TRUE(isEqual(controller.objectValue(), stored));
}

TEST_F(ControllerFixture, ChoosingAnotherOperator_SwitchesTemplatesAndKeepsThePickedDay)
{
    int changes = 0;
    // Counts objectValueChanged emissions; each of the five editing calls below is expected to add
    // exactly one.
    QObject::connect(&controller, &PredicateEditorController::objectValueChanged, [&] { ++changes; });
    const auto path = controller.addRow({});
    controller.setRowKeyPath(path, QStringLiteral("dueDate"));
    const QList<PredicateEditorController::OperatorChoice> choices = controller.operatorChoices(QStringLiteral("dueDate"));
    // "is" (a period), "is exactly", "is before", "is after"
    ASSERT_EQ(choices.size(), 4);
    EXPECT_EQ(choices.at(3).title, QStringLiteral("is after"));
    controller.setRowOperatorChoice(path, 1);
    controller.setRowRightValue(path, localMidnight(2024, 3, 10));
    // Switching from is exactly (1) to is after (3) moves the row to the compare template but
    // keeps March 10, which is then stored as >= March 11.
    controller.setRowOperatorChoice(path, 3);
    EXPECT_TRUE(isEqual(controller.objectValue(), Predicate::parse(QStringLiteral("dueDate >= %@"), {localMidnight(2024, 3, 11)})))
        << controller.objectValue()->predicateFormat().toStdString();
    // One emission per call: addRow, setRowKeyPath, the two setRowOperatorChoice calls and
    // setRowRightValue.
    EXPECT_EQ(changes, 5);
}

TEST_F(ControllerFixture, RemovingTheLastRowOfAGroup_RemovesTheGroup)
{
    controller.addRow({});
    // The group is inserted after row {0}, at {1}, and already holds one row, since a single
    // addRow brings it to two.
    const auto group = controller.addCompoundRow({0});
    ASSERT_EQ(group, (PredicateEditorController::RowPath{1}));
    controller.setCompoundKind(group, PredicateEditorController::CompoundKind::Any);
    controller.addRow({1, 0});
    EXPECT_EQ(controller.root().children.at(1).children.size(), 2);
    controller.removeRow({1, 0});
    // Both calls use {1, 0} because removing the first child moves the second into its place;
    // emptying the group then removes the group itself.
    controller.removeRow({1, 0});
    EXPECT_EQ(controller.root().children.size(), 1);
    controller.removeRow({0});
    EXPECT_FALSE(controller.hasRows());
    // With no rows left, the controller has no predicate at all rather than an empty compound.
    EXPECT_EQ(controller.objectValue(), nullptr);
}

TEST_F(ControllerFixture, Titles_ComeFromTheInternalAndDefaultTables)
{
    // The date-range constants in index order; index 2, This Month, is the one used in the range
    // tests above.
    EXPECT_EQ(controller.rowTemplates().at(2)->constantTitles(),
              (QStringList{QStringLiteral("Today"), QStringLiteral("Yesterday"), QStringLiteral("This Month"),
                           QStringLiteral("Last Month"), QStringLiteral("This Year"), QStringLiteral("Last Year")}));
    EXPECT_EQ(controller.rowTemplates().at(5)->constantTitles(), (QStringList{QStringLiteral("True"), QStringLiteral("False")}));
    EXPECT_EQ(controller.rowTemplates().at(4)->operatorTitles(), (QStringList{QStringLiteral("is before"), QStringLiteral("is after")}));
}
