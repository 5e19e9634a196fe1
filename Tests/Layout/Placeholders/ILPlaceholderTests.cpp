/*
 * Checks ILPlaceholder's creation defaults, which depend on the placeholder's kind and the current
 * locale. It also checks the keyed archive that copying, mime data and decoding all go through,
 * and the values derived from the placeholder's fields. A helper changes every field from its
 * default, so a field lost in an archive round trip shows up as a failed comparison. A small
 * Archivable writes a partial archive under the placeholder's class name, which tests how missing
 * keys are decoded. Further tests cover the display predicates the inspector reads, the observer
 * notifications that follow setters, and reading and writing fields by string key.
 */
#include "Layout/Placeholders/ILPlaceholder.h"
#include "Layout/Placeholders/PlaceholderTestSupport.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/PropertyList.h"

#include <QMimeData>
#include <gtest/gtest.h>

namespace {

// Every field set to a value unlike its default, negative integers included.
std::shared_ptr<ILPlaceholder> everyFieldSet()
{
    // Starts as a key-path placeholder with key path "name" under object key path "client", so its
    // full path is "client.name" and the copy test can check that the original's key path is still
    // "name".
    auto placeholder = ILPlaceholder::placeholderWithKeyPath(QStringLiteral("name"), QStringLiteral("client"));
    placeholder->setAttributeName(QStringLiteral("Region"));
    placeholder->setTitle(QStringLiteral("Title"));
    placeholder->setScriptContent(QStringLiteral("1 + 2"));
    placeholder->setPlaceholder(QStringLiteral("n/a"));
    placeholder->setDisplayFormat(QStringLiteral("<t>(<value/>)</t>"));
    placeholder->setValueType(ILPlaceholder::DecimalValue);
    // Both -1 values make sure signed integers survive the archive; the archive test reads them
    // back.
    placeholder->setDecimalType(-1);
    placeholder->setDecimalDisplayType(1);
    placeholder->setDecimalSep(QStringLiteral(","));
    placeholder->setDecimalGrp(QStringLiteral("'"));
    placeholder->setDecimalMinScale(1);
    placeholder->setDecimalMaxScale(3);
    placeholder->setCurrencyType(-1);
    placeholder->setCurrencyFormat(QStringLiteral("<t><code>c</code></t>"));
    placeholder->setDateType(3);
    placeholder->setDateFormat(QStringLiteral("<t><date_Y>year</date_Y></t>"));
    placeholder->setBoolTrueValue(QStringLiteral("yes"));
    placeholder->setBoolFalseValue(QStringLiteral("no"));
    placeholder->setEmptyValueBehavior(ILPlaceholder::VanishWithPrecedingCharacter);
    placeholder->setHideIfZero(true);
    placeholder->setHideIfOne(true);
    placeholder->setNegateValue(true);
    placeholder->setBuiltInScript(true);
    return placeholder;
}

// An archive under the class name ILPlaceholder that holds only a key path.
class KeyPathOnly : public Archivable
{
public:
    // Borrowing the placeholder's class name makes fromArchivedData decode this one-key archive as
    // an ILPlaceholder, so every other key is missing.
    QString archiveClassName() const override { return ILPlaceholder::kClassName; }
    void encodeWithCoder(KeyedArchiver &archiver) const override
    {
        archiver.encodeString(QStringLiteral("name"), QStringLiteral("keyPath"));
    }
};

} // namespace

