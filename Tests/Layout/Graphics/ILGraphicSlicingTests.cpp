/*
 * Tests ILGraphicSlicing::slicedGraphics, which cuts a graphic at a height into a part above and a
 * part below. It returns one part when everything fits and two otherwise, and the first part is
 * null when nothing fits above the cut. Text is cut between lines without losing a character.
 * Children wholly above the cut stay, a child crossing the cut moves below whole, and children
 * below keep their distance from the cut. The sliced graphic itself is never changed, and every
 * part is a new object.
 */
#include "Layout/Graphics/ILGraphicSlicing.h"

#include "Platform/Text/TextLayout.h"

#include <gtest/gtest.h>

namespace {

using ILGraphicSlicing::slicedGraphics;

TextAttributes helvetica()
{
    TextAttributes attributes;
    attributes.fontFamily = QStringLiteral("Helvetica");
    attributes.fontSize = 10;
    return attributes;
}

// A box with line width 0 and 10-point Helvetica text, 100 by 200 points unless given otherwise.
ILGraphic::Ptr textBox(const QString &text, double width = 100, double height = 200)
{
    ILGraphic::Ptr graphic = ILGraphic::make();
    graphic->setLineWidth(0);
    graphic->setBounds(QRectF(0, 0, width, height));
    graphic->setAttributedText(AttributedString(text, helvetica()));
    return graphic;
}

// The height of one line of the test's text.
double lineHeight()
{
    // "Mg" covers both ascender and descender. Cut heights are given as multiples of this height.
    return TextLayout::usedSize(AttributedString(QStringLiteral("Mg"), helvetica()), 100).height();
}

QString textOf(const ILGraphic::Ptr &graphic)
{
    // A null part reads as "(none)", so a missing part can be compared like any text.
    return graphic ? graphic->plainText() : QStringLiteral("(none)");
}

struct TextCut
{
    const char *name;
    QString text;
    double lines; // the height of the cut, in lines
    QString above; // "(none)" when nothing fits
    QString rest;  // empty when nothing is left
};

// gtest prints each case by its name instead of by its bytes.
void PrintTo(const TextCut &cut, std::ostream *os)
{
    *os << cut.name;
}

class ILGraphicSlicingText : public testing::TestWithParam<TextCut>
{ };

TEST_P(ILGraphicSlicingText, CutsBetweenLinesAndLosesNoCharacter)
{
    const TextCut &cut = GetParam();
    const ILGraphic::Ptr graphic = textBox(cut.text);
    // For example, ParagraphEndAtTheCut cuts at 1.5 lines: the first line fits and the second does
    // not, so "First part" goes above and "Second part" goes below.
    const double height = cut.lines * lineHeight();
    const std::vector<ILGraphic::Ptr> parts = slicedGraphics(*graphic, height);
    ASSERT_EQ(parts.size(), cut.rest.isEmpty() ? 1u : 2u);
    EXPECT_EQ(textOf(parts[0]), cut.above);
    if (parts.size() > 1) {
        EXPECT_EQ(textOf(parts[1]), cut.rest);
        if (parts[0]) {
            EXPECT_EQ(parts[0]->height(), height);
            // The part above is exactly the cut height, and the part below gets the rest of the
            // 200-point box.
            EXPECT_EQ(parts[1]->height(), graphic->height() - height);
        }
    }
    EXPECT_EQ(graphic->plainText(), cut.text) << "the graphic itself is not changed";
    for (const ILGraphic::Ptr &part : parts)
        EXPECT_NE(part, graphic);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ILGraphicSlicingText,
    testing::Values(
        TextCut { "ParagraphEndAtTheCut", QStringLiteral("First part\nSecond part"), 1.5, QStringLiteral("First part"),
                  QStringLiteral("Second part") },
        TextCut { "NotOneLineFits", QStringLiteral("First part\nSecond part"), 0.5, QStringLiteral("(none)"),
                  QStringLiteral("First part\nSecond part") },
        TextCut { "AllFits", QStringLiteral("First part\nSecond part"), 5, QStringLiteral("First part\nSecond part"),
                  QString() },
        TextCut { "OneCharacterTooHigh", QStringLiteral("X"), 0.5, QStringLiteral("(none)"), QStringLiteral("X") }),
    [](const testing::TestParamInfo<TextCut> &info) { return std::string(info.param.name); });

TEST(ILGraphicSlicing, LongText_TheTwoPartsTogetherHoldEveryWord)
{
    const QString text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu");
    const ILGraphic::Ptr graphic = textBox(text);
    // At 2.5 lines in a 100-point-wide box, two wrapped lines go above.
    const std::vector<ILGraphic::Ptr> parts = slicedGraphics(*graphic, 2.5 * lineHeight());
    ASSERT_EQ(parts.size(), 2u);
    ASSERT_TRUE(parts[0]);
    // Two lines above the cut, the rest below; only the space at the break is between them.
    EXPECT_GT(parts[0]->plainText().count(u' '), 1);
    EXPECT_FALSE(parts[0]->plainText().endsWith(u' '));
    EXPECT_FALSE(parts[1]->plainText().startsWith(u' '));
    EXPECT_EQ(parts[0]->plainText() + u' ' + parts[1]->plainText(), text);
    // The text above lays out to exactly two lines at the box width.
    EXPECT_EQ(TextLayout::usedSize(parts[0]->attributedText(), 100).height(), 2 * lineHeight());
}

TEST(ILGraphicSlicing, OneCharacterThatFits_IsCopiedWhole)
{
    const ILGraphic::Ptr graphic = textBox(QStringLiteral("X"), 100, 20);
    // A 20-point box cut at 30 fits whole, so it comes back as a single copy with the same bounds.
    const std::vector<ILGraphic::Ptr> parts = slicedGraphics(*graphic, 30);
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_TRUE(parts[0]);
    EXPECT_NE(parts[0], graphic);
    EXPECT_EQ(parts[0]->bounds(), graphic->bounds());
}

TEST(ILGraphicSlicing, Children_AboveGoUpAcrossAreCutBelowKeepTheirDistanceFromTheCut)
{
    const ILGraphic::Ptr parent = ILGraphic::make();
    parent->setBounds(QRectF(0, 0, 200, 100));
    const auto child = [&parent](double y, double height, const QString &text) {
        ILGraphic::Ptr graphic = textBox(text, 100, height);
        graphic->setY(y);
        parent->addGraphic(graphic);
        return graphic;
    };
    child(0, 20, QStringLiteral("A"));
    child(30, 20, QStringLiteral("B"));
    child(60, 10, QStringLiteral("C"));
    child(75, 10, QStringLiteral("D"));

    // The children span 0–20 (A), 30–50 (B), 60–70 (C) and 75–85 (D), with the cut at 40. A lies
    // wholly above and keeps y 0. C and D move up by 20 from the cut: 60 − 40 = 20 and 75 − 40 =
    // 35.
    const std::vector<ILGraphic::Ptr> parts = slicedGraphics(*parent, 40);
    ASSERT_EQ(parts.size(), 2u);
    ASSERT_TRUE(parts[0]);
    std::vector<std::pair<QString, double>> above;
    for (const ILGraphic::Ptr &graphic : parts[0]->graphics())
        above.emplace_back(graphic->plainText(), graphic->y());
    EXPECT_EQ(above, (std::vector<std::pair<QString, double>> { { QStringLiteral("A"), 0 } }));
    std::vector<std::pair<QString, double>> below;
    for (const ILGraphic::Ptr &graphic : parts[1]->graphics())
        below.emplace_back(graphic->plainText(), graphic->y());
    // B (one character higher than what is left of it above the cut) goes below whole, at the top.
    EXPECT_EQ(below, (std::vector<std::pair<QString, double>> {
                         { QStringLiteral("B"), 0 }, { QStringLiteral("C"), 20 }, { QStringLiteral("D"), 35 } }));
    EXPECT_EQ(parent->graphics().size(), 4u) << "the graphic itself is not changed";
    // The original third child still sits at 60.
    EXPECT_EQ(parent->graphics()[2]->y(), 60);
}

TEST(ILGraphicSlicing, ChildrenAllBelowTheCut_NothingAbove)
{
    const ILGraphic::Ptr parent = ILGraphic::make();
    parent->setBounds(QRectF(0, 0, 200, 100));
    ILGraphic::Ptr low = textBox(QStringLiteral("Low"), 100, 10);
    low->setY(50);
    parent->addGraphic(low);
    // The only child starts at 50, below the cut at 20. So there is no part above, and the child
    // moves to 50 − 20 = 30 in the part below.
    const std::vector<ILGraphic::Ptr> parts = slicedGraphics(*parent, 20);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], nullptr);
    ASSERT_EQ(parts[1]->graphics().size(), 1u);
    EXPECT_EQ(parts[1]->graphics().front()->y(), 30);
}

} // namespace
