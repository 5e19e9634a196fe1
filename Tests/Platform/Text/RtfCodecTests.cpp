/*
 * Checks RtfCodec, which writes an AttributedString as RTF bytes and reads RTF back into one,
 * reporting failures through an Error. The round-trip tests write cases covering attributes,
 * paragraphs, links, Unicode and attachments, and expect an equal string back. Other tests read
 * RTF from other writers, damaged input, and odd but valid input. A shared sample is also compared
 * with the RTF an external office program saved from it, both from stored test data and, where
 * soffice is installed, by converting it again. Those cross-writer comparisons go character by
 * character after natural alignment has been mapped to left.
 */
#include "Platform/Text/RtfCodec.h"
#include "TestData.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Starts from default attributes and applies one change, so each run states only what differs.
TextAttributes attributes(const std::function<void(TextAttributes &)> &change)
{
    TextAttributes a;
    change(a);
    return a;
}

// Writes and reads back in one step; a failed read is recorded with the error text, and whatever
// the result holds is still returned.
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
    // Every paragraph field gets a value away from its default, including a negative tail indent
    // and fractional spacing.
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
    // Braces and a backslash are RTF control characters, so this text survives only if the writer
    // escapes them.
    paragraphs.append(QStringLiteral("Centred {braces} \\ back\n"), attributes([&](auto &a) { a.paragraphStyle = centred; }));
    for (auto alignment : {ParagraphStyle::Left, ParagraphStyle::Right, ParagraphStyle::Justified, ParagraphStyle::Natural}) {
        paragraphs.append(QStringLiteral("Aligned\n"), attributes([&](auto &a) { a.paragraphStyle.alignment = alignment; a.bold = true; }));
    }
    // Empty paragraphs, a tab and a U+2028 line separator each need their own RTF form.
    paragraphs.append(QStringLiteral("\n\nTab\there, line\u2028break"), {});

    AttributedString linked;
    linked.append(QStringLiteral("See "), {});
    // The link contains a space and double quotes, which must survive the writer's quoting; the
    // next run shares the link but adds bold.
    linked.append(QStringLiteral("our "), attributes([](auto &a) { a.link = "https://example.com/a b?x=\"1\""; }));
    linked.append(QStringLiteral("site"), attributes([](auto &a) { a.link = "https://example.com/a b?x=\"1\""; a.bold = true; }));
    linked.append(QStringLiteral("."), {});

    // Mixes characters beyond Latin-1, one outside the Basic Multilingual Plane that takes a
    // surrogate pair, and a no-break space.
    AttributedString unicode(QStringLiteral("Grüße € 日本 😀 \u00A0 end"));

    AttributedString attached;
    attached.append(QStringLiteral("Before "), {});
    // The file name contains a semicolon and the contents are binary with RTF control characters;
    // the explicit length of 5 keeps the leading NUL byte, which would otherwise end the literal.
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
    // The strings are compared on their own first, so a text mismatch is reported apart from
    // attribute differences; the written RTF is printed when the full comparison fails.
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
    // A non-ASCII file name and 300 bytes of 0xFF test how both the name and the contents are
    // encoded.
    auto file = std::make_shared<const FileWrapper>(FileWrapper{"Grüße.bin", QByteArray(300, '\xff')});
    TextAttributes a;
    a.attachment = file;
    text.append(QString(QChar(AttributedString::kAttachmentCharacter)), a);
    const auto attachments = roundTrip(text).attachments();
    ASSERT_EQ(attachments.size(), 1u);
    // The attachment is at offset 0, the only character in the text.
    EXPECT_EQ(attachments[0].first, 0);
    EXPECT_EQ(*attachments[0].second, *file);
}

TEST(RtfCodec, ForeignRtf_ReadsCommonWords)
{
    // Uses a font table with a nested panose group, a colour table whose first entry is empty,
    // ignorable destinations, hex escapes and a HYPERLINK field; after uc2 the two hex bytes
    // following the u8364 are fallbacks to skip, so the euro sign appears once.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
                           "{\\f1\\fswiss Arial{\\*\\panose 020b0604020202020204};}}"
                           "{\\colortbl;\\red0\\green0\\blue255;}{\\*\\generator Writer;}{\\info{\\title T}}"
                           "\\pard\\plain\\qr\\f1\\fs20 Caf\\'e9 \\uc2\\u8364\\'80\\'80 {\\b\\cf1 blue}\\par"
                           "{\\field{\\*\\fldinst HYPERLINK \"http://x.org/\" }{\\fldrslt link}}}";
    AttributedString text;
    Error error;
    ASSERT_TRUE(RtfCodec::read(rtf, &text, &error)) << error.toString().toStdString();
    EXPECT_EQ(text.string(), QStringLiteral("Café € blue\nlink"));
    // Character 0 takes font f1 and size fs20, which is half-points, so 10 points; character 7 is
    // in the bold group with cf1, the first real colour because entry 0 is empty; character 13
    // lies inside the field result.
    EXPECT_EQ(text.attributesAt(0).fontFamily, QStringLiteral("Arial"));
    EXPECT_EQ(text.attributesAt(0).fontSize, 10.0);
    EXPECT_EQ(text.attributesAt(0).paragraphStyle.alignment, ParagraphStyle::Right);
    EXPECT_TRUE(text.attributesAt(7).bold);
    EXPECT_EQ(text.attributesAt(7).foregroundColor, QColor(0, 0, 255));
    EXPECT_EQ(text.attributesAt(13).link, QStringLiteral("http://x.org/"));
}

