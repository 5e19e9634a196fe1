/*
 * Tests Binder, which ties a widget's shown value to a key path on a model item, an
 * ObservableDictionary, user defaults or a parameters proxy. The tests check both directions. A
 * change of the value reaches the widget. Typed text goes back through a formatter or value
 * transformer, and unreadable text is refused with a reason. Null values show a placeholder,
 * unchanged text writes nothing, and an edit is undone in one step. Items come from ModelTest's
 * insert and context, and ScopedLocale fixes en_US so number texts compare exactly.
 */
#include "ViewsAndControls/Bindings/Binder.h"

#include "Additions/INTimeFormatter.h"
#include "Model/Entities/MOItem.h"
#include "Model/ModelFixture.h"
#include "Model/Parameters/INProxyParams.h"
#include "Model/ScopedLocale.h"
#include "ViewsAndControls/Bindings/ObservableDictionary.h"
#include "ViewsAndControls/Bindings/UserDefaultsValues.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>

namespace {

// Types `text` into the field as a user would and leaves it with Return.
void typeInto(QLineEdit *field, const QString &text)
{
    // Selecting all makes the typed text replace the field's content. The tests rely on Return to
    // commit the edit.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

class BinderTest : public ModelTest
{
protected:
    // en_US fixes the decimal and grouping separators, so texts such as 1,234.50 compare exactly.
    ScopedLocale locale{"en_US"};
};

} // namespace

TEST_F(BinderTest, FieldShowsTheValue_AndFollowsItsChanges)
{
    MOItem *item = insert<MOItem>();
    item->setTitle(QStringLiteral("Chair"));
    QLineEdit field;
    new Binder(&field, item, QStringLiteral("title"));
    // The bound title shows at once, and a later setTitle reaches the field with no further step.
    EXPECT_EQ(field.text(), QStringLiteral("Chair"));

    item->setTitle(QStringLiteral("Table"));
    EXPECT_EQ(field.text(), QStringLiteral("Table"));
}

TEST_F(BinderTest, TypedText_IsWrittenThroughTheFormatterAndUndoneInOneStep)
{
    MOItem *item = insert<MOItem>();
    item->setPrice(Decimal(10));
    // Saving, one event-loop pass and clearing the undo stack leave only the typing step to be
    // counted below.
    save();
    QCoreApplication::processEvents(); // the insertion's undo step closes
    context->undoManager()->removeAllActions();
    QLineEdit field;
    new Binder(&field, item, QStringLiteral("price"),
               BinderOptions::withFormatter(std::make_shared<INPriceFormatter>(QStringLiteral("en_US"), QStringLiteral("USD"))));
    EXPECT_EQ(field.text(), QStringLiteral("10.00"));

    // The USD formatter reads $1,234.5, with its symbol and grouping, as 1234.5 and shows it back
    // as 1,234.50.
    typeInto(&field, QStringLiteral("$1,234.5"));

    EXPECT_EQ(item->price(), Decimal::fromString(u"1234.5"));
    EXPECT_EQ(field.text(), QStringLiteral("1,234.50")); // shown again as the formatter writes it
    UndoManager *undo = context->undoManager();
    QCoreApplication::processEvents(); // the event's undo group closes
    // Once the group closes, the whole edit is a single step named Typing. Undoing it restores 10
    // in both the item and the field.
    ASSERT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Typing"));
    undo->undo();
    EXPECT_EQ(item->price(), Decimal(10));
    EXPECT_EQ(field.text(), QStringLiteral("10.00"));
}

TEST_F(BinderTest, TextTheFormatterCannotRead_IsRefusedAndTheObjectKeepsItsValue)
{
    MOItem *item = insert<MOItem>();
    item->setPrice(Decimal(10));
    QLineEdit field;
    auto *binder = new Binder(&field, item, QStringLiteral("price"), BinderOptions::withFormatter(std::make_shared<INPriceFormatter>(QStringLiteral("en_US"))));
    QString refusal;
    QObject::connect(binder, &Binder::editRefused, [&](const QString &reason) { refusal = reason; });

    // The formatter cannot read 12abc, so the price stays 10 and the text stays. The same reason
    // reaches editRefused, errorDescription and the tooltip, and the edit stays pending.
    typeInto(&field, QStringLiteral("12abc"));

    EXPECT_EQ(item->price(), Decimal(10));
    EXPECT_EQ(field.text(), QStringLiteral("12abc")); // left for the user to correct
    EXPECT_FALSE(refusal.isEmpty());
    EXPECT_EQ(binder->errorDescription(), refusal);
    EXPECT_TRUE(binder->hasPendingEdit());
    EXPECT_EQ(field.toolTip(), refusal);

    QString why;
    // While the unreadable text is pending, commitEditing fails again with the same reason.
    EXPECT_FALSE(binder->commitEditing(&why));
    EXPECT_EQ(why, refusal);

    // Readable text is written and clears both the error and the pending edit.
    typeInto(&field, QStringLiteral("12"));
    EXPECT_EQ(item->price(), Decimal(12));
    EXPECT_TRUE(binder->errorDescription().isEmpty());
    EXPECT_FALSE(binder->hasPendingEdit());
}

TEST_F(BinderTest, TextThatIsNoNumberForANumberWithoutFormatter_IsRefusedNotStoredAsZero)
{
    MOItem *item = insert<MOItem>();
    item->setPrice(Decimal(10));
    QLineEdit field;
    auto *binder = new Binder(&field, item, QStringLiteral("price"));
    // Without a formatter, the Decimal 10 is shown as plain 10.
    EXPECT_EQ(field.text(), QStringLiteral("10"));

    // Text that is not a number is refused rather than stored as zero.
    typeInto(&field, QStringLiteral("ten"));
    EXPECT_EQ(item->price(), Decimal(10));
    EXPECT_FALSE(binder->errorDescription().isEmpty());

    typeInto(&field, QStringLiteral("12.5"));
    EXPECT_EQ(item->price(), Decimal::fromString(u"12.5"));
    EXPECT_TRUE(binder->errorDescription().isEmpty());
}

TEST_F(BinderTest, NullValue_ShowsThePlaceholder)
{
    MOItem *item = insert<MOItem>();
    QLineEdit field;
    field.setText(QStringLiteral("stale"));
    auto *binder = new Binder(&field, item, QStringLiteral("nr"), BinderOptions::withNullPlaceholder(QStringLiteral("Automatic")));
    // The null value clears the stale text and shows the placeholder instead.
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Automatic"));

    // A new placeholder is shown at once.
    binder->setNullPlaceholder(QStringLiteral("RE-1001"));
    EXPECT_EQ(field.placeholderText(), QStringLiteral("RE-1001"));
}

TEST_F(BinderTest, UnchangedText_WritesNothingAndRegistersNoUndo)
{
    MOItem *item = insert<MOItem>();
    item->setTitle(QStringLiteral("Chair"));
    save();
    QCoreApplication::processEvents();
    context->undoManager()->removeAllActions();
    QLineEdit field;
    new Binder(&field, item, QStringLiteral("title"));

    // Retyping the same title writes nothing, so the item has no changes and no undo step is
    // registered.
    typeInto(&field, QStringLiteral("Chair"));
    QCoreApplication::processEvents();

    EXPECT_FALSE(item->hasChanges());
    EXPECT_EQ(context->undoManager()->undoCount(), 0);
}

namespace {

// Shows a stored code in capitals and stores what is typed in small letters.
class CapitalsTransformer : public ValueTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override
    {
        // An invalid value passes through as invalid in both directions.
        return value.isValid() ? QVariant(value.toString().toUpper()) : QVariant();
    }
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant &value) const override
    {
        return value.isValid() ? QVariant(value.toString().toLower()) : QVariant();
    }
};

} // namespace

