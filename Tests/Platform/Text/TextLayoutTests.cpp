/*
 * Checks TextLayout's three entry points against each other: measuring with usedSize, placing with
 * linesBounds and drawing with textBounds, each compared with a fresh layout or with the
 * QTextDocument that newDocument builds. The ReuseScope tests count layouts with
 * layoutsMadeInScope, which reads zero outside any scope. They check that inside a scope an equal
 * text at one width is laid out once, and that nested scopes add to the outer scope's layouts.
 * They also check that only the most recently used kKeptLinesInScope lines and kKeptLayoutsInScope
 * documents are kept, and that sizes outlive dropped layouts. Drawing is compared pixel for pixel,
 * so a half point of misplacement fails.
 */
#include "Platform/Text/PointDevice.h"
#include "Platform/Text/TextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Builds a one-run Helvetica 10 text; the colour defaults to a default-constructed QColor, so a
// text that differs only by colour can be built to check that colour separates layouts.
AttributedString sample(const QString &text, const QColor &colour = {})
{
    TextAttributes a;
    a.fontFamily = QStringLiteral("Helvetica");
    a.fontSize = 10;
    a.foregroundColor = colour;
    return AttributedString(text, a);
}

// Draws through textBounds into a 120 by 60 image, with bounds as wide as the layout width, so
// images from inside and outside a scope can be compared with EXPECT_EQ.
QImage drawn(const AttributedString &text, double width)
{
    QImage image = PointDevice::makeImage(QSize(120, 60));
    QPainter painter(&image);
    TextLayout::textBounds(text, QRectF(0, 0, width, 60), width, &painter);
    return image;
}

} // namespace

TEST(TextLayout, ReuseScope_LaysOutATextOnceForMeasuringAndDrawingAtOneWidth)
{
    const AttributedString text = sample(QStringLiteral("Wireframes for eight page types"));
    // Taken before any scope exists, these are the results of a fresh layout that every reuse
    // below must match.
    const QSizeF fresh = TextLayout::usedSize(text, 100);
    const QImage freshImage = drawn(text, 100);
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), 0);
    {
        const TextLayout::ReuseScope scope;
        EXPECT_EQ(TextLayout::usedSize(text, 100), fresh);
        EXPECT_EQ(drawn(text, 100), freshImage);
        // An equal text made apart is the same text.
        EXPECT_EQ(TextLayout::usedSize(sample(QStringLiteral("Wireframes for eight page types")), 100), fresh);
        // The measure, the draw and the separately built equal text together made a single layout.
        EXPECT_EQ(TextLayout::layoutsMadeInScope(), 1);

        // Another width, colour or wording is laid out on its own, and measures as it would alone.
        const struct
        {
            AttributedString text;
            double width;
        } others[] = {
            { text, 60 },
            { sample(text.string(), Qt::red), 100 },
            { sample(QStringLiteral("Visual design system")), 100 },
        };
        // Counts the layouts the outer scope should hold; each case below adds exactly one.
        int made = 1;
        for (const auto &other : others) {
            // Measured in its own nested scope, the result is what the case gives alone; the outer
            // count still rises by one, and the outer scope then measures it again without a new
            // layout.
            const QSizeF alone = [&] {
                const TextLayout::ReuseScope nested;
                return TextLayout::usedSize(other.text, other.width);
            }();
            EXPECT_EQ(TextLayout::layoutsMadeInScope(), ++made) << "a nested scope keeps the outer one's layouts";
            EXPECT_EQ(TextLayout::usedSize(other.text, other.width), alone);
            EXPECT_EQ(TextLayout::layoutsMadeInScope(), made);
        }
        // At width 60 the sentence wraps and is narrower than at 100, so the width-60 layout is
        // not the width-100 one.
        EXPECT_LT(TextLayout::usedSize(text, 60).width(), fresh.width());
    }
    // Once the scope is gone the count is zero again.
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), 0);
}

