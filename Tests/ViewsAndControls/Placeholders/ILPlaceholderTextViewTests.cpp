/*
 * Checks the placeholder text view and the one-line placeholder field. Placeholders sit in the
 * text as attachment characters drawn as tokens. A catalogue loaded from the resources fills a
 * context menu with placeholders allowed by the view's scopes, and choosing one inserts a token at
 * the cursor as one undoable step. Other tests cover the RTF clipboard round trip, how scope
 * setters relate, how tokens are judged against the scopes, and clicking a token to select it
 * whole.
 */
#include "ViewsAndControls/Placeholders/ILPlaceholderTextField.h"

#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Platform/Text/RtfCodec.h"
#include "ViewsAndControls/Placeholders/PlaceholderTokenRenderer.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Loads the catalogue with no extra sources; EXPECT rather than ASSERT is used because the helper
// returns a value, and the error text is printed on failure.
std::shared_ptr<ILPlaceholderCatalog> resourceCatalog()
{
    Error error;
    std::shared_ptr<ILPlaceholderCatalog> catalog = ILPlaceholderCatalog::catalog({}, &error);
    EXPECT_TRUE(catalog) << error.toString().toStdString();
    return catalog;
}

// The first action of the menu (depth first) that inserts a placeholder: one with a tool tip.
QAction *firstPlaceholderAction(QMenu &menu)
{
    for (QAction *action : menu.actions()) {
        if (action->menu()) {
            if (QAction *found = firstPlaceholderAction(*action->menu()))
                return found;
        } else if (!action->toolTip().isEmpty() && action->toolTip() != action->text()) {
            return action;
        }
    }
    return nullptr;
}

bool isTokenAt(ILPlaceholderTextView &view, int position)
{
    QTextCursor cursor(view.document());
    // QTextCursor::charFormat reports the character before the cursor, so the cursor goes one past
    // position to read the character at position.
    cursor.setPosition(position + 1);
    return cursor.charFormat().objectType() == PlaceholderTokenRenderer::kObjectType;
}

} // namespace

// A scope with no groups still gets the disabled "Placeholders" title and a separator prepended
// above the existing "Copy" entry, and nothing else.
TEST(ILPlaceholderTextView, ContextMenuWithoutGroupsForItsScopes_HoldsTheTitleAndASeparatorAboveTheStandardItems)
{
    ILPlaceholderTextView view;
    view.setPlaceholderCatalog(resourceCatalog());
    view.setScope(QStringLiteral("NoSuchScope"));
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));

    view.textViewDelegate().populateMenu(menu, view);

    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions.at(0)->text(), QStringLiteral("Placeholders"));
    EXPECT_FALSE(actions.at(0)->isEnabled());
    EXPECT_TRUE(actions.at(1)->isSeparator());
    EXPECT_EQ(actions.at(2)->text(), QStringLiteral("Copy"));
}

// "Dear " is 5 characters, so the token lands at 5 and the cursor after it at 6; one undo removes
// the insertion whole.
TEST(ILPlaceholderTextView, PlaceholderChosenFromTheCatalogueMenu_IsInsertedAsAValidTokenAtTheCursorAndUndone)
{
    ILPlaceholderTextView view;
    const std::shared_ptr<ILPlaceholderCatalog> catalog = resourceCatalog();
    view.setPlaceholderCatalog(catalog);
    view.setScopes({QStringLiteral("Entry")});
    view.setPlainText(QStringLiteral("Dear "));
    view.moveCursor(QTextCursor::End);

    // The returned menu is owned by the test and deleted at the end of it.
    std::unique_ptr<QMenu> menu(view.createPlaceholderMenu());
    ASSERT_GE(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("Placeholders"));
    QAction *insert = firstPlaceholderAction(*menu);
    ASSERT_NE(insert, nullptr);
    insert->trigger();

    const AttributedString text = view.attributedString();
    ASSERT_EQ(text.string(), QStringLiteral("Dear ") + QChar(AttributedString::kAttachmentCharacter));
    const std::shared_ptr<ILPlaceholder> inserted = PlaceholderAttachments::placeholderAt(text, 5);
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->fullPath(), insert->toolTip());
    // validatePlaceholders gives a result per position; the token at 5 must be valid for the Entry
    // scope.
    EXPECT_EQ(catalog->validatePlaceholders(text, {QStringLiteral("Entry")}).value(5), true);
    EXPECT_TRUE(isTokenAt(view, 5));
    EXPECT_EQ(view.textCursor().position(), 6);

    view.undo();
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Dear "));
}

// Builds "Total: " (7 characters) plus a placeholder for "gross" in "entry", writes it as RTF on
// the clipboard, and pastes it. Copying everything into a second view must keep both the text and
// the path "entry.gross".
TEST(ILPlaceholderTextView, PastedPlaceholderAttachments_ShowAsTokensAndCopyingKeepsThem)
{
    AttributedString letter(QStringLiteral("Total: "));
    letter.append(PlaceholderAttachments::attributedStringWithPlaceholder(
        *ILPlaceholder::placeholderWithKeyPath(QStringLiteral("gross"), QStringLiteral("entry"))));
    // Allocated with new because QClipboard::setMimeData takes ownership of the data.
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/rtf"), RtfCodec::write(letter));
    QApplication::clipboard()->setMimeData(data);

    ILPlaceholderTextView view;
    view.paste();
    ASSERT_EQ(view.attributedString().attachments().size(), 1u);
    EXPECT_TRUE(isTokenAt(view, 7));

    view.selectAll();
    view.copy();
    ILPlaceholderTextView other;
    other.paste();
    const AttributedString copied = other.attributedString();
    EXPECT_EQ(copied.string(), letter.string());
    ASSERT_TRUE(PlaceholderAttachments::placeholderAt(copied, 7));
    EXPECT_EQ(PlaceholderAttachments::placeholderAt(copied, 7)->fullPath(), QStringLiteral("entry.gross"));
    EXPECT_TRUE(isTokenAt(other, 7));
}