TEST_F(BinderTest, ValueTransformerRegisteredByName_ShapesBothDirections)
{
    // The transformer is registered globally by name and removed again with nullptr at the end, so
    // later tests do not find it.
    ValueTransformer::setValueTransformer(std::make_shared<CapitalsTransformer>(), QStringLiteral("CapitalsTransformer"));
    ObservableDictionary attributes({{QStringLiteral("code"), QStringLiteral("eur")}});
    QLineEdit field;
    BinderOptions options;
    options.valueTransformer = ValueTransformer::valueTransformerForName(QStringLiteral("CapitalsTransformer"));
    new Binder(&field, &attributes, QStringLiteral("code"), options);
    EXPECT_EQ(field.text(), QStringLiteral("EUR"));

    // CHF is shown in capitals but stored as chf through the reverse transformation.
    typeInto(&field, QStringLiteral("CHF"));
    EXPECT_EQ(attributes.valueForKey(QStringLiteral("code")).toString(), QStringLiteral("chf"));
    ValueTransformer::setValueTransformer(nullptr, QStringLiteral("CapitalsTransformer"));
}

TEST_F(BinderTest, TimeField_ReadsHoursAndMinutes)
{
    ObservableDictionary attributes({{QStringLiteral("hours"), QVariant::fromValue(Decimal::fromString(u"1.5"))}});
    QLineEdit field;
    new Binder(&field, &attributes, QStringLiteral("hours"), BinderOptions::withFormatter(std::make_shared<INTimeFormatter>()));
    // INTimeFormatter shows 1.5 hours as 1:30. Reading 0:45 gives 45 / 60 = 0.75.
    EXPECT_EQ(field.text(), QStringLiteral("1:30"));

    typeInto(&field, QStringLiteral("0:45"));
    EXPECT_EQ(attributes.valueForKey(QStringLiteral("hours")).value<Decimal>(), Decimal::fromString(u"0.75"));
}

