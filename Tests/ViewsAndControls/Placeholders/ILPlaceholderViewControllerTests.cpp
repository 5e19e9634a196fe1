/*
 * Checks the placeholder inspector and its popover. Pop-up choices are written into the
 * placeholder and show or hide sections, and changes made to the placeholder elsewhere show in the
 * fields. The popover works on a copy of the token's placeholder and writes it back to the text on
 * close as one undoable change. Closing without edits writes equal bytes. An attachment that holds
 * no placeholder opens no popover.
 */
#include "ViewsAndControls/Placeholders/ILPlaceholderViewController.h"

#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "ViewsAndControls/Placeholders/ILPlaceholderTextView.h"
#include "ViewsAndControls/Popover/VQPopover.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// isHidden is read rather than isVisible, because isVisible is false for every child of an
// inspector that is never shown; isHidden reflects only the section's own hidden state.
QStringList visibleSections(const ILPlaceholderViewController &inspector)
{
    QStringList names;
    for (const QWidget *section : inspector.sections()) {
        if (!section->isHidden())
            names.append(section->objectName());
    }
    return names;
}

// setCurrentIndex alone does not emit activated, which Qt sends only for user picks, so it is
// emitted here to act like a user choosing the entry.
void choose(ILPlaceholderViewController &inspector, const char *popUpName, int index)
{
    auto *popUp = inspector.findChild<QComboBox *>(QString::fromLatin1(popUpName));
    ASSERT_NE(popUp, nullptr) << popUpName;
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
}

// A text with one token at position 4.
void showToken(ILPlaceholderTextView &view, const ILPlaceholder &placeholder)
{
    view.setPlainText(QStringLiteral("Sum "));
    view.moveCursor(QTextCursor::End);
    view.insertPlaceholder(placeholder);
    view.document()->clearUndoRedoStacks();
}

} // namespace

TEST(ILPlaceholderViewController, Sections_FollowTheValueTypeAndFormatsChosen)
{
    ILPlaceholderViewController inspector;
    std::shared_ptr<ILPlaceholder> placeholder = ILPlaceholder::placeholderWithKeyPath(QStringLiteral("gross"), QStringLiteral("entry"));
    placeholder->setValueType(ILPlaceholder::DecimalValue);
    placeholder->setDecimalDisplayType(1);
    inspector.setPlaceholder(placeholder);
    // A decimal value shown with display type 1 starts with these five sections visible.
    EXPECT_EQ(visibleSections(inspector),
              (QStringList{QStringLiteral("decimalDisplayTypeSection"), QStringLiteral("currencySection"),
                           QStringLiteral("hideNumberSection"), QStringLiteral("emptyBehaviorSection"),
                           QStringLiteral("displayFormatSection")}));

    // Each step picks an entry, checks the stored key, and checks that one section appears and,
    // when named, another disappears; the steps run in order and build on each other.
    const struct {
        const char *popUp;
        int index;
        const char *key;
        qint64 value;
        const char *shownSection; // appears with the choice
        const char *hiddenSection; // goes with it
    } steps[] = {
        {"currencyTypePopUp", 1, "currencyType", ILPlaceholder::kCustomCurrencyType, "currencyCustomSection", ""},
        {"decimalTypePopUp", 0, "decimalType", ILPlaceholder::kCustomDecimalType, "decimalCustomSection", ""},
        {"emptyValueBehaviorPopUp", 1, "emptyValueBehavior", ILPlaceholder::ShowPlaceholder, "placeholderSection", ""},
        {"decimalDisplayTypePopUp", 0, "decimalDisplayType", 0, "decimalScaleSection", "currencySection"},
        {"valueTypePopUp", 4, "valueType", ILPlaceholder::DateValue, "dateSection", "decimalFormatSection"},
        {"dateTypePopUp", 0, "dateType", ILPlaceholder::kCustomDateType, "dateCustomSection", "hideNumberSection"},
        {"valueTypePopUp", 3, "valueType", ILPlaceholder::BooleanValue, "boolSection", "emptyBehaviorSection"},
    };
    placeholder->setDateType(1);
    for (const auto &step : steps) {
        choose(inspector, step.popUp, step.index);
        EXPECT_EQ(placeholder->valueForKey(QString::fromLatin1(step.key)).toLongLong(), step.value) << step.popUp;
        const QStringList shown = visibleSections(inspector);
        EXPECT_TRUE(shown.contains(QString::fromLatin1(step.shownSection))) << step.popUp << " " << shown.join(' ').toStdString();
        // An empty name means the step checks no section for hiding.
        if (*step.hiddenSection) {
            EXPECT_FALSE(shown.contains(QString::fromLatin1(step.hiddenSection))) << step.popUp;
        }
    }

    // Changes made elsewhere show in the fields.
    placeholder->setBoolTrueValue(QStringLiteral("ja"));
    EXPECT_EQ(inspector.findChild<QLineEdit *>(QStringLiteral("boolTrueValueField"))->text(), QStringLiteral("ja"));
}

