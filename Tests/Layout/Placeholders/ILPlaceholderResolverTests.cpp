/*
 * Checks ILPlaceholderResolver, which replaces the placeholders in attributed strings with text.
 * That text comes from the values it holds by key, from key paths, custom fields and scripts, and
 * the resolver gathers errors as it goes. The fixture registers FieldRecord for scripts under
 * "ResolverTestRecord" with the keys nr, name and client, then adds the values "entry", "client"
 * and "report". Each test therefore starts from the same values and no errors. Text is built with
 * textOf, resolved, and compared as a plain string. errors() keeps growing across calls within a
 * test, so the expected counts rise step by step. Later tests resolve graphic trees, where text is
 * done before children and a graphic's own script runs last, and data source rows, whose objects
 * are added before each row is resolved.
 */
#include "Layout/DataSources/ILDataSource.h"
#include "Layout/Graphics/ILResolvableGraphic.h"
#include "Layout/Pages/ILTableGraphic.h"
#include "Layout/Placeholders/ILPlaceholderResolver.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Layout/Placeholders/PlaceholderTestSupport.h"
#include "Model/Scripting/ScriptExposureRegistry.h"
#include "Platform/Foundation/Decimal.h"
#include "TestDecimals.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

std::shared_ptr<ILPlaceholder> keyPath(const QString &path)
{
    return ILPlaceholder::placeholderWithKeyPath(path, QString());
}

// Resolving this placeholder runs its content in the resolver's script engine and formats the
// result by the placeholder's value type.
std::shared_ptr<ILPlaceholder> script(const QString &content)
{
    auto placeholder = ILPlaceholder::scriptPlaceholder();
    placeholder->setScriptContent(content);
    return placeholder;
}

// Literal text and placeholders in a row.
AttributedString textOf(std::initializer_list<std::variant<QString, std::shared_ptr<ILPlaceholder>>> parts)
{
    // Literals get default attributes. Each placeholder is added as the attachment string
    // PlaceholderAttachments makes for it, which the resolver later replaces.
    AttributedString text;
    for (const auto &part : parts) {
        if (const auto *literal = std::get_if<QString>(&part))
            text.append(*literal, {});
        else
            text.append(PlaceholderAttachments::attributedStringWithPlaceholder(*std::get<1>(part)));
    }
    return text;
}

class PlaceholderResolverTest : public ::testing::Test
{
protected:
    // The registry is shared by every test, so this registration runs again for each one.
    PlaceholderResolverTest()
    {
        // Records are shown to scripts with the keys "nr", "name" and "client".
        ScriptClassTable table;
        table.className = QStringLiteral("ResolverTestRecord");
        table.keys = { { QStringLiteral("nr"), {}, ScriptKey::Kind::Writable },
                       { QStringLiteral("name"), {}, ScriptKey::Kind::Writable },
                       { QStringLiteral("client"), {}, ScriptKey::Kind::Writable } };
        ScriptExposureRegistry::shared().registerClass(table);
        ScriptExposureRegistry::shared().bindType<FieldRecord>(QStringLiteral("ResolverTestRecord"));

        // The client has a plain value "name" and a custom field "Region"; only custom fields
        // answer placeholderWithAttributeName. The entry reaches the client through its "client"
        // key.
        client.values = { { QStringLiteral("name"), QStringLiteral("Acme") } };
        client.fields = { { QStringLiteral("Region"), QStringLiteral("North") } };
        entry.values
            = { { QStringLiteral("nr"), QStringLiteral("R-1") }, { QStringLiteral("client"), client.variant() } };
        // "report" is a plain map, not a FieldRecord, so it answers key paths but has no custom
        // fields.
        resolver.addValues(
            { { QStringLiteral("entry"), entry.variant() },
              { QStringLiteral("client"), client.variant() },
              { QStringLiteral("report"), QVariantMap { { QStringLiteral("title"), QStringLiteral("All") } } } });
    }