TEST(ILPlaceholder, NewPlaceholder_HasTheCreationDefaultsOfItsKind)
{
    // The separator expectations hold only under this locale, so the scoped German locale makes
    // them "," and "." whatever locale the machine runs with.
    const ScopedLocale german("de_DE");
    // Each of the three kinds passed to the constructor gets the same value and formatting
    // defaults; only type() reflects the argument.
    for (int type : { 0, 1, 2 }) {
        const ILPlaceholder placeholder(type);
        EXPECT_EQ(placeholder.type(), type);
        EXPECT_EQ(placeholder.valueType(), ILPlaceholder::TextValue);
        EXPECT_EQ(placeholder.decimalSep(), QStringLiteral(","));
        EXPECT_EQ(placeholder.decimalGrp(), QStringLiteral("."));
        EXPECT_EQ(placeholder.decimalMinScale(), 2);
        EXPECT_EQ(placeholder.decimalMaxScale(), 2);
        EXPECT_EQ(placeholder.dateType(), 1);
        EXPECT_EQ(placeholder.dateFormat(), ILPlaceholder::kDefaultDateFormat);
        EXPECT_EQ(placeholder.currencyFormat(), ILPlaceholder::kDefaultCurrencyFormat);
        EXPECT_EQ(placeholder.decimalType(), 0);
        EXPECT_EQ(placeholder.currencyType(), 0);
        EXPECT_EQ(placeholder.emptyValueBehavior(), 0);
        // Checked with isNull, not isEmpty: a fresh placeholder has no key path or display format
        // at all.
        EXPECT_TRUE(placeholder.keyPath().isNull());
        EXPECT_TRUE(placeholder.displayFormat().isNull());
        EXPECT_FALSE(placeholder.hideIfZero() || placeholder.hideIfOne() || placeholder.negateValue()
                     || placeholder.builtInScript());
    }
    EXPECT_EQ(ILPlaceholder::scriptPlaceholder()->type(), ILPlaceholder::ScriptType);
    const auto attribute
        = ILPlaceholder::placeholderWithAttributeName(QStringLiteral("Region"), QStringLiteral("client"));
    EXPECT_EQ(attribute->type(), ILPlaceholder::AttributeType);
    EXPECT_EQ(attribute->attributeName(), QStringLiteral("Region"));
    EXPECT_EQ(attribute->objectKeyPath(), QStringLiteral("client"));
}

TEST(ILPlaceholder, Archive_RestoresAllTwentySixFields)
{
    const auto original = everyFieldSet();
    Error error;
    // An empty result counts as failure, and error then carries the message printed with the
    // assertion.
    const QByteArray data = original->archivedData(&error);
    ASSERT_FALSE(data.isEmpty()) << error.toString().toStdString();
    const auto decoded = ILPlaceholder::fromArchivedData(data, &error);
    ASSERT_TRUE(decoded) << error.toString().toStdString();
    // isEqual compares the whole placeholder; the checks below name the values most easily lost:
    // the negative integers and the object key path, which is archived under another key.
    EXPECT_TRUE(decoded->isEqual(*original));
    EXPECT_EQ(decoded->decimalType(), -1);
    EXPECT_EQ(decoded->currencyType(), -1);
    EXPECT_EQ(decoded->objectKeyPath(), QStringLiteral("client"));

    // The object key path is archived as "objectKey"; 26 keys beside the class reference.
    const QVariantList objects = PropertyList::fromData(data).toMap().value(QStringLiteral("$objects")).toList();
    // The archive is a property list whose $objects array holds every encoded object; the
    // placeholder's entry is the map that has a keyPath key.
    QVariantMap entry;
    for (const QVariant &object : objects) {
        if (object.toMap().contains(QStringLiteral("keyPath")))
            entry = object.toMap();
    }
    EXPECT_TRUE(entry.contains(QStringLiteral("objectKey")));
    EXPECT_FALSE(entry.contains(QStringLiteral("objectKeyPath")));
    // Adding or dropping any encoded field changes this count, so a change to the archive format
    // fails here.
    EXPECT_EQ(entry.size(), 27);
}

