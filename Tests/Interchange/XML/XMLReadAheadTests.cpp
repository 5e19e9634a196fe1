/*
 * Checks that XMLReadAhead answers exactly as an XMLRootReader set to read "catalog" elements in
 * parts, and that it reads a long file whole. The `transcript` helper turns any reader's answers
 * into a list of strings: root name, each child, parts, and how reading ended. The first test
 * builds that list from the root reader and from the read-ahead reader for well-formed and broken
 * files, and compares the two. The second test reads many entries in order, then times a reader
 * that is dropped after ten children.
 */
#include "Interchange/XML/XMLReadAhead.h"
#include "Interchange/XML/XMLElement.h"
#include "Interchange/XML/XMLRootReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes `bytes` to "file.xml" in `dir`, replacing any earlier contents, so each case in a loop
// reuses the same path.
QString written(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath(QStringLiteral("file.xml"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// Everything a reader answers: each child with its line, attributes and text, the parts read of
// children read in parts (up to `partsRead` of each, the rest left to next()) and what the child holds of
// its title while each is read, and how it ended.
template<class Reader> QStringList transcript(Reader &reader, int partsRead)
{
    QStringList said;
    Error error;
    const auto node = [](xmlNodePtr read) {
        const XMLElement element(read);
        return QStringLiteral("%1@%2 a=%3 %4")
            .arg(element.name())
            .arg(element.line())
            .arg(element.attribute("a"), element.text().simplified());
    };
    said << QStringLiteral("root %1").arg(reader.open(&error));
    while (const xmlNodePtr child = reader.next(&error)) {
        // What a child read in parts holds beyond its attributes depends on how far the file was read.
        said << (reader.readsInParts() ? XMLElement(child).name() + QStringLiteral(" in parts") : node(child));
        // Stops after `partsRead` tries or as soon as the reader no longer reports reading in
        // parts, so 10 tries also records what comes after a catalogue's last part.
        for (int part = 0; part < partsRead && reader.readsInParts(); ++part) {
            if (const xmlNodePtr read = reader.nextPart(&error))
                said << QStringLiteral("  part ") + node(read) + QStringLiteral(", title ")
                        + XMLElement(child).string("title");
            else
                said << QStringLiteral("  parts end");
        }
    }
    // Ends with the error text only when the reader failed, so broken files must fail with the
    // same message from both readers.
    said << (reader.failed() ? QStringLiteral("failed: ") + error.localizedDescription() : QStringLiteral("end"));
    return said;
}

} // namespace

TEST(XMLReadAhead, AnswersAsTheRootReader_ChildrenPartsAndErrorsInTheirOrder)
{
    // The title comes before the items, so each part line also shows whether the catalogue already
    // holds its title.
    const QByteArray catalog = "<catalog a=\"1\"><title>T</title>\n<item><title>Bolt</title></item>\n"
                               "<item><title>Nut</title></item></catalog>";
    const struct
    {
        const char *name;
        QByteArray bytes;
    } files[] = {
        { "children", "<objects>\n<client><nr>1</nr></client>\n<entry><nr>R-1</nr><line>x</line></entry>\n<x/></objects>" },
        { "a catalogue in parts", "<objects><client a=\"x\"/>\n" + catalog + "\n<entry><nr>2</nr></entry></objects>" },
        { "an empty catalogue", "<objects><catalog/><catalog></catalog><client/></objects>" },
        { "text in pieces, comments, character data and references",
          "<objects xmlns=\"urn:x\">\n<client a=\"x &amp; &#233;\"><nr>1<!-- one -->2<?pi two?></nr>\n"
          "<![CDATA[<three>]]> &lt;4&gt;</client><entry a=\"\"><x> </x></entry></objects>" },
        { "broken after children", "<objects><client><nr>1</nr></client>\n<entry><nr>2</entry></objects>" },
        { "broken inside a part", "<objects>\n<catalog><title>T</title>\n<item><title>Bolt</item></catalog></objects>" },
        { "broken after the parts", "<objects><catalog><item/></catalog><client></objects>" },
        { "unclosed root", "<objects><client/>" },
        { "a document type", "<!DOCTYPE objects [<!ELEMENT objects ANY>]>\n<objects/>" },
        { "no element", "" },
        { "empty root", "<objects/>" },
    };
    const QTemporaryDir dir;
    for (const auto &file : files) {
        const QString path = written(dir, file.bytes);
        // 0 leaves every part to next(), 1 and 2 stop inside or at the end of a two-item
        // catalogue, and 10 reads past its end.
        for (int partsRead : { 0, 1, 2, 10 }) {
            XMLRootReader root(path);
            root.setReadInParts("catalog");
            // The root reader's transcript is the reference that the read-ahead reader must match
            // line for line.
            const QStringList expected = transcript(root, partsRead);
            XMLReadAhead ahead(path, "catalog");
            EXPECT_EQ(transcript(ahead, partsRead), expected) << file.name << ", parts read " << partsRead;
            // Byte counts are compared only when reading succeeded.
            if (!root.failed()) {
                EXPECT_EQ(ahead.bytesRead(), root.bytesRead()) << file.name;
            }
            // Holds for every case, including the empty file, whose size is 0.
            EXPECT_EQ(ahead.fileSize(), file.bytes.size()) << file.name;
        }
    }
}

// More elements than may wait: all come, in order; a reader left half-way stops at once.
TEST(XMLReadAhead, FileLongerThanWhatMayWait_IsReadWhole_AndAReaderLeftHalfwayStops)
{
    // 64 times the number of elements that may wait, so the reader must keep producing long after
    // that limit is first reached.
    const int count = int(XMLReadAhead::kMaxWaiting) * 64;
    QByteArray bytes = "<objects>";
    for (int n = 0; n < count; ++n)
        bytes += "<entry><nr>" + QByteArray::number(n) + "</nr></entry>\n";
    bytes += "</objects>";
    const QTemporaryDir dir;
    const QString path = written(dir, bytes);
    {
        XMLReadAhead reader(path);
        Error error;
        ASSERT_EQ(reader.open(&error), QStringLiteral("objects"));
        int read = 0;
        while (const xmlNodePtr node = reader.next(&error)) {
            ASSERT_EQ(XMLElement(node).string("nr"), QString::number(read)) << read;
            // Checked at every step, not only at the end.
            ASSERT_LE(reader.bytesRead(), bytes.size());
            ++read;
        }
        EXPECT_EQ(read, count);
        EXPECT_FALSE(reader.failed());
        EXPECT_EQ(reader.bytesRead(), bytes.size());
    }
    // Times opening, ten reads and destroying the second reader; leaving it with most entries
    // unread must still finish within 5000 ms.
    QElapsedTimer timer;
    timer.start();
    {
        XMLReadAhead reader(path);
        Error error;
        ASSERT_EQ(reader.open(&error), QStringLiteral("objects"));
        for (int n = 0; n < 10; ++n)
            ASSERT_NE(reader.next(&error), nullptr);
    }
    EXPECT_LT(timer.elapsed(), 5000);
}