    // Only the string is kept. Attributes are checked directly where they matter.
    QString resolved(const AttributedString &text) { return resolver.resolveAttributedString(text).string(); }
    QString resolved(const std::shared_ptr<ILPlaceholder> &placeholder) { return resolved(textOf({ placeholder })); }

    FieldRecord client;
    FieldRecord entry;
    ILPlaceholderResolver resolver;
};

} // namespace

// Two cases are told apart. A first key nobody provides gives nothing quietly, while a deeper key
// that the object found does not have is an error.
TEST_F(PlaceholderResolverTest, KeyPaths_MissingFirstKeyIsNothingABadDeeperKeyAnError)
{
    EXPECT_EQ(resolver.resolveKeyPath(QStringLiteral("entry.client.name")), QVariant(QStringLiteral("Acme")));
    EXPECT_EQ(resolver.resolveKeyPath(QStringLiteral("report.title")), QVariant(QStringLiteral("All")));
    // Keys nobody provides: no value, no error.
    EXPECT_FALSE(resolver.resolveKeyPath(QStringLiteral("project.name")).isValid());
    // A key missing from a plain map counts as not provided, unlike a key a record lacks.
    EXPECT_FALSE(resolver.resolveKeyPath(QStringLiteral("report.missing")).isValid());
    EXPECT_TRUE(resolver.errors().isEmpty());

    // A key an object does not have: no value and one error; the placeholder disappears.
    EXPECT_EQ(
        resolved(textOf({ QStringLiteral("A"), keyPath(QStringLiteral("entry.client.nothing")), QStringLiteral("B") })),
        QStringLiteral("AB"));
    ASSERT_EQ(resolver.errors().size(), 1);
    EXPECT_EQ(resolver.errors().first().domain(), ILPlaceholderResolver::kErrorDomain);
    EXPECT_TRUE(resolver.errors().first().localizedDescription().contains(QStringLiteral("entry.client.nothing")));
    // Going on from a text into a key is as bad.
    resolver.resolveKeyPath(QStringLiteral("entry.nr.length"));
    EXPECT_EQ(resolver.errors().size(), 2);
}

TEST_F(PlaceholderResolverTest, Scripts_ValueFormattedErrorsCountedOnce)
{
    // The script's value is formatted like any other value: 3 with decimal preset 1 becomes
    // "3.00".
    EXPECT_EQ(resolved(script(QStringLiteral("1 + 2"))), QStringLiteral("3"));
    auto decimal = script(QStringLiteral("1 + 2"));
    decimal->setValueType(ILPlaceholder::DecimalValue);
    decimal->setDecimalType(1);
    EXPECT_EQ(resolved(decimal), QStringLiteral("3.00"));
    // The script ends in a line comment, and its value still comes through.
    EXPECT_EQ(resolved(script(QStringLiteral("entry.nr + ' for ' + entry.client.name // who"))),
              QStringLiteral("R-1 for Acme"));
    EXPECT_TRUE(resolver.errors().isEmpty());

    // The thrown string is both the text shown and the error's description.
    EXPECT_EQ(resolved(script(QStringLiteral("throw 'broken'"))), QStringLiteral("broken"));
    ASSERT_EQ(resolver.errors().size(), 1);
    EXPECT_EQ(resolver.errors().first().localizedDescription(), QStringLiteral("broken"));
    // A script that does not parse adds exactly one more error.
    resolved(script(QStringLiteral("1 +")));
    EXPECT_EQ(resolver.errors().size(), 2);
}

TEST_F(PlaceholderResolverTest, ScriptWithoutValue_TakesTheEmptyBehaviour)
{
    // The last statement is a declaration, so the script has no value. That counts as empty, not
    // as an error, and the placeholder's empty text is shown.
    auto statement = script(QStringLiteral("var unused = 1"));
    statement->setEmptyValueBehavior(ILPlaceholder::ShowPlaceholder);
    statement->setPlaceholder(QStringLiteral("none"));
    EXPECT_EQ(resolved(statement), QStringLiteral("none"));
    EXPECT_TRUE(resolver.errors().isEmpty());
}

