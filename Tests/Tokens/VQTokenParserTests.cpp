/*
 * Tests for the parser that composes a list of strings and VQToken values into XML under a <t>
 * root, and that tokenizes such XML back into parts. Each token is written as an element named by
 * its code, with its group name as the element's text. The tests cover round trips of stored
 * strings, escaping of markup characters, line-break handling, the dropping of characters XML
 * cannot carry, and assertion failures on codes that are not XML names. They also cover what
 * tokenize skips inside the root and every kind of text it refuses, document types and entities
 * included.
 */
#include "Platform/Core/Assert.h"
#include "Tokens/VQToken.h"
#include "Tokens/VQTokenParser.h"

#include <gtest/gtest.h>

namespace {

// Tokenizes and records a test failure with the error text if parsing fails, then returns an empty
// list so the caller can still go on comparing.
QVariantList tokenizeOrFail(const QString &composed)
{
    Error error;
    const std::optional<QVariantList> parts = VQTokenParser().tokenize(composed, &error);
    EXPECT_TRUE(parts.has_value()) << composed.toStdString() << ": " << error.toString().toStdString();
    return parts.value_or(QVariantList());
}

// The literal text of parts, joined, with tokens written as [code/group].
QString flatten(const QVariantList &parts)
{
    QString text;
    for (const QVariant &part : parts) {
        if (VQToken::isToken(part)) {
            const VQToken token = part.value<VQToken>();
            text += u'[' + token.tokenCode() + u'/' + token.tokenGroupName() + u']';
        } else {
            text += part.toString();
        }
    }
    return text;
}

} // namespace

TEST(VQTokenParser, ComposeThenTokenize_GivesTheSameFiveParts)
{
    const QVariantList parts = {QStringLiteral("a"), QStringLiteral(" "),
                                VQToken(QStringLiteral("counter_3"), QStringLiteral("counter")).toVariant(),
                                QStringLiteral("\n"), QStringLiteral("b")};
    VQTokenParser parser;
    const QString composed = parser.compose(parts);
    // Literal text sits directly inside the root, the token is written as <code>group</code>, and
    // the line break stays a raw "\n" character rather than becoming an entity.
    EXPECT_EQ(composed, QStringLiteral("<t>a <counter_3>counter</counter_3>\nb</t>"));
    // The composed "a " comes back as "a" and " ", two separate parts, and "\n" also stands alone;
    // that is why this list of five parts compares equal.
    EXPECT_EQ(tokenizeOrFail(composed), parts);
}

TEST(VQTokenParser, EmptyParts_ComposeToCompactRootAndTokenizeToNothing)
{
    VQTokenParser parser;
    // An empty list composes to a self-closed root, and both the compact and the open-close form
    // tokenize to an empty list rather than to a failure.
    EXPECT_EQ(parser.compose({}), QStringLiteral("<t/>"));
    EXPECT_TRUE(tokenizeOrFail(QStringLiteral("<t/>")).isEmpty());
    EXPECT_TRUE(tokenizeOrFail(QStringLiteral("<t></t>")).isEmpty());
}

TEST(VQTokenParser, StoredStrings_TokenizeAndComposeBackUnchanged)
{
    // Besides tokens with groups, these include tokens without a group written as empty elements,
    // escaped entities in literal text, and a date code ending in a dot. Each must compose back
    // character for character.
    const QString stored[] = {
        QStringLiteral("<t><counter_4>counter</counter_4></t>"),
        QStringLiteral("<t><quantity/> <unit/></t>"),
        QStringLiteral("<t><hours>time</hours>:<minutes>time</minutes>h</t>"),
        QStringLiteral("<t><recipient/>\n<streetNr/>\n<city/>, <state/>, <zip/></t>"),
        QStringLiteral("<t><date_y>year</date_y>/<date_m>month</date_m>/<date_d>dayOfMonth</date_d></t>"),
        QStringLiteral("<t>R&amp;D &lt;draft&gt; <date_d.>dayOfMonth</date_d.></t>"),
    };
    VQTokenParser parser;
    for (const QString &composed : stored)
        EXPECT_EQ(parser.compose(tokenizeOrFail(composed)), composed) << composed.toStdString();
}

