/*
 * Tests the inspector helpers that turn designer-panel values into graphic state: colours into a
 * kind of fill, a clear line colour into no line, border toggles into the excluded-line mask, row
 * and page values reached from a child graphic, which panels show, the displayed text alignment
 * and font conversion. Each test builds a fresh graphic with ILGraphic::make, or a row or page
 * with makeWithScope. It sets state directly, then calls the Properties functions and checks the
 * graphic. The parameterised suites name each test after its case's name field, so a failure shows
 * which case broke.
 */
#include "LayoutDesigner/Inspector/ILDesignerGraphicProperties.h"

#include "Layout/Pages/ILPageGraphic.h"
#include "Layout/Pages/ILTableRowGraphic.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

namespace Properties = ILDesignerGraphicProperties;

// One colour edit: the fill type and end colour before it, which colour slot is set, and the
// expected fill type and whether an end colour remains. Fill types are plain ints here, and the
// case names pair 0 with no fill, 1 with solid and 2 with gradient.
struct FillCase
{
    const char *name;
    int fillBefore;
    QColor endBefore;
    // Which colour is set: the first or the second.
    bool first;
    QColor colour;
    int fillAfter;
    // Checked through endColor().isValid(), so an invalid QColor counts as no second colour.
    bool endKept;
};

class ILDesignerFill : public testing::TestWithParam<FillCase>
{ };

// For example FirstWithAnEndColour_Gradient starts solid (1) with a blue end colour, and setting
// red as the first colour turns it into a gradient (2) that keeps the end colour. FirstClear and
// FirstMissing show that a transparent colour and an invalid one both remove the fill and drop the
// second colour.
TEST_P(ILDesignerFill, ColoursDecideTheKindOfFill)
{
    const FillCase &c = GetParam();
    const ILGraphic::Ptr graphic = ILGraphic::make();
    graphic->setFillType(c.fillBefore);
    // The end colour is set before the edit because the cases expect the outcome to depend on
    // whether a second colour is already there.
    graphic->setEndColor(c.endBefore);
    if (c.first)
        Properties::setFirstColor(*graphic, c.colour);
    else
        Properties::setSecondColor(*graphic, c.colour);
    EXPECT_EQ(graphic->fillType(), c.fillAfter);
    EXPECT_EQ(graphic->endColor().isValid(), c.endKept);
}

// The last argument turns each case's name into the test name, so the names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ILDesignerFill,
    testing::Values(FillCase { "FirstOnNoFill_Solid", 0, QColor(), true, Qt::red, 1, false },
                    FillCase { "FirstWithAnEndColour_Gradient", 1, Qt::blue, true, Qt::red, 2, true },
                    FillCase { "FirstClear_NoFillAndNoSecond", 2, Qt::blue, true, QColor(Qt::transparent), 0, false },
                    FillCase { "FirstMissing_NoFillAndNoSecond", 2, Qt::blue, true, QColor(), 0, false },
                    FillCase { "SecondOnNoFill_Gradient", 0, QColor(), false, Qt::green, 2, true },
                    FillCase { "SecondCleared_Solid", 2, Qt::blue, false, QColor(Qt::transparent), 1, true }),
    [](const testing::TestParamInfo<FillCase> &info) { return std::string(info.param.name); });

// The two getters read different stored colours by fill type. On a fresh graphic the first reads
// clear, solid reads the solid colour with a clear second, and gradient reads the begin and end
// colours.
TEST(ILDesignerGraphicProperties, Colours_ReadByTheKindOfFill)
{
    const ILGraphic::Ptr graphic = ILGraphic::make();
    graphic->setSolidColor(Qt::red);
    graphic->setBeginColor(Qt::green);
    graphic->setEndColor(Qt::blue);
    EXPECT_TRUE(Properties::isClear(Properties::firstColor(*graphic)));
    graphic->setFillType(ILGraphic::SolidFill);
    EXPECT_EQ(Properties::firstColor(*graphic), QColor(Qt::red));
    EXPECT_TRUE(Properties::isClear(Properties::secondColor(*graphic)));
    graphic->setFillType(ILGraphic::GradientFill);
    EXPECT_EQ(Properties::firstColor(*graphic), QColor(Qt::green));
    EXPECT_EQ(Properties::secondColor(*graphic), QColor(Qt::blue));
}

