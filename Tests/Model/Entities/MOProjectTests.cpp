/*
 * Tests of MOProject check that its payment status is the most urgent of its documents' payment
 * statuses, that empty statuses are passed over (an empty result when no document has one), and
 * that observers of the status hear when a document changes.
 */
#include "Model/ChangeRecorder.h"
#include "Model/FigureEntryFixture.h"

#include "Model/Entities/MOProject.h"

namespace {

using MOProjectTest = FigureModelTest;

TEST_F(MOProjectTest, PaymentStatus_IsTheMostUrgentOfItsDocuments)
{
    struct Case
    {
        QStringList statuses;
        const char *status;
    };
    // As the rows show, open, overdue and partial each win over paid, and overdue also wins over
    // partial.
    const Case cases[] = {
        { { "paid", "open" }, "open" },
        { { "partial", "overdue", "paid" }, "overdue" },
        { { "paid", "partial" }, "partial" },
        { { "paid", "" }, "paid" },
        { { "", "" }, "" },
        { {}, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statuses.join(QLatin1Char(',')).toStdString());
        auto *project = insert<MOProject>();
        for (const QString &status : c.statuses) {
            FigureEntry *document = entry(entryType(1));
            document->setFigure(QStringLiteral("paymentStatus"), status);
            document->setProject(project);
        }
        EXPECT_EQ(project->paymentStatus(), QString::fromLatin1(c.status));
        EXPECT_EQ(project->valueForKey(QStringLiteral("paymentStatus")).toString(), QString::fromLatin1(c.status));
    }
}

TEST_F(MOProjectTest, PaymentStatus_ObserversHearADocumentChange)
{
    auto *project = insert<MOProject>();
    FigureEntry *document = entry(entryType(1), false);
    document->setProject(project);
    ChangeRecorder recorder;
    recorder.watch(project, QStringLiteral("paymentStatus"));
    // Changing a document's sent date, and later its payment status figure, each notify the
    // project's observers at least once.
    document->setSentDate(QDateTime::currentDateTimeUtc());
    EXPECT_GE(recorder.count(), 1);
    recorder.clear();
    document->setFigure(QStringLiteral("paymentStatus"), QStringLiteral("open"));
    EXPECT_GE(recorder.count(), 1);
    EXPECT_EQ(project->paymentStatus(), QStringLiteral("open"));
}

} // namespace