TEST(ILPlaceholder, DecodingMissingKeys_GivesBlankValuesNotCreationDefaults)
{
    // The archive is written by KeyPathOnly rather than by ILPlaceholder, so the class is
    // registered before decoding to let the unarchiver build ILPlaceholder from that class name.
    ILPlaceholder::registerArchiveClass();
    const auto decoded = ILPlaceholder::fromArchivedData(KeyedArchiver::archivedData(KeyPathOnly()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->keyPath(), QStringLiteral("name"));
    // A missing key gives a null string or zero, not the creation default: a new placeholder would
    // have "," here, date type 1 and max scale 2.
    EXPECT_TRUE(decoded->decimalSep().isNull());
    EXPECT_TRUE(decoded->dateFormat().isNull());
    EXPECT_EQ(decoded->dateType(), 0);
    EXPECT_EQ(decoded->decimalMaxScale(), 0);
}

TEST(ILPlaceholder, Copy_IsADistinctObjectWithTheSameArchive)
{
    const auto original = everyFieldSet();
    const auto copy = original->copy();
    ASSERT_TRUE(copy);
    // Different addresses show that copy() builds a new object; equal archives show that every
    // archived field came along.
    EXPECT_NE(copy.get(), original.get());
    EXPECT_EQ(copy->archivedData(), original->archivedData());
    // Changing the copy must leave the original's "name" alone, so the two share no mutable state.
    copy->setKeyPath(QStringLiteral("other"));
    EXPECT_EQ(original->keyPath(), QStringLiteral("name"));
}

TEST(ILPlaceholder, FullPath_OnlyForKeyPaths)
{
    // The object key path and key path are joined with a dot, "client" and "name" giving
    // "client.name"; with no object key path the key path stands alone.
    EXPECT_EQ(ILPlaceholder::placeholderWithKeyPath(QStringLiteral("name"), QStringLiteral("client"))->fullPath(),
              QStringLiteral("client.name"));
    EXPECT_EQ(ILPlaceholder::placeholderWithKeyPath(QStringLiteral("name"), QString())->fullPath(),
              QStringLiteral("name"));
    // With no key path the full path is null even when an object key path is set, and an attribute
    // placeholder has none either.
    EXPECT_TRUE(ILPlaceholder::placeholderWithKeyPath(QString(), QStringLiteral("client"))->fullPath().isNull());
    EXPECT_TRUE(ILPlaceholder::placeholderWithAttributeName(QStringLiteral("x"), QStringLiteral("client"))
                    ->fullPath()
                    .isNull());
}

TEST(ILPlaceholder, LocalizedTitle_ByKind)
{
    // A known key path gets a readable title, so "primaryName" under "client" reads "Client Name";
    // an unknown one falls back to its full path "client.unknown".
    EXPECT_EQ(ILPlaceholder::placeholderWithKeyPath(QStringLiteral("primaryName"), QStringLiteral("client"))
                  ->localizedTitle(),
              QStringLiteral("Client Name"));
    EXPECT_EQ(
        ILPlaceholder::placeholderWithKeyPath(QStringLiteral("unknown"), QStringLiteral("client"))->localizedTitle(),
        QStringLiteral("client.unknown"));
    // An attribute placeholder is titled by its attribute name.
    EXPECT_EQ(ILPlaceholder::placeholderWithAttributeName(QStringLiteral("Region"), {})->localizedTitle(),
              QStringLiteral("Region"));
    const auto script = ILPlaceholder::scriptPlaceholder();
    // A script placeholder's title is empty until one is set, and the set title holds whether or
    // not it is a built-in script.
    EXPECT_TRUE(script->localizedTitle().isEmpty());
    script->setTitle(QStringLiteral("Sum"));
    EXPECT_EQ(script->localizedTitle(), QStringLiteral("Sum"));
    script->setBuiltInScript(true);
    EXPECT_EQ(script->localizedTitle(), QStringLiteral("Sum"));
}

TEST(ILPlaceholder, StickyDisplayFormat_AlwaysHoldsTheValueToken)
{
    // Each row pairs a stored display format with what the sticky accessor gives: null, empty and
    // "<t/>" read as kValueDisplayFormat, while "<t></t>" and a format already holding <value/>
    // pass through unchanged.
    const struct
    {
        QString stored;
        QString sticky;
    } reads[] = {
        { QString(), ILPlaceholder::kValueDisplayFormat },
        { QStringLiteral(""), ILPlaceholder::kValueDisplayFormat },
        { QStringLiteral("<t/>"), ILPlaceholder::kValueDisplayFormat },
        { QStringLiteral("<t></t>"), QStringLiteral("<t></t>") },
        { QStringLiteral("<t>(<value/>)</t>"), QStringLiteral("<t>(<value/>)</t>") },
    };
    for (const auto &read : reads) {
        ILPlaceholder placeholder;
        placeholder.setDisplayFormat(read.stored);
        // Reading applies the rule to whatever setDisplayFormat stored.
        EXPECT_EQ(placeholder.stickyDisplayFormat(), read.sticky) << read.stored.toStdString();
        // Writing applies the same rule, so after setting the sticky format the stored display
        // format equals the expected sticky value from the same row.
        placeholder.setStickyDisplayFormat(read.stored);
        EXPECT_EQ(placeholder.displayFormat(), read.sticky) << read.stored.toStdString();
    }
}

TEST(ILPlaceholder, InspectorPredicates_FollowTheirFields)
{
    // make sets the four fields the predicates read on a fresh placeholder; every other field
    // keeps its creation default.
    const auto make = [](qint32 valueType, qint64 displayType, qint64 currencyType, qint64 decimalType) {
        auto placeholder = std::make_shared<ILPlaceholder>();
        placeholder->setValueType(valueType);
        placeholder->setDecimalDisplayType(displayType);
        placeholder->setCurrencyType(currencyType);
        placeholder->setDecimalType(decimalType);
        return placeholder;
    };
    // Decimal shown as a number with own separators: format, scale and custom views.
    auto number = make(2, 0, 0, -1);
    EXPECT_TRUE(number->shouldDisplayDecimalFormatView());
    EXPECT_TRUE(number->shouldDisplayDecimalScaleView());
    EXPECT_TRUE(number->shouldDisplayDecimalCustomView());
    EXPECT_FALSE(number->shouldDisplayCurrencyView());
    // The standard currency style decides separators and scale itself.
    auto standard = make(2, 1, 0, -1);
    // Display type 1 with currency type 0 is the standard currency style: the currency view shows,
    // while the custom currency, format and scale views do not.
    EXPECT_TRUE(standard->shouldDisplayCurrencyView());
    EXPECT_FALSE(standard->shouldDisplayCurrencyCustomView());
    EXPECT_FALSE(standard->shouldDisplayDecimalFormatView());
    EXPECT_FALSE(standard->shouldDisplayDecimalScaleView());
    // A currency format of its own shows both.
    auto custom = make(2, 1, -1, 0);
    // Currency type -1 selects a custom currency format, which brings the decimal format and scale
    // views back.
    EXPECT_TRUE(custom->shouldDisplayCurrencyCustomView());
    EXPECT_TRUE(custom->shouldDisplayDecimalFormatView());
    EXPECT_TRUE(custom->shouldDisplayDecimalScaleView());

    // Value type 3 shows the bool view but not the empty-behaviour view, and ShowPlaceholder set
    // on it still does not show the placeholder view.
    auto boolean = make(3, 0, 0, 0);
    EXPECT_TRUE(boolean->shouldDisplayBoolView());
    EXPECT_FALSE(boolean->shouldDisplayEmptyBehaviorView());
    boolean->setEmptyValueBehavior(ILPlaceholder::ShowPlaceholder);
    EXPECT_FALSE(boolean->shouldDisplayPlaceholderView());
    auto date = make(4, 0, 0, 0);
    // Date type 0 is the setting that shows the custom date view.
    date->setDateType(0);
    EXPECT_TRUE(date->shouldDisplayDateCustomView());
    EXPECT_TRUE(make(1, 0, 0, 0)->shouldDisplayHideNumberView());
    auto script = ILPlaceholder::scriptPlaceholder();
    // The type view is offered for a script only while it is not a built-in script.
    EXPECT_TRUE(script->shouldDisplayTypeView());
    script->setBuiltInScript(true);
    EXPECT_FALSE(script->shouldDisplayTypeView());
}

TEST(ILPlaceholder, Observers_HearTheDerivedValuesThatChange)
{
    auto placeholder = std::make_shared<ILPlaceholder>();
    placeholder->setValueType(ILPlaceholder::DecimalValue);
    // A decimal value with kCustomDecimalType shows the custom view, so the next change has a
    // derived value to flip.
    placeholder->setDecimalType(ILPlaceholder::kCustomDecimalType);
    ASSERT_TRUE(placeholder->shouldDisplayDecimalCustomView());
    QStringList heard;
    // The returned token is what removeObserver takes; the callback gets the name of each key
    // whose value changed.
    const int token = placeholder->addObserver([&heard](const QString &key) { heard.append(key); });

    // Display type 1 hides the custom view, so observers hear both the field and that predicate
    // but not unrelated predicates such as the date view.
    placeholder->setDecimalDisplayType(1);
    EXPECT_FALSE(placeholder->shouldDisplayDecimalCustomView());
    EXPECT_TRUE(heard.contains(QStringLiteral("decimalDisplayType")));
    EXPECT_TRUE(heard.contains(QStringLiteral("shouldDisplayDecimalCustomView")));
    EXPECT_FALSE(heard.contains(QStringLiteral("shouldDisplayDateView")));

    heard.clear();
    placeholder->setDisplayFormat(QStringLiteral("<t>x</t>"));
    // A display format change notifies exactly the field and its sticky form, in this order.
    EXPECT_EQ(heard, (QStringList { QStringLiteral("displayFormat"), QStringLiteral("stickyDisplayFormat") }));
    heard.clear();
    // Setting the same value again notifies nothing.
    placeholder->setDisplayFormat(QStringLiteral("<t>x</t>"));
    EXPECT_TRUE(heard.isEmpty());

    // Once removed, the callback no longer runs, even when a setter changes a field.
    placeholder->removeObserver(token);
    placeholder->setValueType(ILPlaceholder::TextValue);
    EXPECT_TRUE(heard.isEmpty());
}

TEST(ILPlaceholder, KeyValueCoding_ReadsAndWritesFieldsButNotTheKind)
{
    auto placeholder = ILPlaceholder::placeholderWithKeyPath(QStringLiteral("name"), QStringLiteral("client"));
    // valueForKey answers derived keys such as fullPath as well as stored fields.
    EXPECT_EQ(placeholder->valueForKey(QStringLiteral("fullPath")), QVariant(QStringLiteral("client.name")));
    // Integers arrive as qint64 variants; 4 becomes DateValue, which turns shouldDisplayDateView
    // on.
    placeholder->setValueForKey(qint64(4), QStringLiteral("valueType"));
    EXPECT_EQ(placeholder->valueType(), ILPlaceholder::DateValue);
    EXPECT_EQ(placeholder->valueForKey(QStringLiteral("shouldDisplayDateView")), QVariant(true));
    // The kind is not writable by key: the placeholder stays KeyPathType.
    placeholder->setValueForKey(qint64(2), QStringLiteral("type"));
    EXPECT_EQ(placeholder->type(), ILPlaceholder::KeyPathType);
    // Writing stickyDisplayFormat by key goes through the sticky rule, so an empty string stores
    // kValueDisplayFormat.
    placeholder->setValueForKey(QStringLiteral(""), QStringLiteral("stickyDisplayFormat"));
    EXPECT_EQ(placeholder->displayFormat(), ILPlaceholder::kValueDisplayFormat);
}

TEST(ILPlaceholder, Pasteboard_CarriesTheArchiveUnderItsOneType)
{
    const auto original = everyFieldSet();
    QMimeData mimeData;
    // Only the archived placeholder is written, under kPasteboardType, with no text or other
    // format beside it.
    original->writeToMimeData(mimeData);
    EXPECT_EQ(mimeData.formats(), QStringList { QStringLiteral("com.morvanta.placeholder") });
    const auto read = ILPlaceholder::fromMimeData(mimeData);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isEqual(*original));

    QMimeData other;
    other.setText(QStringLiteral("text"));
    // fromMimeData returns null when its type is absent and when the data under its type does not
    // decode.
    EXPECT_FALSE(ILPlaceholder::fromMimeData(other));
    QMimeData damaged;
    damaged.setData(ILPlaceholder::kPasteboardType, QByteArray("not an archive"));
    EXPECT_FALSE(ILPlaceholder::fromMimeData(damaged));
}
