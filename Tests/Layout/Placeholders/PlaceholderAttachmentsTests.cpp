/*
 * Checks how PlaceholderAttachments keeps a placeholder inside attributed text: it is a file
 * attachment on one attachment character, whose file name marks it as a token and whose contents
 * are the placeholder's keyed archive. Helpers build an attachment from a file name and contents,
 * an older-style token with its path and cell class packed into the file name, and a plain image
 * attachment. The tests check which wrappers are recognised, fresh versus shared decoding,
 * enumeration and replacement within text, rewriting of older tokens with their options, and
 * pruning of the attachment attribute from ordinary characters.
 */
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Layout/Placeholders/PlaceholderTestSupport.h"
#include "Platform/Archive/KeyedArchiver.h"

#include <gtest/gtest.h>

namespace {

// Attributes whose only set member is an attachment wrapping contents under fileName; readers
// decide from that name and the contents whether it holds a placeholder.
TextAttributes withAttachment(const QString &fileName, const QByteArray &contents)
{
    TextAttributes attributes;
    attributes.attachment = std::make_shared<const FileWrapper>(FileWrapper { fileName, contents });
    return attributes;
}

// An attachment written by an older version: "<token path>/<cell class>/vqtoken" holding a dictionary.
AttributedString oldToken(const QString &path, const QString &cellClass, const QVariantMap &dictionary)
{
    // The old form packs the path and cell class into the file name, for example
    // "client.address.city/INTokenAttachmentCell/vqtoken", and archives a plain dictionary of
    // options instead of an ILPlaceholder.
    return AttributedString(QString(QChar(AttributedString::kAttachmentCharacter)),
                            withAttachment(path + u'/' + cellClass + QStringLiteral("/vqtoken"),
                                           KeyedArchiver::archivedData(QVariant(dictionary))));
}

AttributedString image()
{
    // An attachment that is not a placeholder, on the same attachment character, so the tests can
    // check that placeholder code passes it by.
    return AttributedString(QString(QChar(AttributedString::kAttachmentCharacter)),
                            withAttachment(QStringLiteral("logo.png"), QByteArray("\x89PNG")));
}

} // namespace

TEST(PlaceholderAttachments, Attachment_CarriesTheArchiveUnderItsFileName)
{
    const auto placeholder = ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry"));
    TextAttributes bold;
    bold.bold = true;
    // The attributes passed in, here bold, stay on the attachment character beside the attachment.
    const AttributedString text = PlaceholderAttachments::attributedStringWithPlaceholder(*placeholder, bold);
    ASSERT_EQ(text.length(), 1);
    EXPECT_EQ(text.string().at(0), QChar(AttributedString::kAttachmentCharacter));
    EXPECT_TRUE(text.attributesAt(0).bold);
    // placeholderForWrapper later requires this exact file name.
    EXPECT_EQ(text.attributesAt(0).attachment->fileName, QStringLiteral("ILPlaceholder/vqtoken"));
    // Every read decodes a new placeholder equal to the one stored.
    const auto first = PlaceholderAttachments::placeholderAt(text, 0);
    const auto second = PlaceholderAttachments::placeholderAt(text, 0);
    ASSERT_TRUE(first && second);
    // Each read decodes anew, so a caller may change what it gets without touching the text or
    // another reader.
    EXPECT_NE(first.get(), second.get());
    EXPECT_TRUE(first->isEqual(*placeholder));
}

TEST(PlaceholderAttachments, OnlyTokenWrappersWithAPlaceholder_CarryOne)
{
    // A default placeholder's archive is enough here: only the file name and whether the contents
    // decode decide the outcome.
    const QByteArray archive = ILPlaceholder().archivedData();
    const struct
    {
        const char *fileName;
        QByteArray contents;
        bool carries;
    } cases[] = {
        { "ILPlaceholder/vqtoken", archive, true },
        { "ILPlaceholder/vqtoken.png", archive, false },
        { "vqtoken-old/vqtoken2", archive, false },
        { "ILPlaceholder/vqtoken", QByteArray("damaged"), false },
        { "ILPlaceholder/vqtoken", KeyedArchiver::archivedData(QVariant(QStringLiteral("a string"))), false },
    };
    // A wrapper carries a placeholder only when its name is exactly "ILPlaceholder/vqtoken" and
    // its contents decode to a placeholder: a suffix, another name, damaged bytes or an archived
    // string all fail.
    for (const auto &testCase : cases) {
        const FileWrapper wrapper { QString::fromLatin1(testCase.fileName), testCase.contents };
        EXPECT_EQ(PlaceholderAttachments::placeholderForWrapper(wrapper) != nullptr, testCase.carries)
            << testCase.fileName;
        // Each shared lookup runs twice, so a repeated lookup of the same contents must agree with
        // the first, whether that answer was a placeholder or null.
        for (int read = 0; read < 2; ++read) {
            EXPECT_EQ(PlaceholderAttachments::sharedPlaceholderForWrapper(wrapper) != nullptr, testCase.carries)
                << testCase.fileName << ", shared, read " << read;
        }
    }
}