TEST(RtfCodec, DamagedInput_IsAnErrorNeverACrash)
{
    // Empty data, text that is not RTF, unbalanced groups and 5000 nested groups must each fail.
    const std::pair<const char *, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"not rtf", "Hello"},
        {"unclosed", "{\\rtf1 Hello"},
        {"inner group unclosed", "{\\rtf1 {\\b Hello}"},
        {"too deep", "{\\rtf1 " + QByteArray(5000, '{') + QByteArray(5000, '}') + "}"},
    };
    for (const auto &[name, data] : cases) {
        SCOPED_TRACE(name);
        // The target starts out with text, so the test can see that a failed read leaves it
        // unchanged.
        AttributedString text(QStringLiteral("kept"));
        Error error;
        EXPECT_FALSE(RtfCodec::read(data, &text, &error));
        EXPECT_FALSE(error.isNull());
        EXPECT_EQ(text.string(), QStringLiteral("kept"));
    }
}

TEST(RtfCodec, OddButValidInput_Reads)
{
    // Truncated control words, bad hex digits, a huge size, unknown colour and font indexes and a
    // negative Unicode value only have to be read without crashing; the results go unchecked.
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
    // This input must read successfully and give no attachment, whatever character the negative
    // value produces.
    ASSERT_TRUE(RtfCodec::read("{\\rtf1 \\u-4? no attachment}", &text, nullptr));
    EXPECT_TRUE(text.attachments().empty());
}

namespace {

// Rich text using every attribute we write, each run with its font and size set (a reader that
// writes RTF back gives runs without them its own defaults).
AttributedString interchangeSample()
{
    // Every run sets its family and size before its own change is applied.
    const auto run = [](const char *family, double size, const std::function<void(TextAttributes &)> &change) {
        TextAttributes a;
        a.fontFamily = QString::fromLatin1(family);
        a.fontSize = size;
        change(a);
        return a;
    };
    // Each paragraph field is set away from its default, so the other writer has to carry every
    // one of them.
    ParagraphStyle indented;
    indented.alignment = ParagraphStyle::Center;
    indented.headIndent = 36;
    indented.firstLineHeadIndent = 18;
    indented.tailIndent = -24;
    indented.paragraphSpacingBefore = 6;
    indented.paragraphSpacing = 12;
    AttributedString text;
    text.append(QStringLiteral("Bold centred "), run("Helvetica", 12, [&](auto &a) { a.bold = true; a.paragraphStyle = indented; }));
    text.append(QStringLiteral("red italic"), run("Times", 9, [&](auto &a) { a.italic = true; a.foregroundColor = QColor(200, 10, 30); a.paragraphStyle = indented; }));
    text.append(QStringLiteral(" under\n"), run("Helvetica", 12, [&](auto &a) { a.underline = true; a.paragraphStyle = indented; }));
    // Three paragraphs, each with its own alignment, in a font size that is not a whole number.
    for (const auto alignment : {ParagraphStyle::Right, ParagraphStyle::Justified, ParagraphStyle::Left}) {
        text.append(QStringLiteral("Aligned text\n"), run("Courier", 10.5, [&](auto &a) { a.paragraphStyle.alignment = alignment; }));
    }
    // The tab and line separator stay inside the last paragraph, followed by a linked run and a
    // plain one in the same font.
    text.append(QStringLiteral("Grüße €\ttab and\u2028line "), run("Helvetica", 14, [](auto &) {}));
    text.append(QStringLiteral("link"), run("Helvetica", 14, [](auto &a) { a.link = QStringLiteral("https://example.com/a?b=1"); }));
    text.append(QStringLiteral("."), run("Helvetica", 14, [](auto &) {}));
    return text;
}

// The attributes another writer may express differently are made alike: natural alignment is written
// as left by others.
AttributedString comparable(AttributedString text)
{
    // Runs over the whole text, turning natural alignment into left and leaving every other
    // attribute as it was.
    text.modifyAttributes(0, text.length(), [](TextAttributes &a) {
        if (a.paragraphStyle.alignment == ParagraphStyle::Natural)
            a.paragraphStyle.alignment = ParagraphStyle::Left;
    });
    return text;
}

void expectSameText(const AttributedString &actual, const AttributedString &expected)
{
    // The strings must match exactly before the attributes are compared character by character;
    // ASSERT returns from this helper on a mismatch, and attachments are not compared.
    ASSERT_EQ(actual.string(), expected.string());
    for (int i = 0; i < expected.length(); ++i) {
        const TextAttributes &a = actual.attributesAt(i);
        const TextAttributes &e = expected.attributesAt(i);
        // A paragraph's end carries the paragraph's own defaults in other writers.
        if (expected.string().at(i) == u'\n')
            continue;
        SCOPED_TRACE(QStringLiteral("character %1 (%2)").arg(i).arg(expected.string().at(i)).toStdString());
        EXPECT_EQ(a.fontFamily, e.fontFamily);
        EXPECT_EQ(a.fontSize, e.fontSize);
        EXPECT_EQ(a.bold, e.bold);
        EXPECT_EQ(a.italic, e.italic);
        EXPECT_EQ(a.underline, e.underline);
        EXPECT_EQ(a.foregroundColor, e.foregroundColor);
        EXPECT_EQ(a.link, e.link);
        EXPECT_TRUE(a.paragraphStyle == e.paragraphStyle);
    }
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file is recorded as a test failure, and readAll then returns an empty array.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

} // namespace

// LibreOffice opened RtfCodec::write(interchangeSample()) and saved it as RTF again: what it wrote reads
// back with every attribute.
TEST(RtfCodec, RtfWrittenByLibreOffice_ReadsWithEveryAttribute)
{
    // The stored RTF was written by the external program from the shared sample, so the sample is
    // the expected text.
    const QByteArray rtf = readFile(testDataPath(QStringLiteral("Platform/Text/data/libreoffice-sample.rtf")));
    AttributedString text;
    Error error;
    ASSERT_TRUE(RtfCodec::read(rtf, &text, &error)) << error.toString().toStdString();
    // LibreOffice ends the document with a paragraph break of its own.
    if (text.string().endsWith(u'\n'))
        text.replaceCharacters(text.length() - 1, 1, QString());
    // The trailing paragraph break has been removed, so the string can match the sample exactly.
    expectSameText(text, comparable(interchangeSample()));
}

// The same against a LibreOffice installed here (it is not needed for the build): it opens what we write
// and its RTF reads back. Skipped where no LibreOffice is installed.
TEST(RtfCodec, LibreOffice_OpensWhatWeWriteAndWeReadWhatItWrites)
{
    // findExecutable searches PATH, and an empty result skips the test.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    // The temporary directory holds the written file, both converted outputs and a separate user
    // profile, and all of them are removed with it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const AttributedString sample = interchangeSample();
    {
        QFile file(dir.filePath(QStringLiteral("ours.rtf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(RtfCodec::write(sample));
    }
    const auto convert = [&](const QString &filter, const QString &outDir) {
        QProcess process;
        // The UserInstallation option points the converter at a profile inside the temporary
        // directory, so it runs apart from the user's own profile.
        process.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                                QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter,
                                QStringLiteral("--outdir"), dir.filePath(outDir), dir.filePath(QStringLiteral("ours.rtf"))});
        // Waits up to 120 seconds for each conversion, then expects a zero exit code and prints
        // the converter's error output otherwise.
        EXPECT_TRUE(process.waitForFinished(120000)) << filter.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    };
    // Converts to UTF-8 text with LF line ends first, checking that the plain text arrives intact,
    // including the tab.
    convert(QStringLiteral("txt:Text (encoded):UTF8,LF,,,"), QStringLiteral("text"));
    const QString plain = QString::fromUtf8(readFile(dir.filePath(QStringLiteral("text/ours.txt"))));
    EXPECT_TRUE(plain.contains(QStringLiteral("Bold centred red italic under"))) << plain.toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral("Grüße €\ttab and"))) << plain.toStdString();

