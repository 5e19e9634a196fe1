/*
 * Tests VQTokenField, a text field that shows a composed number-format string as literal text runs
 * and tokens, bound to one key of an ObservableRecord. The fixture loads token groups, binds the
 * field to a format string and sends key events straight to the field. The tests check that
 * VQTokenParser splits the bound string into parts and composes it back unchanged, that edits
 * reach the record only when editing ends and once, how Return and Tab behave by field height,
 * clipboard round trips, and the per-token menu that swaps a token's code within its group.
 */
#include "ViewsAndControls/Tokens/VQTokenField.h"

#include "Tokens/VQToken.h"
#include "Tokens/VQTokenGroup.h"
#include "Tokens/VQTokenParser.h"
#include "ViewsAndControls/Support/ObservableRecord.h"
#include "ViewsAndControls/Tokens/VQTokenGroupMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

// Four parts: "INV-", a date_Y token titled year, "-", and a counter_4 token titled counter; tests
// compose the field's value and compare it with this to show nothing changed.
const QString kFormat = QStringLiteral("<t>INV-<date_Y>year</date_Y>-<counter_4>counter</counter_4></t>");

struct TokenFieldFixture : ::testing::Test {
    QWidget window;
    // Parented to the window, which deletes it.
    VQTokenField *field = new VQTokenField(&window);
    ObservableRecord type{{{QStringLiteral("numberFormat"), kFormat}}};

    TokenFieldFixture()
    {
        // Each group title maps to its codes in order; the counter group's three codes give the
        // token menu its three entries, with counter_4 at index 1.
        VQTokenGroup::loadTokenGroups({{QStringLiteral("counter"), QStringList{QStringLiteral("counter_3"), QStringLiteral("counter_4"),
                                                                                QStringLiteral("counter_5")}},
                                       {QStringLiteral("year"), QStringList{QStringLiteral("date_Y"), QStringLiteral("date_y")}}});
        // At a height of 22 the field acts as one line, so Return ends editing and Tab leaves the
        // field; tall-field tests resize it to 60.
        field->resize(300, 22);
        window.show();
        // Binding reads the current format into the field; ObservableRecord counts every later
        // write to the key.
        field->bindValue(&type, QStringLiteral("numberFormat"));
    }

    // Reads the record directly, so it shows only what the field has written.
    QString stored() const { return type.valueForKey(QStringLiteral("numberFormat")).toString(); }

    void typeText(const QString &text)
    {
        for (QChar c : text) {
            // Each press carries text and no key code, so the field treats it as typed text.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(field, &press);
        }
    }
    void pressKey(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &press);
    }
    void moveCursorToEnd() { field->moveCursor(QTextCursor::End); }
};

} // namespace

TEST_F(TokenFieldFixture, BoundComposedString_ShowsItsPartsAndWritesNothingUntilEdited)
{
    const QVariantList parts = field->objectValue();
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts.at(0).toString(), QStringLiteral("INV-"));
    EXPECT_EQ(parts.at(1).value<VQToken>(), VQToken(QStringLiteral("date_Y"), QStringLiteral("year")));
    EXPECT_EQ(parts.at(3).value<VQToken>().tokenCode(), QStringLiteral("counter_4"));
    field->commitBinding();
    // Committing with no edit writes nothing, so the record's write count stays 0.
    EXPECT_EQ(type.writes(QStringLiteral("numberFormat")), 0);
    EXPECT_EQ(VQTokenParser().compose(parts), kFormat);
}

TEST_F(TokenFieldFixture, TypedText_StaysLiteralAndIsWrittenWhenEditingEnds)
{
    moveCursorToEnd();
    // The typed text includes &, < and > to show they stay literal text instead of being read as
    // token markup.
    typeText(QStringLiteral("/A & <B>"));
    EXPECT_EQ(type.writes(QStringLiteral("numberFormat")), 0);
    pressKey(Qt::Key_Return); // a low field ends editing on Return
    // Return ends editing in the low field and writes once; the typed run is appended inside the
    // <t> element with its characters escaped as &amp;, &lt; and &gt;.
    EXPECT_EQ(stored(), QStringLiteral("<t>INV-<date_Y>year</date_Y>-<counter_4>counter</counter_4>/A &amp; &lt;B&gt;</t>"));
    EXPECT_EQ(type.writes(QStringLiteral("numberFormat")), 1);
}

TEST_F(TokenFieldFixture, ReturnAndTab_GoIntoTheTextOfATallField)
{
    field->resize(300, 60);
    moveCursorToEnd();
    // In the tall field Return and Tab go into the text instead of ending editing or moving focus.
    pressKey(Qt::Key_Return);
    pressKey(Qt::Key_Tab);
    typeText(QStringLiteral("x"));
    field->commitBinding();
    const QVariantList parts = *VQTokenParser().tokenize(stored());
    // mid(4) skips the four original parts; the newline and the tab with the following x come back
    // as two separate literal parts.
    EXPECT_EQ(parts.mid(4), (QVariantList{QStringLiteral("\n"), QStringLiteral("\tx")}));
}

