/*
 * Checks that printing several documents leaves out those without a layout, names each one
 * skipped, and prints the rest. The fixture turns each progress call into a line of text in steps,
 * so a test can compare the whole sequence at once. Each test calls entriesPDF first, then perform
 * on the same documents, after clearing steps where it checks them again.
 */
#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Workbench/Documents/INPrintEntriesAction.h"

namespace {

class INPrintEntriesActionTest : public DocumentsTest
{
protected:
    // Records the progress calls as text: "begin 3", "1 RE-1", …, "end".
    INPrintEntriesAction::Progress recording()
    {
        // Each lambda captures this and appends to steps in call order, so the returned Progress
        // must not outlive the fixture.
        return { [this](int maximum) { steps.append(QStringLiteral("begin %1").arg(maximum)); },
                 [this](int done, const QString &title) { steps.append(QStringLiteral("%1 %2").arg(done).arg(title)); },
                 [this] { steps.append(QStringLiteral("end")); } };
    }
    QStringList steps;
};

// Documents without a layout are skipped and named; the others print as one job; the progress ends.
TEST_F(INPrintEntriesActionTest, SeveralDocuments_SkipThoseWithoutALayoutAndPrintTheRest)
{
    MOEntry *second = makeInvoice({ { QStringLiteral("Printing"), QStringLiteral("2"), QStringLiteral("40") } });
    MOEntry *third = makeInvoice({ { QStringLiteral("Binding"), QStringLiteral("1"), QStringLiteral("15") } });
    invoice->setNr(QStringLiteral("RE-1"));
    second->setNr(QStringLiteral("RE-2"));
    second->setLayout(nullptr);
    INPrintEntriesAction action(services());
    QStringList skipped;
    Error error;
    // Progress counts all three documents, the skipped one too; the third has no number set, so
    // its step reads "3 " with an empty title.
    const QByteArray pdf = action.entriesPDF({ invoice, second, third }, recording(), &skipped, &error);
    EXPECT_FALSE(pdf.isEmpty()) << error.toString().toStdString();
    // A skipped document is named by its type's label, a space, then its number.
    EXPECT_EQ(skipped, QStringList { second->entryType()->label() + QStringLiteral(" RE-2") });
    EXPECT_EQ(steps,
              (QStringList { QStringLiteral("begin 3"), QStringLiteral("1 RE-1"), QStringLiteral("2 RE-2"),
                             QStringLiteral("3 "), QStringLiteral("end") }));

    steps.clear();
    bool printed = false;
    action.perform({ invoice, second, third }, &window, [&](bool done) { printed = done; });
    EXPECT_TRUE(printed);
    ASSERT_EQ(printing.jobTitles.size(), 1);
    EXPECT_TRUE(printing.jobTitles.first().isEmpty());
    ASSERT_EQ(alerts.alerts.size(), 1) << "the skipped document is named";
    EXPECT_TRUE(alerts.alerts.first().informativeText.contains(QStringLiteral("RE-2")));
}

TEST_F(INPrintEntriesActionTest, NothingPrintable_EndsTheProgressAndReportsIt)
{
    invoice->setLayout(nullptr);
    INPrintEntriesAction action(services());
    QStringList skipped;
    Error error;
    // With nothing printable the PDF is empty and error is set, yet "end" is still the last step
    // and comes exactly once.
    EXPECT_TRUE(action.entriesPDF({ invoice }, recording(), &skipped, &error).isEmpty());
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(steps.last(), QStringLiteral("end"));
    EXPECT_EQ(steps.count(QStringLiteral("end")), 1);

    bool printed = true;
    action.perform({ invoice }, &window, [&](bool done) { printed = done; });
    // perform tells its callback false, starts no print job and shows one alert.
    EXPECT_FALSE(printed);
    EXPECT_TRUE(printing.jobTitles.isEmpty());
    EXPECT_EQ(alerts.alerts.size(), 1);
}

} // namespace