TEST_F(BinderTest, DictionaryKeyPathThroughAnObject_FollowsBothLevels)
{
    MOItem *chair = insert<MOItem>();
    chair->setTitle(QStringLiteral("Chair"));
    MOItem *table = insert<MOItem>();
    table->setTitle(QStringLiteral("Table"));
    ObservableDictionary attributes({{QStringLiteral("item"), chair->toVariant()}});
    QLineEdit field;
    // The key path first follows the dictionary's item and then that item's title.
    new Binder(&field, &attributes, QStringLiteral("item.title"));
    EXPECT_EQ(field.text(), QStringLiteral("Chair"));

    // Replacing the item in the dictionary rebinds the field, and typing then writes only to the
    // current item.
    attributes.setValueForKey(table->toVariant(), QStringLiteral("item"));
    EXPECT_EQ(field.text(), QStringLiteral("Table"));
    typeInto(&field, QStringLiteral("Desk"));
    EXPECT_EQ(table->title(), QStringLiteral("Desk"));
    EXPECT_EQ(chair->title(), QStringLiteral("Chair"));
}

TEST_F(BinderTest, CheckBoxBoundToAUserDefault_WritesAtOnceAndFollowsOtherBindings)
{
    QTemporaryDir dir;
    // Settings go to an ini file in a temporary directory, away from the user's own.
    UserDefaults defaults(std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat));
    defaults.registerDefaults({{QStringLiteral("INFinalizeEmailEntry"), false}});
    UserDefaultsValues values(defaults);
    QCheckBox first;
    QCheckBox second;
    new Binder(&first, &values, QStringLiteral("INFinalizeEmailEntry"));
    new Binder(&second, &values, QStringLiteral("INFinalizeEmailEntry"));
    EXPECT_FALSE(first.isChecked());

    // A click writes at once, with no Return. The second box, bound to the same key, follows.
    first.click();

    EXPECT_TRUE(defaults.boolValue(QStringLiteral("INFinalizeEmailEntry")));
    EXPECT_TRUE(second.isChecked());
}

TEST_F(BinderTest, ParametersProxyFollowingItsContext_ShowsNewParameterValues)
{
    INProxyParams params(context.get());
    params.setValueForKey(QStringLiteral("Invoices"), QStringLiteral("INBackupFolder"));
    QLineEdit field;
    auto *binder = new Binder(&field, &params, QStringLiteral("INBackupFolder"));
    // With followContext, a change made to params reaches the field once the context processes its
    // pending changes.
    binder->followContext(context.get());
    EXPECT_EQ(field.text(), QStringLiteral("Invoices"));

    params.setValueForKey(QStringLiteral("Archive"), QStringLiteral("INBackupFolder"));
    context->processPendingChanges();
    EXPECT_EQ(field.text(), QStringLiteral("Archive"));

    typeInto(&field, QStringLiteral("Backups"));
    EXPECT_EQ(params.valueForKey(QStringLiteral("INBackupFolder")).toString(), QStringLiteral("Backups"));
}

TEST_F(BinderTest, ContextGoingAway_EndsTheBindingWithoutTouchingItsObjects)
{
    MOItem *item = insert<MOItem>();
    item->setTitle(QStringLiteral("Chair"));
    QLineEdit field;
    auto *binder = new Binder(&field, item, QStringLiteral("title"));

    // Once the context is gone, the binder's object is null. Typing writes nowhere and the field
    // keeps its text.
    context.reset();

    EXPECT_EQ(binder->object(), nullptr);
    typeInto(&field, QStringLiteral("Desk")); // nothing to write to, and nothing breaks
    EXPECT_EQ(field.text(), QStringLiteral("Desk"));
}

// A display pattern shows the value inside its text; such a binding only shows, even in a field.
TEST_F(BinderTest, DisplayPattern_ShowsTheValueInItsTextAndNeverWrites)
{
    ObservableDictionary attributes({ { QStringLiteral("count"), 2 } });
    QLabel label;
    BinderOptions options;
    // Both %{value1}@ markers are replaced by the value. A null value shows the placeholder
    // instead of the pattern.
    options.displayPattern = QStringLiteral("Sent %{value1}@ of %{value1}@");
    options.nullPlaceholder = QStringLiteral("Nothing sent");
    new Binder(&label, &attributes, QStringLiteral("count"), options, "text");
    EXPECT_EQ(label.text(), QStringLiteral("Sent 2 of 2"));
    attributes.setValueForKey(QVariant(), QStringLiteral("count"));
    EXPECT_EQ(label.text(), QStringLiteral("Nothing sent"));

    QLineEdit field;
    options.displayPattern = QStringLiteral("%{value1}@ h");
    // A field with a display pattern only shows its value, so typing 7 stores nothing and hours
    // stays invalid.
    new Binder(&field, &attributes, QStringLiteral("hours"), options);
    typeInto(&field, QStringLiteral("7"));
    EXPECT_FALSE(attributes.valueForKey(QStringLiteral("hours")).isValid());
}