// Tab leaves a one-line field, Ctrl+Tab a tall one (where Tab is text), Shift+Tab goes back from either;
// the text stays as it was.
TEST_F(TokenFieldFixture, TabKeys_MoveTheFocusOutOfTheField)
{
    auto *previous = new QLineEdit(&window);
    auto *next = new QLineEdit(&window);
    previous->show();
    next->show();
    QWidget::setTabOrder(previous, field);
    QWidget::setTabOrder(field, next);
    // Each case gives the field's height, the key with its modifiers, and the widget that should
    // hold the focus afterwards.
    struct Case {
        int height;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget *expected;
    };
    const Case cases[] = {
        {22, Qt::Key_Tab, Qt::NoModifier, next},
        {22, Qt::Key_Backtab, Qt::ShiftModifier, previous},
        {60, Qt::Key_Tab, Qt::ControlModifier, next},
        {60, Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier, previous},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " key " << c.key);
        field->resize(300, c.height);
        // Focus goes back into the field before each case, so every case starts from the field.
        field->setFocus(Qt::OtherFocusReason);
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(field, &press);
        EXPECT_EQ(window.focusWidget(), c.expected);
        // Moving the focus must leave the value composing back to the original format.
        EXPECT_EQ(VQTokenParser().compose(field->objectValue()), kFormat);
    }
}

TEST_F(TokenFieldFixture, CopiedTokens_PasteAsTokensAndAsBrokenFieldInPlainText)
{
    field->selectAll();
    // Copying puts the tokens on the clipboard under kPboardType, with "NSBrokenField" as the
    // plain text alongside.
    field->copy();
    const QMimeData *copied = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied->hasFormat(VQTokenFieldDelegate::kPboardType));
    EXPECT_EQ(copied->text(), QStringLiteral("NSBrokenField"));
    EXPECT_EQ(VQTokenParser().compose(field->myDelegate().readFromPasteboard(*copied)), kFormat);

    VQTokenField other;
    // Another token field reads the token type, so the pasted tokens compose to the same format.
    other.paste();
    EXPECT_EQ(VQTokenParser().compose(other.objectValue()), kFormat);

    QLineEdit plain;
    // A plain line edit takes only the plain text.
    plain.paste();
    EXPECT_EQ(plain.text(), QStringLiteral("NSBrokenField"));

    // Plain text pasted into a token field stays literal text.
    QApplication::clipboard()->setText(QStringLiteral("<counter_3>counter</counter_3>"));
    other.clear();
    // After setText the clipboard holds only plain text, so markup in it becomes one literal part
    // and no token.
    other.paste();
    EXPECT_EQ(other.objectValue(), (QVariantList{QStringLiteral("<counter_3>counter</counter_3>")}));
}

TEST_F(TokenFieldFixture, TokenMenu_SwapsTheCodeAndWritesTheBindingOnce)
{
    // Positions count characters with each token as one: "INV-" fills 0 to 3, the year token 4,
    // "-" 5, so the counter token sits at 6.
    const int counterPosition = 6; // "INV-", the year, "-", the counter
    ASSERT_TRUE(field->tokenAt(counterPosition).isValid());
    QMenu *menu = field->menuForTokenAt(counterPosition);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    // One action per code in the counter group; the token's current counter_4 is the checked one.
    EXPECT_TRUE(menu->actions().at(1)->isChecked()); // the code it has
    auto *groupMenu = qobject_cast<VQTokenGroupMenu *>(menu);
    ASSERT_NE(groupMenu, nullptr);
    EXPECT_EQ(groupMenu->targetToken(), counterPosition);

    // Choosing counter_5 replaces the code and keeps the title; the binding is written once, and
    // the menu then clears its target token to -1 and its field to null.
    menu->actions().at(2)->trigger();
    EXPECT_EQ(stored(), QStringLiteral("<t>INV-<date_Y>year</date_Y>-<counter_5>counter</counter_5></t>"));
    EXPECT_EQ(type.writes(QStringLiteral("numberFormat")), 1);
    EXPECT_EQ(groupMenu->targetToken(), -1);
    EXPECT_EQ(groupMenu->targetTokenField(), nullptr);
}

TEST_F(TokenFieldFixture, TokenWithoutAGroupMenu_OffersNone)
{
    field->setObjectValue({VQToken(QStringLiteral("nr")).toVariant(), VQToken(QStringLiteral("client_nr"), QStringLiteral("nogroup")).toVariant()});
    // Neither code belongs to a loaded group, so no menu is offered; position 5 is past the two
    // parts and also gives null.
    EXPECT_EQ(field->menuForTokenAt(0), nullptr);
    EXPECT_EQ(field->menuForTokenAt(1), nullptr);
    EXPECT_EQ(field->menuForTokenAt(5), nullptr);
}

TEST(VQTokenFieldDelegate, DisplayStrings_TitlesTokensAndShowsEmptyOnesAsQuestionMarks)
{
    VQTokenFieldDelegate delegate;
    EXPECT_EQ(delegate.displayStringForRepresentedObject(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(delegate.displayStringForRepresentedObject(QString()), QStringLiteral("???"));
    EXPECT_EQ(delegate.displayStringForRepresentedObject(VQToken(QStringLiteral("date_Y")).toVariant()), QStringLiteral("2014"));
    EXPECT_EQ(delegate.styleForRepresentedObject(VQToken(QStringLiteral("nr")).toVariant()),
              VQTokenFieldDelegate::Style::RoundedToken);
    EXPECT_EQ(delegate.styleForRepresentedObject(QStringLiteral("nr")), VQTokenFieldDelegate::Style::PlainText);
}

TEST(VQTokenFieldDelegate, DamagedPasteboardArchive_FallsBackToThePlainText)
{
    VQTokenFieldDelegate delegate;
    QMimeData mimeData;
    mimeData.setData(VQTokenFieldDelegate::kPboardType, QByteArray("bplist00 damaged"));
    mimeData.setText(QStringLiteral("NSBrokenField"));
    // Data under the token type that cannot be read as an archive makes the delegate fall back to
    // the plain text as one literal part; with no data at all the result is empty.
    EXPECT_EQ(delegate.readFromPasteboard(mimeData), (QVariantList{QStringLiteral("NSBrokenField")}));
    EXPECT_TRUE(delegate.readFromPasteboard(QMimeData()).isEmpty());
}