// Readers that never change a placeholder share one per contents; another contents is another placeholder.
TEST(PlaceholderAttachments, Shared_DecodesEqualContentsOnce)
{
    const auto nr = ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry"));
    const auto date = ILPlaceholder::placeholderWithKeyPath(QStringLiteral("entryDate"), QStringLiteral("entry"));
    // Each call builds a new wrapper, so any sharing must come from equal contents, not from the
    // same wrapper object.
    const auto first
        = PlaceholderAttachments::sharedPlaceholderForWrapper(*PlaceholderAttachments::fileWrapperWithPlaceholder(*nr));
    const auto again
        = PlaceholderAttachments::sharedPlaceholderForWrapper(*PlaceholderAttachments::fileWrapperWithPlaceholder(*nr));
    const auto other = PlaceholderAttachments::sharedPlaceholderForWrapper(
        *PlaceholderAttachments::fileWrapperWithPlaceholder(*date));
    ASSERT_TRUE(first && again && other);
    // Equal archives give one object; the date placeholder's different archive gives another.
    EXPECT_EQ(first.get(), again.get());
    EXPECT_TRUE(first->isEqual(*nr));
    EXPECT_NE(other.get(), first.get());
    EXPECT_TRUE(other->isEqual(*date));
}

TEST(PlaceholderAttachments, Enumerate_VisitsPlaceholdersInOrderAndStops)
{
    // "Nr " fills indices 0 to 2, so the appended attachments sit at 3 (key path), 4 (image) and 5
    // (script).
    AttributedString text(QStringLiteral("Nr "));
    text.append(PlaceholderAttachments::attributedStringWithPlaceholder(
        *ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry"))));
    text.append(image());
    text.append(PlaceholderAttachments::attributedStringWithPlaceholder(*ILPlaceholder::scriptPlaceholder()));

    QList<int> attachments;
    PlaceholderAttachments::enumerateAttachments(text,
                                                 [&](int index, const auto &, bool &) { attachments.append(index); });
    // Every attachment is visited in text order; enumeratePlaceholders below visits the same
    // characters but skips the image at 4.
    EXPECT_EQ(attachments, (QList<int> { 3, 4, 5 }));

    QList<int> placeholders;
    PlaceholderAttachments::enumeratePlaceholders(text,
                                                  [&](int index, const auto &, bool &) { placeholders.append(index); });
    EXPECT_EQ(placeholders, (QList<int> { 3, 5 }));

    placeholders.clear();
    // Setting stop in the first callback ends the walk after index 3.
    PlaceholderAttachments::enumeratePlaceholders(text, [&](int index, const auto &, bool &stop) {
        placeholders.append(index);
        stop = true;
    });
    EXPECT_EQ(placeholders, QList<int> { 3 });
}

TEST(PlaceholderAttachments, SetPlaceholderAt_ReplacesOnlyPlaceholders)
{
    AttributedString text = PlaceholderAttachments::attributedStringWithPlaceholder(ILPlaceholder());
    text.append(image());
    const auto changed = ILPlaceholder::placeholderWithKeyPath(QStringLiteral("gross"), QStringLiteral("entry"));
    // At a placeholder index the wrapper is replaced and true returned; at the image's index the
    // call returns false and leaves the image's wrapper as it was.
    EXPECT_TRUE(PlaceholderAttachments::setPlaceholderAt(text, 0, *changed));
    EXPECT_EQ(PlaceholderAttachments::placeholderAt(text, 0)->fullPath(), QStringLiteral("entry.gross"));
    EXPECT_FALSE(PlaceholderAttachments::setPlaceholderAt(text, 1, *changed));
    EXPECT_EQ(text.attributesAt(1).attachment->fileName, QStringLiteral("logo.png"));
}

TEST(PlaceholderAttachments, OldTokens_BecomePlaceholders)
{
    // The custom-field cell class turns a token into an attribute placeholder; the plain token
    // cell gives a key-path placeholder.
    const QString customCell = PlaceholderAttachments::kOldCustomFieldCellClass;
    const QString plainCell = QStringLiteral("INTokenAttachmentCell");
    const struct
    {
        QString path;
        QString cellClass;
        QVariantMap dictionary;
        int type;
        const char *objectKeyPath;
        const char *keyPath;
        const char *attributeName;
        int emptyValueBehavior;
    } cases[] = {
        { QStringLiteral("client.address.city"), customCell, {}, 1, "client", nullptr, "city", 0 },
        { QStringLiteral("client.address.city"), plainCell, {}, 0, "client", "address.city", nullptr, 0 },
        { QStringLiteral("date"), plainCell, {}, 0, "date", nullptr, nullptr, 0 },
        { QStringLiteral("object.nr"),
          plainCell,
          { { QStringLiteral("emptyValuePolicy"), qint64(1) }, { QStringLiteral("placeholder"), QStringLiteral("-") } },
          0,
          "object",
          "nr",
          nullptr,
          2 },
        { QStringLiteral("object.nr"),
          plainCell,
          { { QStringLiteral("emptyValuePolicy"), qint64(0) },
            { QStringLiteral("placeholder"), QStringLiteral("n/a") } },
          0,
          "object",
          "nr",
          nullptr,
          1 },
    };
    // The first path component becomes the object key path. For the plain cell the rest becomes
    // the key path, so "client.address.city" gives "client" and "address.city", and "date" alone
    // leaves the key path null. For the custom cell the attribute name is "city". The old
    // empty-value policy maps to a new behaviour: policy 1 with "-" gives 2, and policy 0 with
    // "n/a" gives 1.
    for (const auto &testCase : cases) {
        AttributedString text = oldToken(testCase.path, testCase.cellClass, testCase.dictionary);
        // The text is rewritten in place, each old token's wrapper being swapped for a placeholder
        // wrapper that placeholderAt can read.
        PlaceholderAttachments::replaceOldPlaceholders(text);
        const auto placeholder = PlaceholderAttachments::placeholderAt(text, 0);
        ASSERT_TRUE(placeholder) << testCase.path.toStdString();
        EXPECT_EQ(placeholder->type(), testCase.type);
        EXPECT_EQ(placeholder->objectKeyPath(), QLatin1String(testCase.objectKeyPath));
        EXPECT_EQ(placeholder->keyPath().isNull(), testCase.keyPath == nullptr);
        if (testCase.keyPath) {
            EXPECT_EQ(placeholder->keyPath(), QLatin1String(testCase.keyPath));
        }
        if (testCase.attributeName) {
            EXPECT_EQ(placeholder->attributeName(), QLatin1String(testCase.attributeName));
        }
        EXPECT_EQ(placeholder->emptyValueBehavior(), testCase.emptyValueBehavior) << testCase.path.toStdString();
        // Each converted row here comes out marked as a built-in script, titled with its key path
        // and valued as text.
        EXPECT_TRUE(placeholder->builtInScript());
        EXPECT_EQ(placeholder->title(), placeholder->keyPath());
        EXPECT_EQ(placeholder->valueType(), ILPlaceholder::TextValue);
    }
}

TEST(PlaceholderAttachments, OldTokenOptions_CarryOver)
{
    // displayAsCurrency true becomes decimalDisplayType 1, and decimalFormatTag 4 becomes
    // decimalType 4; hideIfOne given as the integer 1 counts as true.
    AttributedString text = oldToken(QStringLiteral("object.totalPrice"), QStringLiteral("INTokenAttachmentCell"),
                                     { { QStringLiteral("hideIfZero"), true },
                                       { QStringLiteral("hideIfOne"), qint64(1) },
                                       { QStringLiteral("displayAsCurrency"), true },
                                       { QStringLiteral("decimalFormatTag"), qint64(4) },
                                       { QStringLiteral("displayFormat"), QStringLiteral("<t>= <value/></t>") } });
    // A token without its dictionary keeps the path alone.
    text.append(AttributedString(QString(QChar(AttributedString::kAttachmentCharacter)),
                                 withAttachment(QStringLiteral("entry.nr/INTokenAttachmentCell/vqtoken"), "damaged")));
    // The image after the tokens must come through the conversion unchanged.
    text.append(image());
    PlaceholderAttachments::replaceOldPlaceholders(text);

    const auto options = PlaceholderAttachments::placeholderAt(text, 0);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->hideIfZero());
    EXPECT_TRUE(options->hideIfOne());
    EXPECT_EQ(options->decimalDisplayType(), 1);
    EXPECT_EQ(options->decimalType(), 4);
    EXPECT_EQ(options->displayFormat(), QStringLiteral("<t>= <value/></t>"));

    // Damaged contents still convert from the file name alone, leaving every option at its
    // default.
    const auto bare = PlaceholderAttachments::placeholderAt(text, 1);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->fullPath(), QStringLiteral("entry.nr"));
    EXPECT_FALSE(bare->hideIfZero());
    EXPECT_EQ(bare->emptyValueBehavior(), 0);
    EXPECT_EQ(text.attributesAt(2).attachment->fileName, QStringLiteral("logo.png"));
}

TEST(PlaceholderAttachments, FixAttachmentAttribute_DropsItFromOtherCharactersInTheRange)
{
    // Every character, letters included, starts with the same attachment.
    TextAttributes carrying = withAttachment(QStringLiteral("logo.png"), "x");
    AttributedString text(QStringLiteral("ab"), carrying);
    text.append(QString(QChar(AttributedString::kAttachmentCharacter)), carrying);
    text.append(QStringLiteral("c"), carrying);
    // The range starting at 1 with length 2 covers "b" and the attachment character; inside it
    // only the attachment character keeps the attribute.
    PlaceholderAttachments::fixAttachmentAttributeInRange(text, 1, 2);
    EXPECT_TRUE(text.attributesAt(0).attachment); // outside the range
    EXPECT_FALSE(text.attributesAt(1).attachment); // a letter
    EXPECT_TRUE(text.attributesAt(2).attachment); // the attachment character
    EXPECT_TRUE(text.attributesAt(3).attachment); // outside the range
}