TEST_F(PlaceholderResolverTest, LayoutScripts_ReadDataButCannotChangeIt)
{
    // Both assignments fail with one error each, though the keys are registered as Writable. The
    // records keep their values.
    resolved(script(QStringLiteral("entry.nr = 'changed'")));
    resolved(script(QStringLiteral("entry.client.name = 'changed'")));
    EXPECT_EQ(resolver.errors().size(), 2);
    EXPECT_EQ(entry.values.value(QStringLiteral("nr")), QVariant(QStringLiteral("R-1")));
    EXPECT_EQ(client.values.value(QStringLiteral("name")), QVariant(QStringLiteral("Acme")));
}

TEST_F(PlaceholderResolverTest, RunawayScript_IsStoppedAndLaterScriptsSkipped)
{
    // The first endless loop is cut off at 50 ms. The second is skipped, so the text ends with "|"
    // and only one error is recorded.
    resolver.scriptEngine().setTimeLimit(std::chrono::milliseconds(50));
    const QString text = resolved(textOf(
        { script(QStringLiteral("while (true) {}")), QStringLiteral("|"), script(QStringLiteral("while (true) {}")) }));
    EXPECT_TRUE(text.endsWith(QStringLiteral("|")));
    EXPECT_EQ(resolver.errors().size(), 1);
}

TEST_F(PlaceholderResolverTest, ResolverObject_CollectsErrorsAndLogs)
{
    // Scripts see the resolver as "_resolver". log adds no error, addError_ adds one with the
    // given text, and the final '' leaves nothing shown.
    resolved(script(QStringLiteral("_resolver.log('note'); _resolver.addError_('from the layout'); ''")));
    ASSERT_EQ(resolver.errors().size(), 1);
    EXPECT_EQ(resolver.errors().first().localizedDescription(), QStringLiteral("from the layout"));
}

TEST_F(PlaceholderResolverTest, HideIfZeroOrOne_AndNegation)
{
    const struct
    {
        QVariant value;
        bool hideIfZero;
        bool hideIfOne;
        bool negate;
        const char *text;
    } cases[] = {
        { qint64(0), true, false, false, "" },   { decimalValue("0.00"), true, false, false, "" },
        { qint64(1), false, true, false, "" },   { 1.0, false, true, false, "" },
        { 0.5, true, true, false, "0.5" },       { qint64(0), false, true, false, "0" },
        { qint64(5), false, false, true, "-5" }, { decimalValue("2.5"), false, false, true, "-2.5" },
        { qint64(1), false, true, true, "" },
    };
    for (const auto &testCase : cases) {
        // Each case replaces "number" and gets a fresh placeholder, so no setting carries over.
        resolver.values().insert(QStringLiteral("number"), testCase.value);
        auto placeholder = keyPath(QStringLiteral("number"));
        placeholder->setHideIfZero(testCase.hideIfZero);
        placeholder->setHideIfOne(testCase.hideIfOne);
        placeholder->setNegateValue(testCase.negate);
        EXPECT_EQ(resolved(placeholder), QLatin1String(testCase.text)) << testCase.text;
    }
}