// A visible colour sets the line style to 1, and a transparent one sets it back to 0.
TEST(ILDesignerGraphicProperties, LineColour_ClearDrawsNoLine)
{
    const ILGraphic::Ptr graphic = ILGraphic::make();
    Properties::setDesignerLineColor(*graphic, Qt::black);
    EXPECT_EQ(graphic->lineStyle(), 1);
    Properties::setDesignerLineColor(*graphic, QColor(Qt::transparent));
    EXPECT_EQ(graphic->lineStyle(), 0);
}

// A set bit excludes a side, so shouldDrawBorder is the inverse of the bit. The expected numbers
// give ExcludeLeft 1, ExcludeTop 4 and ExcludeBottom 8: from 1|8, hiding the top gives 13, showing
// it again clears only that bit, and showing the left leaves 8.
TEST(ILDesignerGraphicProperties, BorderSides_OffAndOnRestoreTheMaskExactly)
{
    const ILGraphic::Ptr graphic = ILGraphic::make();
    graphic->setExcludedRectLineMask(ILGraphic::ExcludeLeft | ILGraphic::ExcludeBottom);
    EXPECT_FALSE(Properties::shouldDrawBorder(*graphic, ILGraphic::ExcludeLeft));
    EXPECT_TRUE(Properties::shouldDrawBorder(*graphic, ILGraphic::ExcludeTop));

    Properties::setShouldDrawBorder(*graphic, ILGraphic::ExcludeTop, false);
    EXPECT_EQ(graphic->excludedRectLineMask(), 1 | 4 | 8);
    Properties::setShouldDrawBorder(*graphic, ILGraphic::ExcludeTop, true);
    EXPECT_EQ(graphic->excludedRectLineMask(), 1 | 8);
    Properties::setShouldDrawBorder(*graphic, ILGraphic::ExcludeLeft, true);
    EXPECT_EQ(graphic->excludedRectLineMask(), 8);
}

// A graphic inside a table row forwards row properties to that row, so writing through the child
// text changes the row itself, and reading through the text returns the row's values.
TEST(ILDesignerGraphicProperties, TextInATableRow_ReadsAndWritesTheRow)
{
    const auto row = ILTableRowGraphic::makeWithScope(QStringLiteral("Entry.Item"));
    const ILGraphic::Ptr text = ILGraphic::make();
    row->addGraphic(text);
    Properties::setTableRowBottomInset(*text, 6);
    Properties::setTableRowHidden(*text, true);
    EXPECT_EQ(row->bottomInset(), 6);
    EXPECT_TRUE(row->isHidden());
    EXPECT_EQ(Properties::tableRowBottomInset(*text), 6);
    EXPECT_TRUE(Properties::shouldDisplayRowViewlet(*text));

    // Outside any row or page: nothing to read, nothing written.
    const ILGraphic::Ptr alone = ILGraphic::make();
    // The lone graphic checks that setters are ignored without a row or page, and that getters
    // fall back to false or 0.
    Properties::setTableRowHidden(*alone, true);
    Properties::setPageWidth(*alone, 100);
    EXPECT_FALSE(Properties::isTableRowHidden(*alone));
    EXPECT_EQ(Properties::pageWidth(*alone), 0);
    EXPECT_FALSE(Properties::shouldDisplayPaperFormatViewlet(*alone));
}

// The page itself shows the page background panel but not the stroke panel, the "none" fill choice
// or the bounds panel. A horizontal line on the page shows the stroke panel but not the fill
// panel, and it reaches the page's paper format and width.
TEST(ILDesignerGraphicProperties, Panels_FollowTheKindOfGraphic)
{
    const auto page = ILPageGraphic::makeWithScope(QStringLiteral("Entry"));
    const ILGraphic::Ptr line = ILGraphic::make();
    line->setStrokeType(ILGraphic::HorizontalLine);
    page->addGraphic(line);

    EXPECT_FALSE(Properties::shouldDisplayStrokeViewlet(*page));
    EXPECT_FALSE(Properties::shouldDisplayNoneInFillViewlet(*page));
    EXPECT_TRUE(Properties::shouldDisplayPageBackgroundViewlet(*page));
    EXPECT_FALSE(Properties::shouldDisplayBoundsViewlet(*page));
    EXPECT_FALSE(Properties::shouldDisplayFillViewlet(*line));
    EXPECT_TRUE(Properties::shouldDisplayStrokeViewlet(*line));
    EXPECT_TRUE(Properties::shouldDisplayPaperFormatViewlet(*line));
    EXPECT_EQ(Properties::pageWidth(*line), page->width());
    EXPECT_FALSE(Properties::usesCustomPaperFormat(*line));
}

