/*
 * Checks WidgetContextInterface as the current ContextUserInterface. A save made while a bound
 * field is being edited must store the typed text and give the edit back its focus and selection,
 * and alerts must go to the active window. The fixture installs the interface before each test and
 * removes it afterwards, and it records alerts through a RecordingAlertPresenter instead of
 * showing them.
 */
#include "ViewsAndControls/Bindings/WidgetContextInterface.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOItem.h"
#include "Model/ModelFixture.h"
#include "ViewsAndControls/Support/RecordingServices.h"
#include "ViewsAndControls/Bindings/Binder.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

class WidgetContextInterfaceTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // The interface is a fixture member, so TearDown resets the current one to null before the
        // member is destroyed.
        ContextUserInterface::setCurrent(&interface);
    }
    void TearDown() override { ContextUserInterface::setCurrent(nullptr); }

    RecordingAlertPresenter alerts;
    // This is declared after alerts, so the presenter exists before the interface that is built
    // around it.
    WidgetContextInterface interface{alerts};
};

} // namespace

TEST_F(WidgetContextInterfaceTest, SavingWhileTyping_StoresTheTextAndResumesTheEdit)
{
    MOItem *item = insert<MOItem>();
    item->setTitle(QStringLiteral("Chair"));
    save();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    layout->addWidget(field);
    // Binds the field's text to the item's "title" key, so the save below has a pending edit to
    // commit.
    new Binder(field, item, QStringLiteral("title"));
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    field->selectAll();
    // The typed text is still only in the field; the item's stored title is "Chair" until the save
    // commits the edit.
    QTest::keyClicks(field, QStringLiteral("Armchair"));
    // A selection that is not the whole text, so the test can see that the exact selection
    // survives the save.
    field->setSelection(1, 3);

    ASSERT_TRUE(ContextAdditions::saveChanges(*context));

    // Reading the store back shows that "Armchair", not "Chair", was saved.
    open();
    EXPECT_EQ(only<MOItem>()->title(), QStringLiteral("Armchair"));
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectionStart(), 1);
    // In "Armchair", the selection starts at 1 and is 3 characters long, so it covers "rmc".
    EXPECT_EQ(field->selectedText(), QStringLiteral("rmc"));
}

TEST_F(WidgetContextInterfaceTest, RefusedDeletion_ShowsItsAlertOnTheActiveWindow)
{
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);

    // Passes the message, the informative text and the single button title.
    interface.showAlert(*context, QStringLiteral("Could not delete"), QStringLiteral("In use"), QStringLiteral("Ok"));

    ASSERT_EQ(alerts.alerts.size(), 1);
    EXPECT_EQ(alerts.alerts.first().messageText, QStringLiteral("Could not delete"));
    EXPECT_EQ(alerts.alerts.first().buttons, QStringList{"Ok"});
    // The presenter must receive the window that was active when the alert was asked for.
    EXPECT_EQ(alerts.windows.first(), &window);
}
