/*
 * Checks AttributedString, which keeps text together with runs of TextAttributes, along with font
 * substitution and text layout measured on the point device. The editing test follows how runs
 * split on setAttributes, carry over through replacement and merge once they become equal. The
 * round-trip tests write a string into a QTextDocument or RTF and compare what is read back. The
 * layout tests measure bounds in points and check that painting stays inside the bounds that were
 * measured.
 */
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/FontSubstitution.h"
#include "Platform/Text/PointDevice.h"
#include "Platform/Text/RtfCodec.h"
#include "Platform/Text/TextLayout.h"

#include <QFontInfo>
#include <QImage>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <gtest/gtest.h>

TEST(AttributedString, EditingRuns_CoalesceAndKeepAttributes)
{
    TextAttributes bold;
    bold.bold = true;
    AttributedString text(QStringLiteral("Hello world"));
    // Bolding characters 6 to 10 of the 11 splits the text into a plain run and a bold run.
    text.setAttributes(6, 5, bold);
    ASSERT_EQ(text.runs().size(), 2u);
    // The new text takes the bold attributes of the five characters it replaces.
    text.replaceCharacters(6, 5, QStringLiteral("there"));
    EXPECT_TRUE(text.attributesAt(6).bold);
    // Once every character is bold, the adjacent equal runs merge into one.
    text.modifyAttributes(0, text.length(), [](TextAttributes &a) { a.bold = true; });
    EXPECT_EQ(text.runs().size(), 1u);
    EXPECT_EQ(text.mid(2, 3).string(), QStringLiteral("llo"));
    // Replacing all characters with an empty string leaves no runs at all, not one empty run.
    text.replaceCharacters(0, text.length(), QString());
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(text.runs().empty());
}

TEST(AttributedString, TextDocument_RoundTripKeepsAttributes)
{
    AttributedString text;
    TextAttributes a;
    a.fontFamily = QStringLiteral("Courier");
    a.fontSize = 9;
    a.italic = true;
    a.foregroundColor = QColor(1, 2, 3);
    a.paragraphStyle.alignment = ParagraphStyle::Right;
    a.paragraphStyle.headIndent = 10;
    a.paragraphStyle.firstLineHeadIndent = 20;
    text.append(QStringLiteral("First\n"), a);
    TextAttributes link;
    link.link = QStringLiteral("https://example.com");
    link.underline = true;
    text.append(QStringLiteral("Second"), link);
    TextAttributes attachment;
    // An attachment is a shared file wrapper set on the attachment character.
    attachment.attachment = std::make_shared<const FileWrapper>(FileWrapper{"a.txt", "data"});
    text.append(QString(QChar(AttributedString::kAttachmentCharacter)), attachment);

    QTextDocument document;
    text.writeTo(document);
    // The string read back from the document must equal the one written, including its paragraph
    // indents, link and attachment.
    EXPECT_TRUE(AttributedString::fromTextDocument(document) == text);
}

TEST(FontSubstitution, PlatformNames_GetMetricCompatibleFonts)
{
    struct Case {
        const char *name;
        const char *family;
        double widthOfH; // advance of "H" at 100 points, from the core font metrics
    };
    // Each name must resolve to a family whose name starts with the given prefix, with an H
    // advance at 100 points within half a point of the expected width.
    const Case cases[] = {
        {"Helvetica", "Nimbus Sans", 72.2},
        {"Times", "Nimbus Roman", 72.2},
        {"Courier", "Nimbus Mono PS", 60.0},
        {"Arial", "Liberation Sans", 72.2},
    };
    // Obtains the point device before any font is resolved; the same device measures the advances
    // below.
    PointDevice::device();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QFont font = FontSubstitution::font(QString::fromLatin1(c.name), 100);
        EXPECT_TRUE(QFontInfo(font).family().startsWith(QString::fromLatin1(c.family))) << QFontInfo(font).family().toStdString();
        EXPECT_NEAR(QFontMetricsF(font, PointDevice::device()).horizontalAdvance(QStringLiteral("H")), c.widthOfH, 0.5);
    }
    // A name with a -BoldOblique suffix turns on bold and italic, and the suffix is dropped from
    // the family.
    const QFont bold = FontSubstitution::font(QStringLiteral("Helvetica-BoldOblique"), 12);
    EXPECT_TRUE(bold.bold());
    EXPECT_TRUE(bold.italic());
    EXPECT_EQ(bold.family(), QStringLiteral("Helvetica"));
}