TEST_F(PlaceholderResolverTest, EmptyValues_VanishShowTheirTextOrTakeTheCharacterBefore)
{
    auto empty = keyPath(QStringLiteral("project.name"));
    // "project" is not provided. The placeholder vanishes and the text around it stays.
    EXPECT_EQ(resolved(textOf({ QStringLiteral("Project: "), empty, QStringLiteral(".") })),
              QStringLiteral("Project: ."));
    empty->setEmptyValueBehavior(ILPlaceholder::ShowPlaceholder);
    empty->setPlaceholder(QStringLiteral("none"));
    EXPECT_EQ(resolved(textOf({ QStringLiteral("Project: "), empty })), QStringLiteral("Project: none"));
    empty->setEmptyValueBehavior(ILPlaceholder::VanishWithPrecedingCharacter);
    // The newline before the placeholder goes with it.
    EXPECT_EQ(resolved(textOf({ QStringLiteral("Project\n"), empty })), QStringLiteral("Project"));
    // At the very start there is nothing to take.
    EXPECT_EQ(resolved(textOf({ empty, QStringLiteral("x") })), QStringLiteral("x"));
    // The character before is taken whole: a letter with its accent, an emoji with its skin tone.
    EXPECT_EQ(resolved(textOf({ QStringLiteral("Cafe\u0301"), empty })), QStringLiteral("Caf"));
    EXPECT_EQ(resolved(textOf({ QStringLiteral("ok \U0001F44D\U0001F3FD"), empty })), QStringLiteral("ok "));
}

TEST_F(PlaceholderResolverTest, DisplayFormat_WrapsTheFormattedValue)
{
    auto placeholder = keyPath(QStringLiteral("entry.nr"));
    // An empty <t/>, an empty <t></t> and no format at all each leave the value as it is.
    for (const QString &plain : { QStringLiteral("<t/>"), QStringLiteral("<t></t>"), QString() }) {
        placeholder->setDisplayFormat(plain);
        EXPECT_EQ(resolved(placeholder), QStringLiteral("R-1"));
    }
    placeholder->setDisplayFormat(QStringLiteral("<t>No. <value/></t>"));
    EXPECT_EQ(resolved(placeholder), QStringLiteral("No. R-1"));
    EXPECT_TRUE(resolver.errors().isEmpty());
    // A damaged format loses the value: that is an error, not a quiet gap.
    placeholder->setDisplayFormat(QStringLiteral("<t>No. <value>"));
    // The <value> element is never closed: no text and one error.
    EXPECT_EQ(resolved(placeholder), QString());
    EXPECT_EQ(resolver.errors().size(), 1);
}

TEST_F(PlaceholderResolverTest, ResolvedText_KeepsTheAttributesOfThePlaceholder)
{
    TextAttributes bold;
    bold.bold = true;
    AttributedString text(QStringLiteral("Nr "));
    // The placeholder's bold attributes carry over to its replacement text.
    text.append(PlaceholderAttachments::attributedStringWithPlaceholder(*keyPath(QStringLiteral("entry.nr")), bold));
    // Two equal placeholders side by side share one attribute run; each is resolved.
    text.append(PlaceholderAttachments::attributedStringWithPlaceholder(*keyPath(QStringLiteral("entry.nr")), bold));
    const AttributedString result = resolver.resolveAttributedString(text);
    // The literal "Nr " stays plain at index 0. Index 3 is the first character of "R-1": bold and
    // no longer an attachment, and none are left.
    EXPECT_EQ(result.string(), QStringLiteral("Nr R-1R-1"));
    EXPECT_FALSE(result.attributesAt(0).bold);
    EXPECT_TRUE(result.attributesAt(3).bold);
    EXPECT_FALSE(result.attributesAt(3).attachment);
    EXPECT_TRUE(result.attachments().empty());
}

TEST_F(PlaceholderResolverTest, CustomFields_OfTheObjectAtTheObjectKeyPath)
{
    // The custom field "Region" is read from the object at the key path "entry.client".
    EXPECT_EQ(
        resolved(ILPlaceholder::placeholderWithAttributeName(QStringLiteral("Region"), QStringLiteral("entry.client"))),
        QStringLiteral("North"));
    // No object: nothing, no error.
    EXPECT_EQ(
        resolved(ILPlaceholder::placeholderWithAttributeName(QStringLiteral("Region"), QStringLiteral("project"))),
        QString());
    EXPECT_TRUE(resolver.errors().isEmpty());
    // A value that has no custom fields: an error.
    resolved(ILPlaceholder::placeholderWithAttributeName(QStringLiteral("Region"), QStringLiteral("report")));
    EXPECT_EQ(resolver.errors().size(), 1);
}

