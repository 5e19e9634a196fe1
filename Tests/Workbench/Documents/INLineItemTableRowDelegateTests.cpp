/*
 * Tests the delegate's static fittingText, which cuts a line item's description to the whole lines
 * that fit a cell's width and height and marks the cut with an ellipsis. The cases use the
 * application font's metrics, so the expectations follow whatever font the test machine has.
 */
#include "Workbench/Documents/INLineItemTableRowDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

TEST(INLineItemTableRowDelegate, ALongDescription_ShowsTheWholeLinesThatFitAndEndsInAnEllipsis)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    // The width fits this phrase with 2 pixels to spare, so the long description has to wrap over
    // several lines.
    const int width = metrics.horizontalAdvance(QStringLiteral("owners, notes and a summary")) + 2;
    const QString text = QStringLiteral("Two sessions with the owners, notes and a summary of what was agreed, sent within two days");

    const struct {
        int lines; // that fit the height
        int shown;
    } cases[] = { { 1, 1 }, { 2, 2 }, { 3, 3 } };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.lines);
        // Each case allows its count of full line spacings plus half of one more, so a partly
        // fitting line must be dropped: for 2 lines the height is 2.5 spacings, and 2 lines are
        // expected.
        const int height = test.lines * metrics.lineSpacing() + metrics.lineSpacing() / 2;
        const QString fitting = INLineItemTableRowDelegate::fittingText(text, font, width, height);
        const QStringList shown = fitting.split(QLatin1Char('\n'));
        EXPECT_EQ(shown.size(), test.shown);
        EXPECT_TRUE(fitting.endsWith(QChar(0x2026))) << fitting.toStdString();
        for (const QString &line : shown)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        // The ellipsis is taken off the first shown line before the prefix check, because it may
        // sit on that line when only one line fits.
        QString start = shown.first();
        start.remove(QChar(0x2026));
        EXPECT_TRUE(text.startsWith(start)) << start.toStdString();
    }
}

TEST(INLineItemTableRowDelegate, ADescriptionThatFits_IsShownAsTyped)
{
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("First line\nSecond line");
    EXPECT_EQ(INLineItemTableRowDelegate::fittingText(text, font, 1000, 3 * metrics.lineSpacing()), text);
    // Its typed line breaks count: two lines do not fit one.
    EXPECT_EQ(INLineItemTableRowDelegate::fittingText(text, font, 1000, metrics.lineSpacing()),
              QStringLiteral("First line") + QChar(0x2026));
}
