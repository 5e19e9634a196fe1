#include "Platform/Text/RtfCodec.h"

#include <gtest/gtest.h>

namespace {

TextAttributes attributes(const std::function<void(TextAttributes &)> &change)
{
    TextAttributes a;
    change(a);
    return a;
}

AttributedString roundTrip(const AttributedString &text)
{
    AttributedString result;
    Error error;
    EXPECT_TRUE(RtfCodec::read(RtfCodec::write(text), &result, &error)) << error.toString().toStdString();
    return result;
}

} // namespace

TEST(RtfCodec, RoundTrip_KeepsEveryAttributeWeWrite)
{
    ParagraphStyle centred;
    centred.alignment = ParagraphStyle::Center;
    centred.headIndent = 36;
    centred.firstLineHeadIndent = 18;
    centred.tailIndent = -12.5;
    centred.paragraphSpacingBefore = 6;
    centred.paragraphSpacing = 3.5;

    struct Case {
        const char *name;
        AttributedString text;
    };
    AttributedString mixed;
    mixed.append(QStringLiteral("Plain "), {});
    mixed.append(QStringLiteral("Helvetica 9 "), attributes([](auto &a) { a.fontFamily = "Helvetica"; a.fontSize = 9; }));
    mixed.append(QStringLiteral("bold "), attributes([](auto &a) { a.bold = true; }));
    mixed.append(QStringLiteral("italic "), attributes([](auto &a) { a.italic = true; a.fontSize = 10.5; }));
    mixed.append(QStringLiteral("under "), attributes([](auto &a) { a.underline = true; a.fontFamily = "Times"; }));
    mixed.append(QStringLiteral("red"), attributes([](auto &a) { a.foregroundColor = QColor(200, 10, 30); }));

    AttributedString paragraphs;
    paragraphs.append(QStringLiteral("Centred {braces} \\ back\n"), attributes([&](auto &a) { a.paragraphStyle = centred; }));
    for (auto alignment : {ParagraphStyle::Left, ParagraphStyle::Right, ParagraphStyle::Justified, ParagraphStyle::Natural}) {
        paragraphs.append(QStringLiteral("Aligned\n"), attributes([&](auto &a) { a.paragraphStyle.alignment = alignment; a.bold = true; }));
    }
    paragraphs.append(QStringLiteral("\n\nTab\there, line\u2028break"), {});

    AttributedString linked;
    linked.append(QStringLiteral("See "), {});
    linked.append(QStringLiteral("our "), attributes([](auto &a) { a.link = "https://example.com/a b?x=\"1\""; }));
    linked.append(QStringLiteral("site"), attributes([](auto &a) { a.link = "https://example.com/a b?x=\"1\""; a.bold = true; }));
    linked.append(QStringLiteral("."), {});

    AttributedString unicode(QStringLiteral("Grüße € 日本 😀 \u00A0 end"));

    AttributedString attached;
    attached.append(QStringLiteral("Before "), {});
    auto file = std::make_shared<const FileWrapper>(FileWrapper{"placeholder;1.plist", QByteArray("\x00\x01{}\\", 5)});
    attached.append(QString(QChar(AttributedString::kAttachmentCharacter)), attributes([&](auto &a) { a.attachment = file; a.fontSize = 14; }));
    attached.append(QString(QChar(AttributedString::kAttachmentCharacter)), attributes([&](auto &a) { a.attachment = std::make_shared<const FileWrapper>(FileWrapper{"x.png", "PNG"}); }));
    attached.append(QStringLiteral(" after"), {});

    const Case cases[] = {
        {"empty", AttributedString()},
        {"plain", AttributedString(QStringLiteral("Hello"))},
        {"trailing break", AttributedString(QStringLiteral("Hello\n"), attributes([](auto &a) { a.bold = true; }))},
        {"mixed runs", mixed},
        {"paragraphs", paragraphs},
        {"link", linked},
        {"unicode", unicode},
        {"attachments", attached},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AttributedString back = roundTrip(c.text);
        EXPECT_EQ(back.string(), c.text.string());
        EXPECT_TRUE(back == c.text) << RtfCodec::write(c.text).toStdString();
    }
}

TEST(RtfCodec, Attachments_ComeBackWithNameAndContents)
{
    AttributedString text;
    auto file = std::make_shared<const FileWrapper>(FileWrapper{"Grüße.bin", QByteArray(300, '\xff')});
    TextAttributes a;
    a.attachment = file;
    text.append(QString(QChar(AttributedString::kAttachmentCharacter)), a);
    const auto attachments = roundTrip(text).attachments();
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].first, 0);
    EXPECT_EQ(*attachments[0].second, *file);
}

TEST(RtfCodec, ForeignRtf_ReadsCommonWords)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
                           "{\\f1\\fswiss Arial{\\*\\panose 020b0604020202020204};}}"
                           "{\\colortbl;\\red0\\green0\\blue255;}{\\*\\generator Writer;}{\\info{\\title T}}"
                           "\\pard\\plain\\qr\\f1\\fs20 Caf\\'e9 \\uc2\\u8364\\'80\\'80 {\\b\\cf1 blue}\\par"
                           "{\\field{\\*\\fldinst HYPERLINK \"http://x.org/\" }{\\fldrslt link}}}";
    AttributedString text;
    Error error;
    ASSERT_TRUE(RtfCodec::read(rtf, &text, &error)) << error.toString().toStdString();
    EXPECT_EQ(text.string(), QStringLiteral("Café € blue\nlink"));
    EXPECT_EQ(text.attributesAt(0).fontFamily, QStringLiteral("Arial"));
    EXPECT_EQ(text.attributesAt(0).fontSize, 10.0);
    EXPECT_EQ(text.attributesAt(0).paragraphStyle.alignment, ParagraphStyle::Right);
    EXPECT_TRUE(text.attributesAt(7).bold);
    EXPECT_EQ(text.attributesAt(7).foregroundColor, QColor(0, 0, 255));
    EXPECT_EQ(text.attributesAt(13).link, QStringLiteral("http://x.org/"));
}

TEST(RtfCodec, DamagedInput_IsAnErrorNeverACrash)
{
    const std::pair<const char *, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"not rtf", "Hello"},
        {"unclosed", "{\\rtf1 Hello"},
        {"inner group unclosed", "{\\rtf1 {\\b Hello}"},
        {"too deep", "{\\rtf1 " + QByteArray(5000, '{') + QByteArray(5000, '}') + "}"},
    };
    for (const auto &[name, data] : cases) {
        SCOPED_TRACE(name);
        AttributedString text(QStringLiteral("kept"));
        Error error;
        EXPECT_FALSE(RtfCodec::read(data, &text, &error));
        EXPECT_FALSE(error.isNull());
        EXPECT_EQ(text.string(), QStringLiteral("kept"));
    }
}

TEST(RtfCodec, OddButValidInput_Reads)
{
    const QByteArray cases[] = {
        "{\\rtf1\\u",
        "{\\rtf1 \\'zz\\'4}",
        "{\\rtf1\\fs99999999999999999999 x}",
        "{\\rtf1\\cf7\\f9 x}",
        "{\\rtf1 \\u-4? no attachment}",
    };
    for (const QByteArray &data : cases) {
        AttributedString text;
        RtfCodec::read(data, &text, nullptr);
    }
    AttributedString text;
    ASSERT_TRUE(RtfCodec::read("{\\rtf1 \\u-4? no attachment}", &text, nullptr));
    EXPECT_TRUE(text.attachments().empty());
}
