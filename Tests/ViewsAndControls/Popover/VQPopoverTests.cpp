/*
 * Exercises VQPopover inside a shown 300×200 window, with a push button as the anchor. One test
 * checks that a showing reports didClose and runs its on-close function once, however often it is
 * closed. Another checks that a focused field whose text fails its validator keeps the popover
 * open. The last two check that the popover resizes along with its content, and that it closes on
 * a press in another window but not in a popup it owns.
 */
#include "ViewsAndControls/Popover/VQPopover.h"

#include <QApplication>
#include <QIntValidator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

struct PopoverFixture : ::testing::Test {
    QWidget window;
    QPushButton *anchor = new QPushButton(QStringLiteral("Anchor"), &window);
    VQPopover *popover = new VQPopover(&window);

    PopoverFixture()
    {
        window.resize(300, 200);
        window.show();
    }
};

} // namespace

TEST_F(PopoverFixture, ClosedTwice_ReportsTheCloseOnceAndRunsOnCloseOnce)
{
    popover->setContentWidget(new QWidget);
    int closes = 0;
    int onCloses = 0;
    QObject::connect(popover, &VQPopover::didClose, [&] { ++closes; });
    popover->showRelativeToSender(anchor);
    // This second show call comes while the popover is already shown, yet closes still ends at
    // one, so both calls belong to a single showing.
    popover->showRelativeToRect(anchor->rect(), anchor, VQPopover::Edge::MaxY, [&] { ++onCloses; });
    EXPECT_TRUE(popover->isShown());
    EXPECT_TRUE(popover->performClose());
    EXPECT_TRUE(popover->performClose());
    // hide() after the close must not report a further close.
    popover->hide();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(onCloses, 1);

    // A second showing reports its own close, and the first on-close function does not run again.
    popover->showRelativeToSender(anchor);
    popover->close();
    EXPECT_EQ(closes, 2);
    // The on-close function belonged to the first showing only.
    EXPECT_EQ(onCloses, 1);
}

TEST_F(PopoverFixture, FieldThatDoesNotValidate_KeepsThePopoverOpenUntilCorrected)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *field = new QLineEdit(content);
    field->setValidator(new QIntValidator(1, 99, field));
    layout->addWidget(field);
    popover->setContentWidget(content);
    QString committed;
    QObject::connect(field, &QLineEdit::editingFinished, [&] { committed = field->text(); });
    int closes = 0;
    QObject::connect(popover, &VQPopover::didClose, [&] { ++closes; });

    popover->showRelativeToSender(anchor);
    // The popover is made the active window so that the field can take focus, which the ASSERT
    // below checks.
    QApplication::setActiveWindow(popover);
    field->setFocus();
    field->setText(QStringLiteral("123")); // out of range
    ASSERT_EQ(QApplication::focusWidget(), field);
    // 123 is outside 1..99, so the close is refused and didClose is not emitted.
    EXPECT_FALSE(popover->performClose());
    EXPECT_TRUE(popover->isShown());
    EXPECT_EQ(closes, 0);

    field->setText(QStringLiteral("12"));
    EXPECT_TRUE(popover->performClose());
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(committed, QStringLiteral("12")); // the edit was committed before closing
    EXPECT_EQ(closes, 1);
}

TEST_F(PopoverFixture, ContentThatGrowsWhileShown_GrowsThePopover)
{
    auto *content = new QWidget;
    content->resize(100, 50);
    popover->setContentWidget(content);
    popover->showRelativeToSender(anchor);
    const QSize before = popover->size();
    content->resize(180, 90);
    // The test compares growth rather than absolute size, so whatever the popover adds around its
    // content cancels out.
    EXPECT_EQ(popover->size() - before, QSize(80, 40));
}

TEST_F(PopoverFixture, SemiTransient_ClosesOnAClickInAnotherWindowButNotInItsOwnPicker)
{
    popover->setContentWidget(new QWidget);
    popover->showRelativeToSender(anchor);
    QWidget picker(popover, Qt::Popup); // a picker the form opened
    QMouseEvent inPicker(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&picker, &inPicker);
    // A press in a Qt::Popup whose parent is the popover counts as a press inside the popover.
    EXPECT_TRUE(popover->isShown());

    QMouseEvent elsewhere(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&window, &elsewhere);
    EXPECT_FALSE(popover->isShown());
}