// setScopes keeps the list and scope() reports its last entry; setScope makes a one-element list,
// and a null string empties the list so scope() is null.
TEST(ILPlaceholderTextView, Scopes_OneScopeIsTheLastAndNoneLeavesThemEmpty)
{
    ILPlaceholderTextView view;
    view.setScopes({QStringLiteral("Entry"), QStringLiteral("Entry.items")});
    EXPECT_EQ(view.scope(), QStringLiteral("Entry.items"));
    view.setScope(QStringLiteral("Report"));
    EXPECT_EQ(view.scopes(), QStringList{QStringLiteral("Report")});
    view.setScope(QString());
    EXPECT_TRUE(view.scopes().isEmpty());
    EXPECT_TRUE(view.scope().isNull());
}

// The field's add button is visible once it has a catalogue and a scope. Return emits
// editingFinished once without adding a block, and pasted lines are joined with a space.
TEST(ILPlaceholderTextField, InsertingFromTheAddButtonsMenu_KeepsOneLineAndReturnEndsEditing)
{
    QWidget window;
    auto *field = new ILPlaceholderTextField(&window);
    field->setPlaceholderCatalog(resourceCatalog());
    field->setScope(QStringLiteral("Entry"));
    window.show();
    EXPECT_TRUE(field->accessoryButton()->isVisibleTo(&window));
    field->setPlainText(QStringLiteral("Invoice"));
    field->moveCursor(QTextCursor::End);

    std::unique_ptr<QMenu> menu(field->createPlaceholderMenu());
    QAction *insert = firstPlaceholderAction(*menu);
    ASSERT_NE(insert, nullptr);
    insert->trigger();
    // The spy is made after the insertion so it counts only the Return press.
    QSignalSpy finished(field, &ILPlaceholderTextField::editingFinished);
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &returnKey);

    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(field->document()->blockCount(), 1);
    EXPECT_EQ(field->attributedString().attachments().size(), 1u);

    // Pasted lines join into one.
    auto *data = new QMimeData;
    data->setText(QStringLiteral("one\ntwo"));
    QApplication::clipboard()->setMimeData(data);
    field->paste();
    EXPECT_EQ(field->document()->blockCount(), 1);
    EXPECT_TRUE(field->toPlainText().endsWith(QStringLiteral("one two")));
}

// A token from the Entry scope sits at 0 and a script placeholder at 1. The token is valid only
// while Entry is among the scopes; an empty list makes it invalid. The script is valid in every
// case, and with no catalogue every token passes.
TEST(ILPlaceholderTextView, TokenOfferedInNoneOfTheViewsScopes_IsInvalidAndOtherKindsStayValid)
{
    ILPlaceholderTextView view;
    view.setPlaceholderCatalog(resourceCatalog());
    view.setScope(QStringLiteral("Entry"));
    std::unique_ptr<QMenu> menu(view.createPlaceholderMenu());
    QAction *insert = firstPlaceholderAction(*menu);
    ASSERT_NE(insert, nullptr);
    insert->trigger();
    // The script is inserted at the cursor, right after the first token, so it sits at position 1.
    view.insertPlaceholder(*ILPlaceholder::scriptPlaceholder());
    EXPECT_TRUE(view.isPlaceholderValidAt(0));

    const struct {
        QStringList scopes;
        bool valid;
    } cases[] = {{{QStringLiteral("StatementReport")}, false},
                 {{QStringLiteral("Entry"), QStringLiteral("StatementReport")}, true},
                 {{}, false}};
    for (const auto &c : cases) {
        view.setScopes(c.scopes);
        EXPECT_EQ(view.isPlaceholderValidAt(0), c.valid) << c.scopes.join(',').toStdString();
        EXPECT_TRUE(view.isPlaceholderValidAt(1)); // a script is not judged
    }
    view.setPlaceholderCatalog(nullptr); // nothing to judge by
    EXPECT_TRUE(view.isPlaceholderValidAt(0));
}

TEST(ILPlaceholderTextView, ClickingAToken_SelectsItWhole)
{
    ILPlaceholderTextView view;
    view.resize(400, 120);
    view.show();
    view.setPlainText(QStringLiteral("Total "));
    view.moveCursor(QTextCursor::End);
    view.insertPlaceholder(*ILPlaceholder::placeholderWithKeyPath(QStringLiteral("gross"), QStringLiteral("entry")));
    view.insertPlainText(QStringLiteral(" due"));
    // " due" typed after the token stays plain text, so position 8 ('d') holds no placeholder.
    EXPECT_EQ(view.attributedString().attachments().size(), 1u); // the text typed after it is plain
    EXPECT_FALSE(view.placeholderAt(8));
    QTextCursor at(view.document());
    at.setPosition(6);
    const QRect before = view.cursorRect(at);
    at.setPosition(7);
    const QRect after = view.cursorRect(at);
    // The click point is halfway between the cursor rectangles before and after the token, so it
    // falls inside the token at 6.
    const QPoint middle((before.left() + after.left()) / 2, before.center().y());

    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(view.textCursor().selectionStart(), 6);
    EXPECT_EQ(view.textCursor().selectionEnd(), 7);

    // Later than a double click would be.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(after.left() + 20, middle.y()),
                      QApplication::doubleClickInterval() + 50);
    EXPECT_FALSE(view.textCursor().hasSelection()); // text is clicked as usual
}
