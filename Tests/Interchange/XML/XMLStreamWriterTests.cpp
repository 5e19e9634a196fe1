/*
 * Checks XMLStreamWriter against libxml2's own text writer and against fixed expected text. The
 * main check writes the same 10000 entries both ways and requires identical bytes. It does so once
 * with every element made on the writer, and once with runs recorded into XMLFragment objects on
 * other threads and then passed to write(). Further tests cover several areas. Typed values are
 * formatted, and null or invalid ones are left out. Text is encoded as UTF-8 without XML-forbidden
 * characters. finish() reports a full device or output that does not parse. A writer can be
 * destroyed without finish().
 */
#include "Interchange/XML/XMLStreamWriter.h"

#include <QBuffer>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <thread>

namespace {

// Enough elements to pass through many batches of calls and many blocks of bytes.
constexpr int kManyElements = 10000;

// Writes one entry covering each kind of call; writtenByLibxml2 mirrors it call for call. A false
// boolAttribute writes nothing, so only even n get isDraft. A null QString or null reference omits
// its element, while an empty QString still gives an empty element. A reference becomes an element
// with a ref attribute.
void writeEntry(XMLFragment &out, int n)
{
    out.startElement("entry");
    out.boolAttribute("isDraft", n % 2 == 0);
    out.attribute("id", QStringLiteral("Entry%1").arg(n));
    // The & and < must come out escaped, and the non-ASCII character as its UTF-8 bytes, matching
    // the reference line in writtenByLibxml2.
    out.string("nr", QStringLiteral("R-%1 & <%2>").arg(n).arg(QChar(0x00E9)));
    out.string("empty", QString(""));
    out.string("missing", QString());
    out.integer("counter", n);
    out.reference("client", QStringLiteral("Client1"));
    out.reference("project", QString());
    out.startElement("note");
    // The forbidden control character is dropped, leaving the two spaces around it, as in the
    // reference "forbidden  gone".
    out.text(QString::fromUtf16(u"forbidden \x0001 gone"));
    out.endElement();
    out.endElement();
}

// How the elements reach the writer: all made on it, or runs of them recorded in fragments on other
// threads and written in their place between elements made on it.
enum class Making { OnTheWriter, InFragmentsElsewhere };

// Writes the same elements through `XMLStreamWriter` and, as the reference, through libxml2's text
// writer called directly.
QByteArray writtenByStreamWriter(Making making = Making::OnTheWriter)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    XMLStreamWriter out(buffer);
    out.startElement("objects");
    out.attribute("xmlns", QStringLiteral("urn:test"));
    // Runs of different lengths, some longer than a batch of calls.
    constexpr int kRun = 1700;
    // With fragments, blocks alternate by n / kRun: even blocks are written on the writer, odd
    // ones start a fragment. Tracing it gives 0..1699 on the writer, a fragment 1700..3405 (1700 %
    // 7 is 6), then 3406..5099 on the writer, a fragment 5100..6803, then 6804..8499, and a last
    // fragment 8500..9999, clipped by std::min.
    for (int n = 0; n < kManyElements;) {
        if (making == Making::OnTheWriter || (n / kRun) % 2 == 0) {
            writeEntry(out, n++);
            continue;
        }
        XMLFragment fragment;
        const int end = std::min(kManyElements, n + kRun + n % 7);
        // The thread is joined before write(fragment). The fragment is therefore complete, and no
        // longer touched by the other thread, when the writer reads it.
        std::thread([&fragment, n, end] {
            for (int m = n; m < end; ++m)
                writeEntry(fragment, m);
        }).join();
        // The recorded elements must land at this point in the output, between the entries written
        // directly before and after.
        out.write(fragment);
        n = end;
    }
    out.endElement();
    Error error;
    // EXPECT rather than ASSERT, because gtest's fatal assertions return void and cannot be used
    // in a function returning QByteArray.
    EXPECT_TRUE(out.finish(&error)) << error.toString().toStdString();
    return buffer.data();
}