// Lines and documents are kept apart, each kind its own count: a document weighs many lines.
TEST(TextLayout, ReuseScope_KeepsOnlyTheMostRecentlyUsedLayouts_OfEachKind)
{
    // Each kind fills its own capacity. A text with a newline is a document, and one without is a
    // line.
    const struct
    {
        const char *kind;
        QString format; // of its texts, "%1" their number
        int kept;
    } kinds[] = {
        { "lines", QStringLiteral("%1"), TextLayout::kKeptLinesInScope },
        { "documents", QStringLiteral("%1\nsecond paragraph"), TextLayout::kKeptLayoutsInScope },
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.kind);
        const TextLayout::ReuseScope scope;
        QImage image = PointDevice::makeImage(QSize(120, 60));
        QPainter painter(&image);
        const auto draw = [&](const QString &name) {
            TextLayout::textBounds(sample(kind.format.arg(name)), QRectF(0, 0, 100, 60), 100, &painter);
        };
        // A text of the other kind, drawn first, stays while this kind makes room.
        const QString other = kind.format.contains(u'\n') ? QStringLiteral("other") : QStringLiteral("other\nkind");
        // Made first, this other-kind layout is the oldest overall, yet it must survive because
        // eviction happens per kind.
        TextLayout::textBounds(sample(other), QRectF(0, 0, 100, 60), 100, &painter);
        draw(QStringLiteral("first"));
        // "first" plus kept - 1 numbered texts fill this kind's capacity exactly.
        for (int i = 0; i < kind.kept - 1; ++i)
            draw(QString::number(i));
        draw(QStringLiteral("first")); // drawn again: now the most recent
        draw(QStringLiteral("one more")); // the oldest, "0", makes room
        const int made = TextLayout::layoutsMadeInScope();
        // Trace: 1 (other) + 1 (first) + (kept - 1) numbered + 1 ("one more") = kept + 2; the
        // repeated "first" made none.
        EXPECT_EQ(made, kind.kept + 2);
        // Both "first" and the other-kind text are still held, so neither makes a layout.
        draw(QStringLiteral("first"));
        TextLayout::textBounds(sample(other), QRectF(0, 0, 100, 60), 100, &painter);
        EXPECT_EQ(TextLayout::layoutsMadeInScope(), made);
        // "0" was dropped, so it is laid out again, and the least recently used "1" is dropped to
        // make room.
        draw(QStringLiteral("0"));
        EXPECT_EQ(TextLayout::layoutsMadeInScope(), made + 1); // and "1" makes room
        // Its size is still known without a layout; drawing it needs one.
        TextLayout::usedSize(sample(kind.format.arg(1)), 100);
        EXPECT_EQ(TextLayout::layoutsMadeInScope(), made + 1);
        // Drawing "1" needs a layout, and its kept size does not supply one.
        draw(QStringLiteral("1"));
        EXPECT_EQ(TextLayout::layoutsMadeInScope(), made + 2);
    }
}

// A rendering measures every text of its pages before it draws the first.
TEST(TextLayout, ReuseScope_MeasuresEachTextOnce_AndDrawsItAsAloneAfterItsLayoutWasDropped)
{
    // Three times the document capacity, so most measured documents have their layouts dropped
    // before the second pass.
    const int count = 3 * TextLayout::kKeptLayoutsInScope;
    const AttributedString wrapped = sample(QStringLiteral("Wireframes for eight page types"));
    const QSizeF freshSize = TextLayout::usedSize(wrapped, 60);
    const QImage freshImage = drawn(wrapped, 60);
    const TextLayout::ReuseScope scope;
    // The wrapped text is measured first in the scope, so its layout is the oldest and is among
    // the first dropped.
    EXPECT_EQ(TextLayout::usedSize(wrapped, 60), freshSize);
    for (int i = 0; i < count; ++i)
        TextLayout::usedSize(sample(QStringLiteral("Line %1\nof two").arg(i)), 100);
    const int made = TextLayout::layoutsMadeInScope();
    // One layout for the wrapped text plus one for each two-paragraph text.
    EXPECT_EQ(made, count + 1);
    for (int i = 0; i < count; ++i) {
        const AttributedString line = sample(QStringLiteral("Line %1\nof two").arg(i));
        // linesBounds places each text from its kept size; the heights agree and no layout is
        // made.
        EXPECT_EQ(TextLayout::linesBounds(line, QRectF(0, 0, 100, 20), 100).height(),
                  TextLayout::usedSize(line, 100).height());
    }
    EXPECT_EQ(TextLayout::usedSize(wrapped, 60), freshSize);
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), made) << "every size was kept";
    // Drawing needs the wrapped text's layout again, which was dropped, yet the image matches the
    // fresh one.
    EXPECT_EQ(drawn(wrapped, 60), freshImage);
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), made + 1) << "its layout had made room for later ones";
}

