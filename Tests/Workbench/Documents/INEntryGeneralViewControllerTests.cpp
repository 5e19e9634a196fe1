/*
 * Drives INEntryGeneralViewController, the form for a document's header, through its real widgets
 * in a workbench window. Each test uses the keyboard and mouse or calls the controller, then
 * checks the document and the widgets after settle. The tests cover typing the subject, picking
 * the client and project by keyboard, the recurrence check box, applying the exchange rate, and
 * the locked state with its unlock button. Before each test the fixture opens a new workbench and
 * adds a sample client, a project and an invoice. It then empties the undo stack and shows the
 * view; widgets are found by object name through child.
 */
#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOProject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "Workbench/Contacts/INClientChooser.h"
#include "Workbench/Contacts/INClientPicker.h"
#include "Workbench/Contacts/INProjectChooser.h"
#include "Workbench/Contacts/INProjectPicker.h"
#include "Workbench/Documents/INEntryGeneralViewController.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "SampleDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

using namespace WorkbenchWindowTest;

class INEntryGeneralViewControllerTest : public WorkbenchWindowFixture
{
protected:
    void SetUp() override
    {
        workbench = openNew();
        ASSERT_NE(workbench, nullptr);
        context = workbench->managedObjectContext();
        client = SampleDatabase::insertClient(*context);
        project = context->insertNewObject<MOProject>(QString::fromLatin1(MOProject::kEntityName));
        project->setName(QStringLiteral("Spring catalogue"));
        // The invoice is created by INEntryController from the Invoice type name.
        entry = INEntryController(*context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        ASSERT_NE(entry, nullptr);
        settle();
        // With the stack emptied after setup, the undo steps taken in the tests are only the ones
        // the user's actions made.
        context->undoManager()->removeAllActions();
        info = std::make_unique<INEntryGeneralViewController>(workbench);
        // The controller shows whichever document is passed as its represented object.
        info->setRepresentedObject(KeyValue::fromObject(entry));
        info->view()->resize(680, 560);
        info->view()->show();
        // The view must be exposed on screen for the key clicks and focus changes below to reach
        // its widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(info->view()));
    }
    void TearDown() override
    {
        info.reset();
        settle();
    }

    template<class T> T *child(const char *name) const
    {
        // A missing widget fails the test and names the object, but the null pointer is still
        // returned to the caller.
        T *widget = info->view()->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Saves a picture of the view when screenshots are asked for (AMBREL_SCREENSHOT_DIR).
    void screenshot(const char *name) const
    {
        const QString folder = WorkbenchTest::screenshotFolder();
        // Without a screenshot folder set, no picture is taken.
        if (folder.isEmpty())
            return;
        info->view()->grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
    }
    void lock()
    {
        // Giving the document a sent date locks it, which the assertion confirms.
        entry->setSentDate(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        settle();
        ASSERT_TRUE(entry->isLocked());
    }

    INWorkbench *workbench = nullptr;
    ManagedObjectContext *context = nullptr;
    MOClient *client = nullptr;
    MOProject *project = nullptr;
    MOEntry *entry = nullptr;
    std::unique_ptr<INEntryGeneralViewController> info;
};

// A user types the subject, Tabs on, picks the client and the project with the keyboard, and takes each
// back with undo, newest first.
TEST_F(INEntryGeneralViewControllerTest, TypeSubjectPickClientAndProject_EachUndoneAsOneStep)
{
    auto *subject = child<QLineEdit>("subjectField");
    subject->setFocus();
    QTest::keyClicks(subject, QStringLiteral("Bread for March"));
    // Tab moves the focus away from the field, and that is when the typed subject reaches the
    // document.
    QTest::keyClick(subject, Qt::Key_Tab);
    settle();
    EXPECT_EQ(entry->subject(), QStringLiteral("Bread for March"));

    auto *clients = child<INClientChooser>("clientChooser");
    // Without a client, the chooser shows its No Client entry.
    EXPECT_EQ(clients->currentText(), QStringLiteral("No Client"));
    clients->setFocus();
    // Down opens the picker, whose Return takes the first match.
    QTest::keyClick(clients, Qt::Key_Down);
    ASSERT_NE(clients->picker(), nullptr);
    QTest::keyClick(clients->picker()->view()->findChild<QLineEdit *>(QStringLiteral("searchField")), Qt::Key_Return);
    settle();
    // The sample client is the first match, so Return picks it.
    ASSERT_EQ(entry->client(), client);
    // Choosing the client also gives the document that client's address, whose city is Hamburg.
    EXPECT_EQ(entry->address() ? entry->address()->city() : QString(), QStringLiteral("Hamburg"))
        << "the client's address comes with the client";
    EXPECT_EQ(clients->currentText(), QStringLiteral("Fernwood Bakery"));

    auto *projects = child<INProjectChooser>("projectChooser");
    EXPECT_EQ(projects->currentText(), QStringLiteral("No Project"));
    projects->setFocus();
    // Down opens the picker on "No Project"; Down goes on to the list and to the project, Return takes it.
    QTest::keyClick(projects, Qt::Key_Down);
    ASSERT_NE(projects->picker(), nullptr);
    QWidget *picker = projects->picker()->view();
    QTest::keyClick(picker->findChild<QLineEdit *>(QStringLiteral("searchField")), Qt::Key_Down);
    auto *projectList = picker->findChild<QListWidget *>(QStringLiteral("projectList"));
    ASSERT_NE(projectList, nullptr);
    // Down moves the selection from No Project to the project, and Return takes it.
    QTest::keyClick(projectList, Qt::Key_Down);
    QTest::keyClick(projectList, Qt::Key_Return);
    settle();
    EXPECT_EQ(entry->project(), project);
    EXPECT_EQ(projects->currentText(), QStringLiteral("Spring catalogue"));
    // With a project set, its remove button becomes usable.
    EXPECT_TRUE(child<QToolButton>("removeProjectButton")->isEnabled());

    // Three undos take back, newest first, the project, the client together with its address, and
    // the typed subject. After each undo the matching widget shows the old value again.
    UndoManager *undo = info->undoManager();
    ASSERT_NE(undo, nullptr);
    undo->undo();
    settle();
    EXPECT_EQ(entry->project(), nullptr);
    EXPECT_EQ(projects->currentText(), QStringLiteral("No Project")) << "the chooser follows the undo";
    undo->undo();
    settle();
    EXPECT_EQ(entry->client(), nullptr);
    EXPECT_EQ(entry->address(), nullptr);
    // Index 0 is the No Client entry.
    EXPECT_EQ(clients->currentIndex(), 0);
    undo->undo();
    settle();
    EXPECT_TRUE(entry->subject().isEmpty());
    EXPECT_TRUE(subject->text().isEmpty());
}

// Recurrence follows the check box; the stored rate converts the prices.
TEST_F(INEntryGeneralViewControllerTest, RecurrenceAndStoredRate_ChangeTheDocument)
{
    auto *recurring = child<QCheckBox>("recurringCheckBox");
    // The click lands 4 pixels from the left edge, halfway down, on the box itself. Two clicks
    // turn recurrence on, as monthly, and then off again.
    QTest::mouseClick(recurring, Qt::LeftButton, {}, QPoint(4, recurring->height() / 2));
    settle();
    EXPECT_EQ(entry->recurringMode(), QStringLiteral("monthly"));
    QTest::mouseClick(recurring, Qt::LeftButton, {}, QPoint(4, recurring->height() / 2));
    settle();
    EXPECT_TRUE(entry->recurringMode().isEmpty());

    ASSERT_NE(entry->currency(), nullptr);
    // A new item line at index 0, priced 100. With the currency's exchange at 1.2, the apply
    // button makes it 120, and the rate field then shows 1.2.
    MOLineItem *line = INEntryLineItemController(*context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, entry);
    line->setPrice(Decimal(100));
    entry->currency()->setExchange(Decimal::fromString(u"1.2"));
    settle();
    QTest::mouseClick(child<QPushButton>("applyRateButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(line->price(), std::optional<Decimal>(Decimal(120)));
    EXPECT_TRUE(child<QLabel>("rateField")->text().contains(QStringLiteral("1.2")))
        << child<QLabel>("rateField")->text().toStdString();
}

// A finalised document shows read-only with its unlock button; confirming the unlock makes it editable.
TEST_F(INEntryGeneralViewControllerTest, LockedDocument_IsReadOnlyUntilUnlocked)
{
    lock();
    auto *form = child<QWidget>("formWidget");
    auto *unlock = child<QPushButton>("unlockButton");
    // After lock the form is disabled, while the unlock button and the locked label are shown.
    EXPECT_FALSE(form->isEnabled());
    EXPECT_TRUE(unlock->isVisible());
    EXPECT_TRUE(child<QLabel>("lockedLabel")->isVisible());

    // Choosing a client on a locked document is refused with one alert that mentions the lock, and
    // the document keeps no client.
    info->chooseClient(client);
    EXPECT_EQ(entry->client(), nullptr);
    ASSERT_EQ(m_alerts.alerts.size(), 1);
    EXPECT_TRUE(m_alerts.alerts.first().informativeText.contains(QStringLiteral("locked")));

    // The fake alert's answer is the index of the pressed button. The first unlock attempt is
    // declined, so the document stays locked; the second confirms it.
    m_alerts.answer = 1; // "Cancel"
    QTest::mouseClick(unlock, Qt::LeftButton);
    settle();
    EXPECT_TRUE(entry->isLocked());
    m_alerts.answer = 0; // "Ok"
    QTest::mouseClick(unlock, Qt::LeftButton);
    settle();
    EXPECT_FALSE(entry->isLocked());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(unlock->isVisible());
}

TEST_F(INEntryGeneralViewControllerTest, DocumentsPane_OffersTheInfoViewAfterTheLines)
{
    // The documents pane offers this info view as its edit controller, titled Info.
    INWorkbenchEntryController pane(workbench);
    ASSERT_NE(pane.editController(), nullptr);
    EXPECT_EQ(pane.editController()->title(), QStringLiteral("Info"));
}

// The head of an invoice with client, project, dates and a subject, for a look at the form.
TEST_F(INEntryGeneralViewControllerTest, InvoiceHeader_Screenshot)
{
    // Client and project go through the controller as the pickers do. The text and dates are set
    // directly on the document.
    info->chooseClient(client);
    info->chooseProject(project);
    entry->setSubject(QStringLiteral("Bread and pastries for March"));
    entry->setComments(QStringLiteral("Deliver before 7 am; the side door is open."));
    entry->setEntryDate(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    entry->setDueDate(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
    entry->setActionDateFrom(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    entry->setActionDateTo(QDateTime(QDate(2024, 3, 31), QTime(0, 0)));
    settle();
    EXPECT_EQ(child<QComboBox>("projectChooser")->currentText(), QStringLiteral("Spring catalogue"));
    EXPECT_TRUE(child<QLabel>("titleLabel")->text().startsWith(QStringLiteral("Draft"))) << "a heading in capitals";
    screenshot("InvoiceHeader.png");
}

} // namespace