TEST_F(PlaceholderResolverTest, Amounts_UseTheNumberFormatterOfTheRow)
{
    resolver.values().insert(QStringLiteral("gross"), decimalValue("1234.5"));
    auto amount = keyPath(QStringLiteral("gross"));
    amount->setValueType(ILPlaceholder::DecimalValue);
    amount->setDecimalDisplayType(1);
    // The resolver's number formatter acts as the row formatter. Display type 1 shows an amount,
    // and changing the formatter changes the currency and separators.
    resolver.setNumberFormatter(
        std::make_shared<const DecimalFormatter>(QStringLiteral("de_DE"), DecimalFormatter::Style::Currency));
    EXPECT_EQ(resolved(amount), QStringLiteral("1.234,50\u00a0€"));
    resolver.setNumberFormatter(
        std::make_shared<const DecimalFormatter>(QStringLiteral("en_US"), DecimalFormatter::Style::Currency));
    EXPECT_EQ(resolved(amount), QStringLiteral("$1,234.50"));
}

TEST_F(PlaceholderResolverTest, GraphicTree_TextFirstChildrenThenTheScript)
{
    // Every script pushes its name onto this array, so the order they ran in can be read back.
    resolver.scriptEngine().evaluateScript(QStringLiteral("var order = []"));
    auto parent = ILResolvableGraphic::make(QStringLiteral("Entry"));
    parent->setAttributedText(textOf({ script(QStringLiteral("order.push('parent text'); 'P'")) }));
    parent->setScriptContent(QStringLiteral("order.push('parent script'); var kept = graphic"));
    auto child = ILGraphic::make();
    child->setAttributedText(textOf({ QStringLiteral("Nr "), keyPath(QStringLiteral("entry.nr")),
                                      script(QStringLiteral("order.push('child text'); ''")) }));
    parent->addGraphic(child);
    auto table = std::make_shared<ILTableGraphic>();
    table->setAttributedText(textOf({ keyPath(QStringLiteral("entry.nr")) }));
    parent->addGraphic(table);

    // The parent's text runs first, then the child's text, then the parent's own script. The
    // child's text script yields '' and adds nothing to "Nr R-1".
    resolver.resolveGraphic(*parent);
    EXPECT_EQ(resolver.scriptEngine().evaluateScript(QStringLiteral("order.join()")),
              QVariant(QStringLiteral("parent text,child text,parent script")));
    EXPECT_EQ(child->plainText(), QStringLiteral("Nr R-1"));
    EXPECT_EQ(parent->plainText(), QStringLiteral("P"));
    // Tables are left to the layout resolver.
    EXPECT_EQ(table->attributedText().attachments().size(), 1u);
    EXPECT_TRUE(resolver.errors().isEmpty());

    // Once the graphic is done, "graphic" is gone and a kept reference gives an error.
    EXPECT_EQ(resolver.resolveScriptContent(QStringLiteral("typeof graphic")), QVariant(QStringLiteral("undefined")));
    resolver.resolveScriptContent(QStringLiteral("kept.text"));
    EXPECT_EQ(resolver.errors().size(), 1);
}

TEST_F(PlaceholderResolverTest, GraphicScripts_ChangeTheRenderedGraphic)
{
    auto page = ILResolvableGraphic::make(QStringLiteral("Entry"));
    auto label = ILResolvableGraphic::make();
    label->setPlainText(QStringLiteral("draft"));
    label->setScriptContent(QStringLiteral("graphic.text = 'Invoice ' + entry.nr; graphic.lineWidth = 2"));
    auto hidden = ILResolvableGraphic::make();
    // The entry has no project, so this graphic hides itself. It is removed from the page, leaving
    // only the label.
    hidden->setScriptContent(QStringLiteral("if (!entry.project) graphic.hide()"));
    page->addGraphic(label);
    page->addGraphic(hidden);

    resolver.resolveGraphic(*page);
    EXPECT_TRUE(resolver.errors().isEmpty());
    EXPECT_EQ(label->plainText(), QStringLiteral("Invoice R-1"));
    EXPECT_EQ(label->lineWidth(), 2);
    ASSERT_EQ(page->graphics().size(), 1u);
    EXPECT_EQ(page->graphics().front(), label);
}