TEST(ILPlaceholderViewController, ClosingThePopover_WritesTheEditedPlaceholderBackAsOneUndoableChange)
{
    QWidget window;
    auto *view = new ILPlaceholderTextView(&window);
    window.resize(400, 200);
    view->resize(400, 200);
    window.show();
    showToken(*view, *ILPlaceholder::placeholderWithKeyPath(QStringLiteral("gross"), QStringLiteral("entry")));

    // Opens the inspector for the attachment at 4, anchored to the given rectangle of the view;
    // null means no popover was shown.
    VQPopover *popover = ILPlaceholderViewController::showPopoverForAttachment(view, 4, QRect(40, 0, 60, 16));
    ASSERT_NE(popover, nullptr);
    auto *inspector = popover->findChild<ILPlaceholderViewController *>();
    ASSERT_NE(inspector, nullptr);
    choose(*inspector, "emptyValueBehaviorPopUp", 1);
    // The field's text is set but not committed, and the text's placeholder still reports Vanish
    // until the close.
    inspector->findChild<QLineEdit *>(QStringLiteral("placeholderField"))->setText(QStringLiteral("n/a")); // still being typed
    EXPECT_EQ(view->placeholderAt(4)->emptyValueBehavior(), ILPlaceholder::Vanish); // nothing reaches the text yet

    // Closing writes back the chosen behaviour and the typed placeholder while keeping the key
    // path.
    ASSERT_TRUE(popover->performClose());
    const std::shared_ptr<ILPlaceholder> written = view->placeholderAt(4);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->emptyValueBehavior(), ILPlaceholder::ShowPlaceholder);
    EXPECT_EQ(written->placeholder(), QStringLiteral("n/a"));
    EXPECT_EQ(written->fullPath(), QStringLiteral("entry.gross"));

    // One undo restores the earlier behaviour, and the text stays 5 characters long with the token
    // in place.
    view->undo();
    EXPECT_EQ(view->placeholderAt(4)->emptyValueBehavior(), ILPlaceholder::Vanish);
    EXPECT_EQ(view->toPlainText().size(), 5);
}

TEST(ILPlaceholderViewController, ClosingWithoutChanges_RewritesAnEqualArchive)
{
    ILPlaceholderTextView view;
    showToken(view, *ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry")));
    // Reads the archived bytes of the first attachment, the one that holds the token.
    const auto attachmentData = [&view] { return view.attributedString().attachments().front().second->contents; };
    const QByteArray before = attachmentData();

    VQPopover *popover = ILPlaceholderViewController::showPopoverForAttachment(&view, 4, QRect(0, 0, 10, 10));
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(popover->performClose());
    EXPECT_EQ(attachmentData(), before);
}

// A file attachment at 5 is not a placeholder, so neither it nor the plain text at 1 opens an
// inspector, and no popover child is made.
TEST(ILPlaceholderViewController, AnAttachmentThatHoldsNoPlaceholder_OpensNothing)
{
    ILPlaceholderTextView view;
    AttributedString text(QStringLiteral("Logo "));
    TextAttributes image;
    image.attachment = std::make_shared<const FileWrapper>(FileWrapper{QStringLiteral("logo.png"), QByteArray("\x89PNG")});
    text.append(QString(QChar(AttributedString::kAttachmentCharacter)), image);
    view.setAttributedString(text);

    EXPECT_FALSE(view.placeholderAt(5));
    EXPECT_FALSE(view.inspectPlaceholderAt(5));
    EXPECT_FALSE(view.inspectPlaceholderAt(1)); // plain text
    EXPECT_EQ(view.findChild<VQPopover *>(), nullptr);
}