TEST(TextLayout, ReuseScope_PlacesALineAtAnotherWidthWhereItFits_WithoutLayingItOutAgain)
{
    TextAttributes a;
    a.fontFamily = QStringLiteral("Helvetica");
    a.fontSize = 10;
    a.paragraphStyle.alignment = ParagraphStyle::Right;
    const AttributedString amount(QStringLiteral("£608.00"), a);
    const QImage alone = drawn(amount, 66);
    const QImage wider = drawn(amount, 100);
    const TextLayout::ReuseScope scope;
    // Measured at kContainerHeight, the width the last test treats as unbounded.
    const QSizeF unbounded = TextLayout::usedSize(amount, TextLayout::kContainerHeight);
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), 1);
    // At 66 the amount fits on one line, so its size is the unbounded one and no new layout is
    // made.
    EXPECT_EQ(TextLayout::usedSize(amount, 66), unbounded);
    // Right alignment must land as at width 66, which is drawn from the unbounded layout placed at
    // that width.
    EXPECT_EQ(drawn(amount, 66), alone);
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), 1) << "the line moved to the width it is drawn at";
    // At 20 the amount does not fit, so it wraps, grows taller and needs a second layout.
    EXPECT_GT(TextLayout::usedSize(amount, 20).height(), unbounded.height()) << "wrapped where it does not fit";
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), 2);
    // At 100 it fits again, and the unbounded line is placed there instead of being laid out anew.
    EXPECT_EQ(drawn(amount, 100), wider);
    EXPECT_EQ(TextLayout::layoutsMadeInScope(), 2) << "and moves on to a width it fits again";
}