TEST(TextLayout, TextBounds_AreCentredVerticallyAndMeasuredInPoints)
{
    TextAttributes a;
    a.fontFamily = QStringLiteral("Helvetica");
    a.fontSize = 10;
    const AttributedString text(QStringLiteral("HHHH"), a);
    // Laid out in a 200 by 100 rect at x 5 and y 10: four H at 7.22 points each are about 28.9
    // wide, and the text's vertical centre lands at 10 + 100 / 2 = 60.
    const QRectF bounds = TextLayout::textBounds(text, QRectF(5, 10, 200, 100), 200);
    EXPECT_NEAR(bounds.width(), 4 * 7.22, 0.3);
    EXPECT_GT(bounds.height(), 10);
    EXPECT_LE(bounds.height(), 14);
    EXPECT_EQ(bounds.x(), 5);
    EXPECT_NEAR(bounds.y() + bounds.height() / 2, 60, 1e-9);

    // Wrapping at a narrow width makes the text taller, never wider than the width.
    const QSizeF narrow = TextLayout::usedSize(AttributedString(QStringLiteral("one two three four"), a), 30);
    EXPECT_LE(narrow.width(), 30);
    EXPECT_GT(narrow.height(), 3 * 10);
    // An empty string uses no space at all.
    EXPECT_EQ(TextLayout::usedSize(AttributedString(), 100), QSizeF(0, 0));
}

TEST(TextLayout, Drawing_PaintsIntoTheBoundsItMeasures)
{
    TextAttributes a;
    a.fontSize = 20;
    a.foregroundColor = Qt::black;
    // textBounds gets a painter here, so it both draws into the 100 by 100 image and returns the
    // bounds; the loop below then counts the painted pixels.
    QImage image = PointDevice::makeImage(QSize(100, 100));
    QPainter painter(&image);
    const QRectF bounds = TextLayout::textBounds(AttributedString(QStringLiteral("XX"), a), QRectF(0, 0, 100, 100), 100, &painter);
    painter.end();
    int inside = 0, outside = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Untouched pixels stay fully transparent and are skipped; every other pixel centre
            // must fall inside the bounds widened by one unit on each side.
            if (qAlpha(image.pixel(x, y)) == 0)
                continue;
            (bounds.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5)) ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

// An image becomes one attachment character whose file is the image, kept through rich text.
TEST(AttributedString, AttributedStringWithImage_CarriesTheImage)
{
    // A 3 by 2 image with a single opaque pixel, so an encoding that changes size or pixels fails
    // the comparison below.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(2, 1, qRgba(200, 10, 20, 255));
    const AttributedString text = AttributedString::attributedStringWithImage(image);
    ASSERT_EQ(text.string(), QString(QChar(AttributedString::kAttachmentCharacter)));
    const auto attachments = text.attachments();
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_TRUE(attachments.front().second->fileName.endsWith(QStringLiteral(".png")));
    // The attachment's contents decode back to the same pixels once converted to the original
    // format.
    EXPECT_EQ(QImage::fromData(attachments.front().second->contents).convertToFormat(QImage::Format_ARGB32), image);

    AttributedString read;
    Error error;
    // Writing to RTF and reading back keeps one attachment with an equal name and contents.
    ASSERT_TRUE(RtfCodec::read(RtfCodec::write(text), &read, &error)) << error.toString().toStdString();
    EXPECT_EQ(read.attachments().size(), 1u);
    EXPECT_EQ(*read.attachments().front().second, *attachments.front().second);

    // A null image gives an empty string with no attachment character.
    EXPECT_TRUE(AttributedString::attributedStringWithImage(QImage()).isEmpty());
}