// Builds the expected bytes: UTF-8 declaration, two-space indentation, and the entries writeEntry
// produces with its omissions already applied.
QByteArray writtenByLibxml2()
{
    xmlBufferPtr memory = xmlBufferCreate();
    xmlTextWriterPtr writer = xmlNewTextWriterMemory(memory, 0);
    // Indentation on, with two spaces per level; the expected text in the Values test shows the
    // same layout.
    xmlTextWriterSetIndent(writer, 1);
    xmlTextWriterSetIndentString(writer, BAD_CAST "  ");
    xmlTextWriterStartDocument(writer, "1.0", "UTF-8", nullptr);
    xmlTextWriterStartElement(writer, BAD_CAST "objects");
    xmlTextWriterWriteAttribute(writer, BAD_CAST "xmlns", BAD_CAST "urn:test");
    for (int n = 0; n < kManyElements; ++n) {
        xmlTextWriterStartElement(writer, BAD_CAST "entry");
        if (n % 2 == 0)
            xmlTextWriterWriteAttribute(writer, BAD_CAST "isDraft", BAD_CAST "true");
        xmlTextWriterWriteAttribute(writer, BAD_CAST "id", BAD_CAST QByteArray("Entry" + QByteArray::number(n)).constData());
        xmlTextWriterWriteElement(writer, BAD_CAST "nr", BAD_CAST QByteArray("R-" + QByteArray::number(n) + " & <\xC3\xA9>").constData());
        // A start and end with nothing between give an empty element, the form writeEntry's empty
        // QString must match.
        xmlTextWriterStartElement(writer, BAD_CAST "empty");
        xmlTextWriterEndElement(writer);
        xmlTextWriterWriteElement(writer, BAD_CAST "counter", BAD_CAST QByteArray::number(n).constData());
        xmlTextWriterStartElement(writer, BAD_CAST "client");
        xmlTextWriterWriteAttribute(writer, BAD_CAST "ref", BAD_CAST "Client1");
        xmlTextWriterEndElement(writer);
        // The note text is given without the forbidden character, since libxml2 would write it as
        // it stands.
        xmlTextWriterWriteElement(writer, BAD_CAST "note", BAD_CAST "forbidden  gone");
        xmlTextWriterEndElement(writer);
    }
    xmlTextWriterEndElement(writer);
    xmlTextWriterEndDocument(writer);
    xmlFreeTextWriter(writer);
    // The bytes are copied out before xmlBufferFree releases the memory they live in.
    QByteArray result(reinterpret_cast<const char *>(xmlBufferContent(memory)), xmlBufferLength(memory));
    xmlBufferFree(memory);
    return result;
}

// A device that takes `capacity` bytes and refuses the rest, as a full disk does.
class FullDevice : public QIODevice
{
public:
    // The device opens itself write-only, so a writer can be given it straight away.
    explicit FullDevice(qint64 capacity)
        : m_capacity(capacity)
    {
        open(QIODevice::WriteOnly);
    }
    qint64 written = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // A write that would pass the capacity fails as a whole, returning -1 with an error string.
    // Bytes accepted earlier stay counted in written.
    qint64 writeData(const char *, qint64 length) override
    {
        if (written + length > m_capacity) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        written += length;
        return length;
    }

private:
    qint64 m_capacity;
};

} // namespace

// Both ways of making the elements must give exactly libxml2's bytes. Comparing with == means a
// failure prints only the mode number, not two arrays of 10000 entries; the size check comes first
// and stops the loop on a length mismatch.
TEST(XMLStreamWriter, ManyElements_GiveTheBytesOfLibxml2sWriterInOrder)
{
    const QByteArray expected = writtenByLibxml2();
    for (const Making making : {Making::OnTheWriter, Making::InFragmentsElsewhere}) {
        const QByteArray written = writtenByStreamWriter(making);
        ASSERT_EQ(written.size(), expected.size()) << int(making);
        EXPECT_TRUE(written == expected) << int(making);
    }
}

// Only the written values appear in the expected text. The null integer, NaN decimal, invalid
// date, date past year 9999 and false boolean all leave no element.
TEST(XMLStreamWriter, Values_AreWrittenAsTextAndUnwritableOnesLeftOut)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    XMLStreamWriter out(buffer);
    out.startElement("v");
    out.integer("count", -42);
    out.integer("none", std::nullopt);
    // The trailing zero is not written: the expected text has 12.34.
    out.decimal("price", Decimal::fromString(u"12.340"));
    out.decimal("nan", Decimal::notANumber());
    // The offset of 3600 seconds is taken off, giving hour 5 in UTC with a Z suffix; the 890
    // milliseconds are not written.
    out.date("at", QDateTime(QDate(2021, 3, 4), QTime(6, 6, 7, 890), QTimeZone(3600)));
    out.date("late", QDateTime(QDate(10000, 1, 1), QTime(12, 0), QTimeZone::utc()));
    out.date("invalid", QDateTime());
    out.boolean("yes", true);
    out.boolean("no", false);
    out.endElement();
    Error error;
    ASSERT_TRUE(out.finish(&error)) << error.toString().toStdString();
    EXPECT_EQ(buffer.data().toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<v>\n  <count>-42</count>\n  <price>12.34</price>\n"
              "  <at>2021-03-04T05:06:07Z</at>\n  <yes>true</yes>\n</v>\n");
}