// Texts of one line are laid out as a line, all others as a document; either way a text measures,
// stands and draws where its document puts it.
TEST(TextLayout, EveryText_MeasuresAndDrawsAsItsDocument)
{
    // Starts every case from Helvetica 9.5 and applies the case's change on top.
    const auto attributes = [](const std::function<void(TextAttributes &)> &change) {
        TextAttributes a;
        a.fontFamily = QStringLiteral("Helvetica");
        a.fontSize = 9.5;
        change(a);
        return a;
    };
    const auto styled = [&](const QString &text, const std::function<void(TextAttributes &)> &change) {
        return AttributedString(text, attributes(change));
    };
    const auto aligned = [&](const QString &text, ParagraphStyle::Alignment alignment) {
        return styled(text, [&](TextAttributes &a) { a.paragraphStyle.alignment = alignment; });
    };
    const auto plain = [&](const QString &text) { return styled(text, [](TextAttributes &) {}); };
    // Two runs with different weights, so the text cannot be a single uniform run.
    AttributedString twoRuns = plain(QStringLiteral("Total "));
    twoRuns.append(QStringLiteral("608.00"), attributes([](TextAttributes &a) { a.bold = true; }));
    const struct
    {
        const char *name;
        AttributedString text;
        double width;
    } cases[] = {
        { "plain", plain(QStringLiteral("Design hours")), 234 },
        { "a number", plain(QStringLiteral("2000")), 30 },
        { "bold", styled(QStringLiteral("Wireframes for eight page types"), [](TextAttributes &a) { a.bold = true; }),
          234 },
        { "italic, underlined, red, in Times",
          styled(QStringLiteral("Due 15.01.2027"),
                 [](TextAttributes &a) {
                     a.fontFamily = QStringLiteral("Times");
                     a.fontSize = 14;
                     a.italic = a.underline = true;
                     a.foregroundColor = Qt::red;
                 }),
          234 },
        { "the default font", AttributedString(QStringLiteral("Invoice")), 100 },
        { "aligned right", aligned(QStringLiteral("£608.00"), ParagraphStyle::Right), 66 },
        { "aligned right at the width", aligned(QStringLiteral("Consulting"), ParagraphStyle::Right), 45.5 },
        { "centred", aligned(QStringLiteral("8 h"), ParagraphStyle::Center), 66 },
        { "aligned left", aligned(QStringLiteral("8 h"), ParagraphStyle::Left), 66 },
        { "justified", aligned(QStringLiteral("Home and cart"), ParagraphStyle::Justified), 120 },
        { "with a tab", plain(QStringLiteral("Hours\t8")), 234 },
        { "trailing spaces", aligned(QStringLiteral("Net   "), ParagraphStyle::Right), 66 },
        { "right to left", plain(QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd")), 120 },
        { "right to left, aligned left",
          aligned(QString::fromUtf8("\u0645\u0631\u062d\u0628\u0627"), ParagraphStyle::Left), 120 },
        { "in a fallback font", plain(QString::fromUtf8("Coffee \u2615")), 120 },
        { "wraps", plain(QStringLiteral("Wireframes for eight page types")), 60 },
        { "a word wider than the width", plain(QStringLiteral("Wireframes")), 20 },
        { "a line break", plain(QString::fromUtf8("Home\u2028cart")), 120 },
        { "two paragraphs", plain(QStringLiteral("Home\ncart")), 120 },
        { "two runs", twoRuns, 120 },
        { "indented",
          styled(QStringLiteral("Notes"),
                 [](TextAttributes &a) { a.paragraphStyle.headIndent = a.paragraphStyle.firstLineHeadIndent = 12; }),
          120 },
        { "a link",
          styled(QStringLiteral("Pay online"),
                 [](TextAttributes &a) { a.link = QStringLiteral("https://pay.example/1"); }),
          120 },
        { "empty", plain({}), 120 },
    };
    // Amounts are measured unbounded first to see whether they fit: a line made then and placed at its
    // own width afterwards draws as its document all the same.
    const int count = int(std::size(cases));
    // Each case runs twice. The first pass runs alone. The second runs inside a scope after an
    // unbounded measure, so a line made then and placed later must still match the document.
    for (int round = 0; round < 2 * count; ++round) {
        const auto &example = cases[round % count];
        const bool measuredUnboundedFirst = round >= count;
        SCOPED_TRACE(example.name);
        SCOPED_TRACE(measuredUnboundedFirst ? "measured unbounded first" : "alone");
        // Held by pointer so that the scope exists only in the second pass and ends with each
        // iteration.
        std::unique_ptr<TextLayout::ReuseScope> scope;
        if (measuredUnboundedFirst) {
            scope = std::make_unique<TextLayout::ReuseScope>();
            TextLayout::usedSize(example.text, TextLayout::kContainerHeight);
        }
        // Bounds 40 high starting at (4, 2); the text is centred vertically inside them.
        const QRectF bounds(4, 2, example.width, 40);
        QSizeF used(0, 0);
        double widestLine = 0;
        // Four pixels a point: a line placed half a point off shows.
        QImage expected = PointDevice::makeImage(QSize(4 * 280, 4 * 44));
        // An empty text builds no document: the expected image stays blank and the expected size
        // stays 0 by 0.
        if (!example.text.isEmpty()) {
            const auto document = TextLayout::newDocument(example.text, example.width);
            widestLine = document->idealWidth();
            // The used width is the widest line capped at the width; the height is the document's
            // own.
            used = QSizeF(std::min(widestLine, example.width), document->documentLayout()->documentSize().height());
            QPainter painter(&expected);
            painter.scale(4, 4);
            // Centres vertically. For example, with a used height of 12: y = 2 + (40 - 12) / 2 =
            // 16.
            painter.translate(bounds.x(), bounds.y() + (bounds.height() - used.height()) / 2);
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, Qt::black);
            document->documentLayout()->draw(&painter, context);
        }
        EXPECT_EQ(TextLayout::usedSize(example.text, example.width), used);
        if (!example.text.isEmpty()) {
            // How far the widest line passes the width, as with one long word at width 20;
            // linesBounds widens by that much on both sides.
            const double overflow = std::max(0.0, widestLine - example.width);
            EXPECT_EQ(TextLayout::linesBounds(example.text, bounds, example.width),
                      QRectF(bounds.x() - overflow, bounds.y() + (bounds.height() - used.height()) / 2,
                             example.width + 2 * overflow, used.height()));
        }
        QImage image = PointDevice::makeImage(expected.size());
        QPainter painter(&image);
        painter.scale(4, 4);
        // textBounds returns the text's own rectangle: the used width, at the same centred
        // position.
        EXPECT_EQ(TextLayout::textBounds(example.text, bounds, example.width, &painter),
                  QRectF(bounds.x(), bounds.y() + (bounds.height() - used.height()) / 2, used.width(), used.height()));
        // Ended so the drawing is finished before the image is compared.
        painter.end();
        EXPECT_TRUE(image == expected) << "drawn otherwise than its document";
    }
}