// The index the alignment control shows, as the cases pair them: 0 left, 1 right, 2 centre and 3
// justified.
struct AlignmentCase
{
    const char *name;
    QString text;
    ParagraphStyle::Alignment stored;
    int shown;
};

class ILDesignerTextAlignment : public testing::TestWithParam<AlignmentCase>
{ };

// Natural alignment is resolved from the text's writing direction. Left-to-right text shows left,
// the right-to-left case shows right, and empty text falls back to left.
TEST_P(ILDesignerTextAlignment, ShowsTheSideTheTextIsDrawnOn)
{
    const AlignmentCase &c = GetParam();
    TextAttributes attributes;
    attributes.paragraphStyle.alignment = c.stored;
    const ILGraphic::Ptr graphic = ILGraphic::make();
    graphic->setAttributedText(AttributedString(c.text, attributes));
    EXPECT_EQ(Properties::displayedTextAlignment(*graphic), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ILDesignerTextAlignment,
    testing::Values(AlignmentCase { "Left", QStringLiteral("Total"), ParagraphStyle::Left, 0 },
                    AlignmentCase { "Right", QStringLiteral("Total"), ParagraphStyle::Right, 1 },
                    AlignmentCase { "Centre", QStringLiteral("Total"), ParagraphStyle::Center, 2 },
                    AlignmentCase { "Justified", QStringLiteral("Total"), ParagraphStyle::Justified, 3 },
                    AlignmentCase { "NaturalLeftToRight_Left", QStringLiteral("Total"), ParagraphStyle::Natural, 0 },
                    AlignmentCase { "NaturalRightToLeft_Right", QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD"),
                                    ParagraphStyle::Natural, 1 },
                    AlignmentCase { "NoText_Left", QString(), ParagraphStyle::Natural, 0 }),
    [](const testing::TestParamInfo<AlignmentCase> &info) { return std::string(info.param.name); });

// The family, size, bold and italic expected after the panel's answer is applied to the text's
// font.
struct FontCase
{
    const char *name;
    QFont to; // what the panel answers; it showed Helvetica 12
    QString family;
    double size;
    bool bold;
    bool italic;
};

class ILDesignerFontChange : public testing::TestWithParam<FontCase>
{ };

// A text in Times 10 bold takes only what was changed in the panel.
TEST_P(ILDesignerFontChange, OnlyWhatChangedInThePanelIsApplied)
{
    const FontCase &c = GetParam();
    QFont font(QStringLiteral("Times"));
    font.setPointSizeF(10);
    font.setBold(true);
    QFont from(QStringLiteral("Helvetica"));
    from.setPointSizeF(12);
    // The cases show that only attributes where to differs from from are copied onto the text
    // font. So SizeOnly gives Times 18 bold, and bold stays true in every case because neither
    // from nor to is bold.
    const QFont converted = Properties::convertedFont(font, from, c.to);
    EXPECT_EQ(converted.family(), c.family);
    EXPECT_EQ(converted.pointSizeF(), c.size);
    EXPECT_EQ(converted.bold(), c.bold);
    EXPECT_EQ(converted.italic(), c.italic);
}

// Builds the font the panel answers; bold and italic default to off, matching from.
QFont panelFont(const QString &family, double size, bool bold = false, bool italic = false)
{
    QFont font(family);
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Every case keeps size 12 unless the size itself is what changed, so a size difference never
// masks the attribute under test.
INSTANTIATE_TEST_SUITE_P(
    Cases, ILDesignerFontChange,
    testing::Values(
        FontCase { "SizeOnly", panelFont(QStringLiteral("Helvetica"), 18), QStringLiteral("Times"), 18, true, false },
        FontCase { "ItalicOnly", panelFont(QStringLiteral("Helvetica"), 12, false, true), QStringLiteral("Times"), 10, true, true },
        FontCase { "Family", panelFont(QStringLiteral("Courier"), 12), QStringLiteral("Courier"), 10, true, false },
        // The panel answers the installed font that stands for "Helvetica": the family was not changed.
        FontCase { "SubstituteOfTheSameFamily", panelFont(QFontInfo(QFont(QStringLiteral("Helvetica"))).family(), 12),
                   QStringLiteral("Times"), 10, true, false },
        FontCase { "NothingChanged", panelFont(QStringLiteral("Helvetica"), 12), QStringLiteral("Times"), 10, true, false }),
    [](const testing::TestParamInfo<FontCase> &info) { return std::string(info.param.name); });

} // namespace