// Each text is written as QString::toUtf8 writes it, less what XML 1.0 forbids, whether it is an
// element's value, an attribute or text content.
TEST(XMLStreamWriter, Texts_AreUtf8WithoutTheCharactersXmlForbids)
{
    // Each case pairs a UTF-16 input with the UTF-8 expected in element text. Markup characters
    // and CR are escaped, while tab and LF stay literal in text. A paired surrogate stays one
    // character. Control characters, U+FFFE, U+FFFF and unpaired surrogates are dropped. An input
    // made only of forbidden characters leaves an empty string.
    const struct {
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {u"plain & <tagged>", "plain &amp; &lt;tagged&gt;"},
        {u"tab\tline\ncr\r", "tab\tline\n" "cr&#13;"},
        {u"\u00E9\u20AC\uD7FF\uE000\uFFFD", "\xC3\xA9\xE2\x82\xAC\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD"},
        {u"\U0001F600 paired", "\xF0\x9F\x98\x80 paired"},
        {u"\x0001\x001F\uFFFE\uFFFF gone", " gone"},
        {std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00), u'c', char16_t(0xD800)}, "abc"},
        {u"\x0001", ""},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromStdU16String(c.text);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        XMLStreamWriter out(buffer);
        out.startElement("v");
        out.attribute("a", text);
        out.string("s", text);
        out.startElement("t");
        out.text(text);
        out.endElement();
        out.endElement();
        Error error;
        ASSERT_TRUE(out.finish(&error)) << error.toString().toStdString();
        const std::string written = buffer.data().toStdString();
        const std::string expected = c.utf8;
        // An attribute escapes line ends and tabs as references, text does not.
        EXPECT_NE(written.find("<s>" + expected + "</s>"), std::string::npos) << written;
        EXPECT_NE(written.find("<t>" + expected + "</t>"), std::string::npos) << written;
        // Cases with a tab or LF skip the attribute check, because in an attribute those become
        // character references.
        if (expected.find_first_of("\t\n") == std::string::npos) {
            EXPECT_NE(written.find("a=\"" + expected + "\""), std::string::npos) << written;
        }
    }
}

// 10000 nr elements need well over 100000 bytes, at roughly 16 bytes each with indentation, so the
// device refuses a write partway. finish() must fail and pass on the device's own error string.
TEST(XMLStreamWriter, DeviceFullHalfway_FailsWithTheDevicesError)
{
    FullDevice device(100000);
    XMLStreamWriter out(device);
    out.startElement("objects");
    for (int n = 0; n < kManyElements; ++n)
        out.string("nr", QString::number(n));
    out.endElement();
    Error error;
    EXPECT_FALSE(out.finish(&error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("No space left"))) << error.toString().toStdString();
}

TEST(XMLStreamWriter, OutputThatDoesNotParse_FailsTheFinish)
{
    // libxml2's writer takes any name; the check catches what no reader could read.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    XMLStreamWriter out(buffer);
    out.startElement("objects");
    out.string("not a name", QStringLiteral("x"));
    out.endElement();
    Error error;
    EXPECT_FALSE(out.finish(&error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("does not parse"))) << error.toString().toStdString();
}

// The writer is destroyed without finish() while the buffer still exists, and the buffer is freed
// right after. The writer must therefore be done with the device once its destructor returns. The
// size check shows some output reached the buffer first.
TEST(XMLStreamWriter, DestroyedUnfinished_StopsItsThreadsBeforeTheDeviceGoes)
{
    // Held on the heap so that reset() frees the buffer at a chosen point, right after the writer
    // is gone.
    auto buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::WriteOnly);
    {
        XMLStreamWriter out(*buffer);
        out.startElement("objects");
        for (int n = 0; n < kManyElements; ++n)
            out.string("nr", QString::number(n));
    }
    const qint64 size = buffer->size();
    buffer.reset();
    EXPECT_GT(size, 0);
}
