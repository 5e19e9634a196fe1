/*
 * Checks ILGraphic's model: defaults, the size limits setBounds applies, sizing driven by text and
 * images, vertical flow of siblings, scaling of children, tree edits and their undo, coordinate
 * conversion, hit testing, pre-order enumeration, dirty notifications, whole-text conveniences and
 * shrinking text to fit a width. Undo tests build their graphics under the Tree helper's root,
 * which has an UndoManager of its own. They call QCoreApplication::processEvents between the
 * set-up and the edit whose undo they check.
 */
#include "Layout/Graphics/ILGraphic.h"
#include "Layout/LayoutTestSupport.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Text/TextLayout.h"
#include "Platform/Undo/UndoManager.h"

#include <QCoreApplication>
#include <QPainter>
#include <gtest/gtest.h>

using LayoutTestSupport::graphicAt;

namespace {

// A root with an undo manager of its own, as a page in a layout has.
struct Tree {
    // Declared before root so it is built first and destroyed after the root that was handed its
    // address.
    UndoManager undo;
    ILGraphic::Ptr root = graphicAt(0, 0, 500, 500);
    Tree() { root->setUndoManager(&undo); }
    // flowStyle 1 is used below for a graphic whose growth pushes siblings down, and the default 0
    // for one that moves nothing.
    ILGraphic::Ptr add(double x, double y, double w, double h, int flowStyle = 0)
    {
        auto child = graphicAt(x, y, w, h);
        child->setFlowStyle(flowStyle);
        root->addGraphic(child);
        return child;
    }
};

TextAttributes font(double size)
{
    TextAttributes a;
    a.fontFamily = QStringLiteral("Helvetica");
    a.fontSize = size;
    return a;
}

} // namespace

TEST(ILGraphic, NewGraphic_HasTheDocumentedDefaults)
{
    // These are the raw stored numbers: the bottom inset defaults to -1, the line colour is
    // invalid and the bounds stay an empty rectangle until set.
    const auto g = ILGraphic::make();
    EXPECT_EQ(g->scaleType(), 2);
    EXPECT_EQ(g->lineStyle(), 1);
    EXPECT_EQ(g->bottomInset(), -1);
    EXPECT_TRUE(g->isSelectable());
    EXPECT_FALSE(g->isLocked());
    EXPECT_EQ(g->fillType(), 0);
    EXPECT_EQ(g->strokeType(), 0);
    EXPECT_EQ(g->flowStyle(), 0);
    EXPECT_EQ(g->lineWidth(), 0);
    EXPECT_FALSE(g->lineColor().isValid());
    EXPECT_TRUE(g->attributedText().isEmpty());
    EXPECT_TRUE(g->image().isNull());
    EXPECT_EQ(g->bounds(), QRectF());
}