TEST_F(PlaceholderResolverTest, DataSourceRows_MergeTheirObjectsForTheRowsThatFollow)
{
    ILDataSource source;
    source.addValue(QStringLiteral("Invoice"), QStringLiteral("title"));
    FieldRecord first({ { QStringLiteral("name"), QStringLiteral("Widget") } });
    FieldRecord second({ { QStringLiteral("name"), QStringLiteral("Gadget") } });
    source.addItemRowWithID(QStringLiteral("Item"), { { QStringLiteral("item"), first.variant() } });
    source.addItemRowWithID(QStringLiteral("Item"), { { QStringLiteral("item"), second.variant() } });
    source.addSummaryRowWithID(QStringLiteral("Total"));

    // The data source hands over its top-level values ("title") once. Then come its rows in order:
    // two item rows with an "item" object each, and a summary row with none.
    QVariantMap values;
    source.getLayoutValues(values);
    resolver.addValues(values);
    QList<std::shared_ptr<ILDataSourceRow>> rows;
    source.getLayoutRows(rows);
    const AttributedString rowText
        = textOf({ keyPath(QStringLiteral("title")), QStringLiteral(": "), keyPath(QStringLiteral("item.name")),
                   QStringLiteral(" / "), script(QStringLiteral("item.name.length")) });
    QStringList texts;
    for (const auto &row : rows) {
        // Each row's objects are added before its text is resolved. A row without objects leaves
        // the previous "item" in place, so the summary row repeats Gadget. "Widget" and "Gadget"
        // are both six letters long.
        resolver.addValues(row->objects());
        texts.append(resolved(rowText));
    }
    // The summary row has no objects of its own: it sees those of the last row that set them.
    EXPECT_EQ(texts,
              (QStringList { QStringLiteral("Invoice: Widget / 6"), QStringLiteral("Invoice: Gadget / 6"),
                             QStringLiteral("Invoice: Gadget / 6") }));
    EXPECT_TRUE(resolver.errors().isEmpty());
}

// Values reach the script context when a script runs, not when they are added: each script must still
// see every value added before it, and the graphic it resolves under "graphic".
TEST_F(PlaceholderResolverTest, Scripts_SeeTheValuesAddedBeforeThemAndTheirGraphic)
{
    const auto name = script(QStringLiteral("item.name"));
    QStringList seen;
    for (const char *itemName : { "Widget", "Gear", "Sprocket" }) {
        // Each value is added after the previous script ran, and the next script still sees the
        // new item name.
        resolver.addValues(
            { { QStringLiteral("item"), QVariantMap { { QStringLiteral("name"), QLatin1String(itemName) } } } });
        seen.append(resolved(name));
    }
    EXPECT_EQ(seen, (QStringList { QStringLiteral("Widget"), QStringLiteral("Gear"), QStringLiteral("Sprocket") }));

    // A value named "graphic" is added too. While the graphic is resolved, its script sees the
    // graphic itself under that name, since setting its text works without an error.
    resolver.addValues({ { QStringLiteral("item"), QVariantMap { { QStringLiteral("name"), QStringLiteral("Last") } } },
                         { QStringLiteral("graphic"), QStringLiteral("a value") } });
    auto graphic = ILResolvableGraphic::make();
    graphic->setScriptContent(QStringLiteral("graphic.text = item.name"));
    resolver.resolveGraphic(*graphic);
    // The first error's description is streamed, to show what went wrong if the check fails.
    EXPECT_TRUE(resolver.errors().isEmpty()) << resolver.errors().value(0).localizedDescription().toStdString();
    EXPECT_EQ(graphic->plainText(), QStringLiteral("Last"));
}