TEST(VQTokenParser, LiteralTextWithMarkupCharacters_IsEscapedAndComesBackUnchanged)
{
    const QString texts[] = {
        QStringLiteral("&"),
        QStringLiteral("<"),
        QStringLiteral("R&D <t>not a token</t> & more"),
        QStringLiteral("&amp; stays &amp;"),
        QStringLiteral("\"double\" 'single' > ]]>"),
        QStringLiteral("tab\there"),
        QStringLiteral("Grüße € 😀"),
    };
    VQTokenParser parser;
    for (const QString &text : texts) {
        const QString composed = parser.compose({text});
        // Literal "<t>" inside the text must come out escaped; unescaped, it would read as markup.
        EXPECT_FALSE(composed.contains(QStringLiteral("<t>not"))) << composed.toStdString();
        EXPECT_EQ(flatten(tokenizeOrFail(composed)), text) << composed.toStdString();
    }
    // "&" becomes "&amp;" and "<" becomes "&lt;", so "a&b<c" composes to "a&amp;b&lt;c".
    EXPECT_EQ(parser.compose({QStringLiteral("a&b<c")}), QStringLiteral("<t>a&amp;b&lt;c</t>"));
}

TEST(VQTokenParser, Compose_NormalisesCarriageReturnsToLineBreaks)
{
    VQTokenParser parser;
    // "\r\n" and a lone "\r" each become one "\n", but "\n\r" is two breaks, so "a\r\nb\rc\n\rd"
    // gives "a\nb\nc\n\nd".
    const QString composed = parser.compose({QStringLiteral("a\r\nb\rc\n\rd")});
    EXPECT_EQ(composed, QStringLiteral("<t>a\nb\nc\n\nd</t>"));
    // Each line break is a part of its own, so two breaks in a row give two "\n" parts.
    const QVariantList expected = {QStringLiteral("a"), QStringLiteral("\n"), QStringLiteral("b"),
                                   QStringLiteral("\n"), QStringLiteral("c"), QStringLiteral("\n"),
                                   QStringLiteral("\n"), QStringLiteral("d")};
    EXPECT_EQ(tokenizeOrFail(composed), expected);
}

TEST(VQTokenParser, Tokenize_ReadsCarriageReturnsAsLineBreaks)
{
    const QVariantList expected = {QStringLiteral("a"), QStringLiteral("\n"), QStringLiteral("b")};
    // Tokenize applies the same rule to carriage returns already present in the stored text.
    EXPECT_EQ(tokenizeOrFail(QStringLiteral("<t>a\r\nb</t>")), expected);
    EXPECT_EQ(tokenizeOrFail(QStringLiteral("<t>a\rb</t>")), expected);
}

TEST(VQTokenParser, Compose_DropsCharactersXmlCannotCarry_SoTheTextReadsBack)
{
    VQTokenParser parser;
    // 0x01 is a control character, 0xD800 a lone surrogate and 0xFFFF a noncharacter, none of
    // which XML 1.0 allows; compose drops them so tokenize does not fail. The 0x0B in the group
    // name goes the same way, leaving "xy".
    const QString text = QStringLiteral("a") + QChar(0x01) + u'b' + QChar(0xD800) + u'c' + QChar(0xFFFF) + u'd';
    const QString composed = parser.compose(
        {text, VQToken(QStringLiteral("nr"), QStringLiteral("x") + QChar(0x0B) + u'y').toVariant()});
    const QVariantList parts = tokenizeOrFail(composed);
    EXPECT_EQ(flatten(parts), QStringLiteral("abcd[nr/xy]"));
}

TEST(VQTokenParser, Compose_WritesOtherValuesAsTheirText_AndTokensWithoutGroupAsEmptyElements)
{
    VQTokenParser parser;
    // A plain value is written as its text, so 42 gives "42"; a token built without a group and
    // one with a null group both become empty elements.
    EXPECT_EQ(parser.compose({42, VQToken(QStringLiteral("unit")).toVariant(),
                              VQToken(QStringLiteral("nr"), QString()).toVariant()}),
              QStringLiteral("<t>42<unit/><nr/></t>"));
}

TEST(VQTokenParser, Compose_TokenCodeThatIsNoXmlName_IsAProgrammingError)
{
    VQTokenParser parser;
    // The empty code, the code with a space, the one with "<", the one starting with a digit, and
    // those that would read as an attribute or a closing tag must each throw rather than produce
    // broken markup.
    for (const QString &code : {QString(), QStringLiteral("two words"), QStringLiteral("a<b"), QStringLiteral("1st"),
                                QStringLiteral("a b=\"1\""), QStringLiteral("a/><b")})
        EXPECT_THROW(parser.compose({VQToken(code).toVariant()}), AssertionFailure) << code.toStdString();
}