    // Converts back to RTF into a separate directory, because both outputs are named after
    // ours.rtf.
    convert(QStringLiteral("rtf"), QStringLiteral("rtf"));
    AttributedString back;
    Error error;
    ASSERT_TRUE(RtfCodec::read(readFile(dir.filePath(QStringLiteral("rtf/ours.rtf"))), &back, &error))
        << error.toString().toStdString();
    if (back.string().endsWith(u'\n'))
        back.replaceCharacters(back.length() - 1, 1, QString());
    expectSameText(back, comparable(sample));
}

TEST(RtfCodec, ManyParagraphs_KeepTheirOwnStylesAndRuns)
{
    // Each paragraph has runs and a style of its own, so a writer or reader that takes a style or a run
    // from the wrong paragraph shows here (both walk the text once, paragraph by paragraph).
    AttributedString text;
    for (int i = 0; i < 300; ++i) {
        TextAttributes a;
        // Alignment cycles through five values and head indent through seven, bold alternates, and
        // every third paragraph's closing run carries a link, so neighbouring paragraphs always
        // differ in alignment.
        a.paragraphStyle.alignment = ParagraphStyle::Alignment(i % 5);
        a.paragraphStyle.headIndent = i % 7;
        text.append(QStringLiteral("line %1 ").arg(i), a);
        a.bold = i % 2;
        a.link = i % 3 == 0 ? QStringLiteral("https://example.com/%1").arg(i) : QString();
        text.append(QStringLiteral("end\n"), a);
    }
    // A final paragraph with no break and default attributes.
    text.append(QStringLiteral("last"), {});
    EXPECT_TRUE(roundTrip(text) == text);

    // The same text must also survive a round trip through a QTextDocument.
    QTextDocument document;
    text.writeTo(document);
    EXPECT_TRUE(AttributedString::fromTextDocument(document) == text);
}