TEST(ILGraphic, SetBounds_AppliesSizeLimits)
{
    struct Case {
        const char *name;
        std::function<void(ILGraphic &)> setUp;
        QRectF asked;
        QSizeF expected;
    };
    // An empty ask becomes 10 × 10, while a vertical line of width 2 asked at 0 × 0 becomes 2 × 5
    // and a horizontal line of width 3 asked 1 × 40 becomes 5 × 40, so lines escape the 10-point
    // minimum. With bottom inset 10 the height is 10 without children, and 100 with a child whose
    // bottom is at 90, whatever height was asked.
    const Case cases[] = {
        {"minimum 10 × 10", [](ILGraphic &) {}, QRectF(5, 5, 2, 3), QSizeF(10, 10)},
        {"vertical line", [](ILGraphic &g) { g.setStrokeType(ILGraphic::VerticalLine); g.setLineWidth(2); }, QRectF(0, 0, 0, 0), QSizeF(2, 5)},
        {"horizontal line", [](ILGraphic &g) { g.setLineWidth(3); g.setStrokeType(ILGraphic::HorizontalLine); }, QRectF(0, 0, 1, 40), QSizeF(5, 40)},
        {"bottom inset without children", [](ILGraphic &g) { g.setBottomInset(10); }, QRectF(0, 0, 50, 300), QSizeF(50, 10)},
        {"bottom inset with children", [](ILGraphic &g) {
             g.setBottomInset(10);
             g.addGraphic(graphicAt(0, 40, 20, 50));
         }, QRectF(0, 0, 50, 7), QSizeF(50, 100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto g = ILGraphic::make();
        c.setUp(*g);
        g->setBounds(c.asked);
        EXPECT_EQ(g->size(), c.expected);
        // The origin must stay exactly as asked in every case; only the size is limited.
        EXPECT_EQ(g->origin(), c.asked.topLeft());
    }
}

TEST(ILGraphic, AdjustSizeToText_HeightIsTheTextHeightEvenBelowTheMinimum)
{
    // With size adjusting on, the height is exactly the text's layout height, and 6-point text
    // gives less than 10, so the minimum applied by setBounds does not hold here.
    auto g = graphicAt(0, 0, 200, 50);
    g->setLineWidth(2);
    g->setShouldAdjustSizeToText(true);
    g->setAttributedText(AttributedString(QStringLiteral("Small"), font(6)));
    EXPECT_GT(g->height(), 0);
    EXPECT_LT(g->height(), 10);
    EXPECT_DOUBLE_EQ(g->height(), g->textBounds().height());
    // The height follows the text when the width changes.
    g->setAttributedText(AttributedString(QStringLiteral("one two three four five six"), font(6)));
    const double wide = g->height();
    g->setWidth(30);
    EXPECT_GT(g->height(), 2 * wide);
    EXPECT_DOUBLE_EQ(g->height(), g->textBounds().height());
}

TEST(ILGraphic, Images_FixOrProportionTheSize)
{
    // A 200 × 100 image keeps its 2:1 ratio when the width is set to 300, giving 150. With
    // NaturalSize the graphic takes the image's own size, and setBounds keeps only the asked
    // origin.
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    const LayoutImage image = LayoutImage::fromImage(picture);
    auto proportional = graphicAt(0, 0, 50, 50);
    proportional->setImage(image);
    proportional->setWidth(300);
    EXPECT_EQ(proportional->size(), QSizeF(300, 150));

    auto natural = graphicAt(0, 0, 50, 50);
    natural->setScaleType(ILGraphic::NaturalSize);
    natural->setImage(image);
    EXPECT_EQ(natural->size(), QSizeF(200, 100));
    natural->setBounds(QRectF(1, 2, 10, 900));
    EXPECT_EQ(natural->bounds(), QRectF(1, 2, 200, 100));
}

TEST(ILGraphic, VerticalFlow_MovesSiblingsBelowAndUndoMovesThemBack)
{
    // Only a flows. Growing it from 50 to 70 moves b down by 20, because b's top was at a's old
    // bottom. c at 40 overlaps a and d at 49.999 is just short of that bottom, so neither moves.
    Tree tree;
    auto a = tree.add(0, 0, 100, 50, 1);
    auto b = tree.add(0, 50, 100, 20);
    auto c = tree.add(0, 40, 100, 20);
    auto d = tree.add(0, 49.999, 100, 20);
    QCoreApplication::processEvents();
    a->setHeight(70);
    EXPECT_EQ(b->y(), 70);
    EXPECT_EQ(c->y(), 40);
    EXPECT_EQ(d->y(), 49.999);
    QCoreApplication::processEvents();
    // One undo restores a's height and b's position together, and redo reapplies both.
    tree.undo.undo();
    EXPECT_EQ(a->height(), 50);
    EXPECT_EQ(b->y(), 50);
    tree.undo.redo();
    EXPECT_EQ(b->y(), 70);

    // A graphic that does not flow moves nothing.
    auto e = tree.add(200, 0, 50, 50);
    auto f = tree.add(200, 50, 50, 50);
    e->setHeight(80);
    EXPECT_EQ(f->y(), 50);
}

TEST(ILGraphic, ScalesGraphics_ScalesChildrenHorizontallyOnly)
{
    // Doubling the parent's width doubles the child's x and width, 10 to 20 and 20 to 40, while
    // its y of 30 and height of 40 stay.
    auto parent = graphicAt(0, 0, 100, 100);
    parent->setScalesGraphics(true);
    auto child = graphicAt(10, 30, 20, 40);
    parent->addGraphic(child);
    parent->setWidth(200);
    EXPECT_EQ(child->bounds(), QRectF(20, 30, 40, 40));
}

TEST(ILGraphic, TreeChanges_AreUndoable)
{
    Tree tree;
    auto a = tree.add(0, 0, 10, 10);
    auto b = tree.add(0, 0, 10, 10);
    auto c = tree.add(0, 0, 10, 10);
    auto d = tree.add(0, 0, 10, 10);
    QCoreApplication::processEvents();

    // Moving index 1 to 3 among four children leaves b at index 2.
    tree.root->moveGraphicFromIndex(1, 3);
    EXPECT_EQ(tree.root->graphics()[2], b);
    tree.undo.undo();
    EXPECT_EQ(tree.root->graphics()[1], b);

    // Replacing the children with d alone detaches a; the undo must restore both the order and
    // every parent link.
    tree.root->setGraphics({d});
    EXPECT_EQ(a->parent(), nullptr);
    tree.undo.undo();
    EXPECT_EQ(tree.root->graphics(), (std::vector<ILGraphic::Ptr>{a, b, c, d}));
    EXPECT_EQ(a->parent(), tree.root.get());

    b->removeFromParent();
    EXPECT_EQ(tree.root->graphics().size(), 3u);
    tree.undo.undo();
    EXPECT_EQ(tree.root->graphics()[1], b);
    EXPECT_EQ(b->parent(), tree.root.get());

    // Moves past the ends do nothing.
    a->sendBackward();
    d->bringForward();
    EXPECT_EQ(tree.root->graphics(), (std::vector<ILGraphic::Ptr>{a, b, c, d}));
    // bringToFront puts a at the end of the list.
    a->bringToFront();
    EXPECT_EQ(tree.root->graphics().back(), a);
}

TEST(ILGraphic, Coordinates_ConvertThroughTheChain)
{
    // Points convert by adding each offset on the way up: 1,1 in the grandchild plus 5,5 plus
    // 10,20 gives 16,26. A null graphic means no conversion, isChildOf is false for the graphic
    // itself, and the union is given in the root's coordinates.
    auto root = graphicAt(0, 0, 500, 500);
    auto child = graphicAt(10, 20, 100, 100);
    auto grandchild = graphicAt(5, 5, 50, 50);
    root->addGraphic(child);
    child->addGraphic(grandchild);
    EXPECT_EQ(root->convertPointFromGraphic(QPointF(1, 1), grandchild.get()), QPointF(16, 26));
    EXPECT_EQ(root->convertPointToGraphic(QPointF(16, 26), grandchild.get()), QPointF(1, 1));
    EXPECT_EQ(root->convertPointFromGraphic(QPointF(1, 1), nullptr), QPointF(1, 1));
    EXPECT_TRUE(grandchild->isChildOf(root.get()));
    EXPECT_FALSE(root->isChildOf(root.get()));
    EXPECT_EQ(grandchild->root(), root.get());
    EXPECT_EQ(root->unionBoundsForGraphics({grandchild.get()}), QRectF(15, 25, 50, 50));
}

TEST(ILGraphic, HitTesting_FollowsTheShape)
{
    // The point 3,3 lies inside the oval's bounding rectangle but outside the ellipse. The line
    // cases show a tolerance around its middle: 1.4 off still hits and 3 off misses.
    auto oval = graphicAt(0, 0, 100, 50);
    oval->setStrokeType(ILGraphic::Oval);
    auto line = graphicAt(0, 0, 100, 10);
    line->setStrokeType(ILGraphic::HorizontalLine);
    line->setBounds(QRectF(0, 0, 100, 10));
    const std::tuple<const char *, ILGraphic *, QPointF, bool> cases[] = {
        {"oval centre", oval.get(), QPointF(50, 25), true},
        {"oval corner", oval.get(), QPointF(3, 3), false},
        {"oval edge", oval.get(), QPointF(1, 25), true},
        {"line on it", line.get(), QPointF(50, line->y() + line->height() / 2), true},
        {"line within 1.5", line.get(), QPointF(50, line->y() + line->height() / 2 + 1.4), true},
        {"line off it", line.get(), QPointF(50, line->y() + line->height() / 2 + 3), false},
    };
    for (const auto &[name, graphic, point, hit] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(graphic->hitTest(point), hit);
    }

    // At 30,30 both children contain the point and the later-added second is returned; outside
    // every child the root itself is. graphicsIntersectingRect lists the child before the root and
    // leaves out second, which starts at 20.
    auto root = graphicAt(0, 0, 300, 300);
    auto first = graphicAt(10, 10, 50, 50);
    auto second = graphicAt(20, 20, 50, 50);
    root->addGraphic(first);
    root->addGraphic(second);
    EXPECT_EQ(root->graphicAtPoint(QPointF(30, 30)), second.get());
    EXPECT_EQ(root->graphicAtPoint(QPointF(15, 15)), first.get());
    EXPECT_EQ(root->graphicAtPoint(QPointF(200, 200)), root.get());
    EXPECT_EQ(root->graphicsIntersectingRect(QRectF(0, 0, 15, 15)), (std::vector<ILGraphic *>{first.get(), root.get()}));
}

TEST(ILGraphic, EnumerateGraphics_VisitsPreOrderWithIndexPaths)
{
    auto root = graphicAt(0, 0, 100, 100);
    auto a = graphicAt(0, 0, 10, 10);
    auto b = graphicAt(0, 0, 10, 10);
    root->addGraphic(a);
    root->addGraphic(b);
    a->addGraphic(graphicAt(0, 0, 10, 10));
    QList<QList<int>> paths;
    // The root gets the path {0} and each child appends its index, so a's child {0,0,0} comes
    // before b {0,1}: a subtree is finished before the next sibling.
    root->enumerateGraphics([&](ILGraphic &, const QList<int> &path) {
        paths.append(path);
        return true;
    });
    EXPECT_EQ(paths, (QList<QList<int>>{{0}, {0, 0}, {0, 0, 0}, {0, 1}}));
}

TEST(ILGraphic, DirtyNotification_ComesFromTheRootNamingTheGraphic)
{
    auto root = graphicAt(0, 0, 100, 100);
    auto child = graphicAt(0, 0, 10, 10);
    root->addGraphic(child);
    std::vector<std::pair<ILGraphic *, ILGraphic *>> seen;
    auto observation = NotificationCenter::defaultCenter().observe(
        QStringLiteral("ILGraphicBecomeDirtyNotification"), nullptr, [&](const Notification &n) {
            seen.emplace_back(n.objectAs<ILGraphic>(), ILGraphic::graphicFromNotification(n));
        });
    // Hiding the child posts the notification with the root as its object and the child
    // recoverable from it; once the observation is reset, unhiding adds nothing to seen.
    child->setHidden(true);
    observation.reset();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), std::make_pair(root.get(), child.get()));
    child->setHidden(false);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(ILGraphic, TextConveniences_ChangeTheWholeTextUndoably)
{
    Tree tree;
    auto g = tree.add(0, 0, 200, 50);
    // Font, colour and alignment set over the whole text survive replacing the plain text, while
    // clearing the text resets the alignment to 0.
    g->setPlainText(QStringLiteral("Hello"));
    g->setFont(QFont(QStringLiteral("Times"), 14));
    g->setTextColor(Qt::red);
    g->setTextAlignment(ParagraphStyle::Center);
    g->setPlainText(QStringLiteral("Bye"));
    EXPECT_EQ(g->font().family(), QStringLiteral("Times"));
    EXPECT_EQ(g->font().pointSizeF(), 14);
    EXPECT_EQ(g->textColor(), QColor(Qt::red));
    EXPECT_EQ(g->textAlignment(), int(ParagraphStyle::Center));
    QCoreApplication::processEvents();
    g->setPlainText(QString());
    EXPECT_EQ(g->textAlignment(), 0);
    tree.undo.undo();
    EXPECT_EQ(g->plainText(), QStringLiteral("Bye"));
}

TEST(ILGraphic, TextFittedToWidth_ShrinksOnlyWhatWouldWrapAndKeepsTheLine)
{
    // Text that fits comes back equal. Over-wide amounts shrink to a single line within 67 points,
    // at no less than kMinimumTextFitScale times 9.5 and with the line height unchanged, under
    // each alignment tried. Text too long even at the smallest allowed size comes back unchanged.
    auto graphic = ILGraphic::make();
    graphic->setBounds(QRectF(0, 0, 67, 12));
    TextAttributes attributes;
    attributes.fontFamily = QStringLiteral("Helvetica");
    attributes.fontSize = 9.5;
    attributes.bold = true;
    attributes.paragraphStyle.alignment = ParagraphStyle::Right;
    const auto oneLine = [](const AttributedString &text) {
        return TextLayout::usedSize(text, TextLayout::kContainerHeight);
    };

    // A text that fits stays exactly as it is.
    const AttributedString fits(QStringLiteral("£2,762.48"), attributes);
    EXPECT_TRUE(graphic->textFittedToWidth(fits) == fits);

    const struct
    {
        const char *text;
        ParagraphStyle::Alignment alignment;
    } cases[] = { { "CHF 999’999’999.99", ParagraphStyle::Right },
                  { "-£999,999,999.99", ParagraphStyle::Left },
                  { "999.999.999,99 €", ParagraphStyle::Center } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TextAttributes aligned = attributes;
        aligned.paragraphStyle.alignment = c.alignment;
        const AttributedString text(QString::fromUtf8(c.text), aligned);
        ASSERT_GT(oneLine(text).width(), 67) << "the case must not fit as it is";
        const AttributedString fitted = graphic->textFittedToWidth(text);
        // The fitted text need only contain the original characters, so the font size is read
        // where the original string starts within it.
        EXPECT_TRUE(fitted.string().contains(text.string()));
        // Smaller, but no smaller than allowed; on one line within the width, as high as the line was.
        const double size = fitted.attributesAt(fitted.string().indexOf(text.string())).fontSize;
        EXPECT_LT(size, 9.5);
        EXPECT_GE(size, 9.5 * ILGraphic::kMinimumTextFitScale);
        EXPECT_LE(oneLine(fitted).width(), 67);
        // Laid out at the real width of 67, the fitted text must be exactly as high as the
        // unshrunk text measured on one line, which shows it did not wrap.
        EXPECT_EQ(TextLayout::usedSize(fitted, 67).height(), oneLine(text).height());
    }

    // What fits at no allowed size is left to wrap as before.
    const AttributedString endless(QStringLiteral("999,999,999,999,999,999,999,999,999.99"), attributes);
    EXPECT_TRUE(graphic->textFittedToWidth(endless) == endless);
}