TEST(VQTokenParser, Tokenize_IgnoresDeeperElementsAttributesCommentsAndInstructions)
{
    // Only direct children of the root count as tokens: the comment and the processing instruction
    // disappear, the attribute is ignored, and the text of the nested <y> joins its parent's group
    // name, giving group "grpsub" for code x.
    const QVariantList parts =
        tokenizeOrFail(QStringLiteral("<t>a<!--note-->b<x\tkind=\"1\">grp<y>sub</y></x><?pi\tdata?>c</t>"));
    const QVariantList expected = {QStringLiteral("a"), QStringLiteral("b"),
                                   VQToken(QStringLiteral("x"), QStringLiteral("grpsub")).toVariant(),
                                   QStringLiteral("c")};
    EXPECT_EQ(parts, expected);
}

TEST(VQTokenParser, Tokenize_SpaceInGroupName_IsDropped)
{
    // Whitespace inside the group text is removed, so "two words" becomes "twowords".
    EXPECT_EQ(tokenizeOrFail(QStringLiteral("<t><nr>two words</nr></t>")),
              QVariantList{VQToken(QStringLiteral("nr"), QStringLiteral("twowords")).toVariant()});
}

TEST(VQTokenParser, Tokenize_NullString_GivesNothingWithoutError)
{
    Error error;
    // A null QString counts as no value rather than as a failure: the result is nullopt and the
    // error stays null.
    EXPECT_FALSE(VQTokenParser().tokenize(QString(), &error).has_value());
    EXPECT_TRUE(error.isNull());
}

TEST(VQTokenParser, Tokenize_TextThatIsNoComposedString_GivesNothingAndAnError)
{
    struct Case
    {
        const char *name;
        QString text;
    };
    const Case cases[] = {
        {"plain text", QStringLiteral("INV-2025")},
        {"empty", QStringLiteral("")},
        {"bad root", QStringLiteral("<x>a</x>")},
        {"root in a namespace", QStringLiteral("<n:t\txmlns:n=\"urn:x\"/>")},
        {"unclosed root", QStringLiteral("<t>")},
        {"unbalanced", QStringLiteral("<t><a></t>")},
        {"two roots", QStringLiteral("<t/><t/>")},
        {"trailing text", QStringLiteral("<t/>x")},
        {"document type", QStringLiteral("<!DOCTYPE\tt><t/>")},
        {"internal entity", QStringLiteral("<!DOCTYPE\tt\t[<!ENTITY\te\t\"boom\">]><t>&e;</t>")},
        {"entity expansion",
         QStringLiteral("<!DOCTYPE\tt\t[<!ENTITY\ta\t\"aaaaaaaaaa\"><!ENTITY\tb\t\"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                        "<t>&b;</t>")},
        {"external entity", QStringLiteral("<!DOCTYPE\tt\t[<!ENTITY\tx\tSYSTEM\t\"file:///etc/passwd\">]><t>&x;</t>")},
        {"undeclared entity", QStringLiteral("<t>&e;</t>")},
    };
    for (const Case &c : cases) {
        Error error;
        EXPECT_FALSE(VQTokenParser().tokenize(c.text, &error).has_value()) << c.name;
        EXPECT_EQ(error.domain(), Error::kAppDomain) << c.name;
        EXPECT_EQ(error.code(), Error::kAppCode) << c.name;
        EXPECT_FALSE(error.localizedDescription().isEmpty()) << c.name;
        // A nullptr error pointer is accepted and still gives nullopt.
        EXPECT_FALSE(VQTokenParser().tokenize(c.text, nullptr).has_value()) << c.name;
        // Matches "document type", "entity expansion" (by prefix) and the internal, external and
        // undeclared entity cases (by " entity"); their messages must name entities or a document
        // type.
        if (c.name == std::string_view("document type") || std::string_view(c.name).find("entity ") == 0
            || std::string_view(c.name).find(" entity") != std::string_view::npos) {
            EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("entit"), Qt::CaseInsensitive)
                        || error.localizedDescription().contains(QStringLiteral("document type"), Qt::CaseInsensitive))
                << c.name << ": " << error.localizedDescription().toStdString();
        }
    }
}

TEST(VQTokenParser, Tokenize_BadRoot_NamesTheRootInTheError)
{
    Error error;
    EXPECT_FALSE(VQTokenParser().tokenize(QStringLiteral("<x><nr/></x>"), &error).has_value());
    // The message quotes the name of the root it found.
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("\"x\""))) << error.toString().toStdString();
}

TEST(VQTokenParser, Tokenize_CharacterReferences_AreLiteralText)
{
    // Numeric character references and the predefined entities &quot; and &apos; read as literal
    // characters, unlike the declared entities refused above.
    EXPECT_EQ(flatten(tokenizeOrFail(QStringLiteral("<t>&#38;&#x3C;&quot;&apos;</t>"))), QStringLiteral("&<\"'"));
}
