#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INLineItemsTableModel.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

using namespace WorkbenchWindowTest;

class INEntryLineItemsViewControllerTest : public WorkbenchWindowFixture
{
protected:
    void SetUp() override
    {
        workbench = openNew();
        ASSERT_NE(workbench, nullptr);
        context = workbench->managedObjectContext();
        entry = INEntryController(*context).createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
        ASSERT_NE(entry, nullptr);
        settle();
        lines = std::make_unique<INEntryLineItemsViewController>(workbench);
        lines->setRepresentedObject(KeyValue::fromObject(entry));
        lines->view()->resize(760, 520);
        lines->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(lines->view()));
    }
    void TearDown() override
    {
        lines.reset();
        settle();
    }

    QTableView *table() const { return lines->tableView(); }
    // Types the text where the focus is (its first key opens the cell's editor when none is open) and
    // leaves the cell with Tab.
    void typeAndTab(const QString &text)
    {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), text.left(1));
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
    }
    // Saves a picture of the view when screenshots are asked for (AMBREL_SCREENSHOT_DIR).
    void screenshot(const char *name) const
    {
        const QString folder = qEnvironmentVariable("AMBREL_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        lines->view()->grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
    }

    INWorkbench *workbench = nullptr;
    ManagedObjectContext *context = nullptr;
    MOEntry *entry = nullptr;
    std::unique_ptr<INEntryLineItemsViewController> lines;
};

// A user adds a line with the button, types its description, Tabs to the quantity and on to the price
// (past the unit, which is not typed), and the totals follow; undo takes the price back.
TEST_F(INEntryLineItemsViewControllerTest, TypeALine_TabThroughItsCellsAndUndo)
{
    QToolButton *add = lines->view()->findChild<QToolButton *>(QStringLiteral("addButton"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton, {}, QPoint(8, add->height() / 2));
    settle();
    ASSERT_EQ(entry->lineItems().size(), 1);
    typeAndTab(QStringLiteral("Logo design"));
    typeAndTab(QStringLiteral("3"));
    EXPECT_EQ(table()->currentIndex().column(), int(INLineItemsTableModel::UnitColumn));
    QTest::keyClick(table(), Qt::Key_Tab);
    typeAndTab(QStringLiteral("120"));

    MOLineItem *line = entry->orderedLineItems().first();
    EXPECT_EQ(line->title(), QStringLiteral("Logo design"));
    EXPECT_EQ(line->quantity1(), std::optional<Decimal>(Decimal(3)));
    EXPECT_EQ(line->price(), std::optional<Decimal>(Decimal(120)));
    const QLabel *totals = lines->view()->findChild<QLabel *>(QStringLiteral("totalsLabel"));
    EXPECT_TRUE(totals->text().contains(QStringLiteral("360"))) << totals->text().toStdString();

    context->undoManager()->undo();
    settle();
    EXPECT_EQ(line->price(), std::nullopt);
    EXPECT_TRUE(totals->text().contains(QStringLiteral("0.00"))) << totals->text().toStdString();
}

TEST_F(INEntryLineItemsViewControllerTest, KeyboardMoveAndLockedDocument)
{
    INEntryLineItemController controller(*context);
    for (const char *title : { "First", "Second" })
        controller.insertDefaultLineItemWithType(MOLineItem::kNote, 9, entry)->setTitle(QString::fromLatin1(title));
    settle();
    lines->model()->reload();
    table()->setFocus();
    table()->selectRow(0);
    QTest::keyClick(table(), Qt::Key_Down, Qt::ControlModifier);
    settle();
    EXPECT_EQ(entry->orderedLineItems().first()->title(), QStringLiteral("Second"));

    entry->setSentDate(QDateTime::currentDateTime());
    settle();
    lines->setRepresentedObject(KeyValue::fromObject(entry));
    EXPECT_FALSE(lines->view()->findChild<QToolButton *>(QStringLiteral("addButton"))->isEnabled());
    EXPECT_FALSE(lines->model()->flags(lines->model()->index(0, 0)).testFlag(Qt::ItemIsEditable));
    QTest::keyClick(table(), Qt::Key_Up, Qt::ControlModifier);
    settle();
    EXPECT_EQ(entry->orderedLineItems().first()->title(), QStringLiteral("Second"));
}

// Twenty lines of several types, for a look at the editor.
TEST_F(INEntryLineItemsViewControllerTest, InvoiceOfTwentyLines_Screenshot)
{
    INEntryLineItemController controller(*context);
    const QStringList services { QStringLiteral("Discovery workshop"), QStringLiteral("Wireframes"),
                                 QStringLiteral("Visual design"), QStringLiteral("Prototype"),
                                 QStringLiteral("Usability test") };
    for (int i = 0; i < 20; ++i) {
        const QString type = i % 7 == 0 ? MOLineItem::kTitle : i == 19 ? MOLineItem::kSubtotal : MOLineItem::kItem;
        MOLineItem *line = controller.insertDefaultLineItemWithType(type, i, entry);
        line->setTitle(type == MOLineItem::kTitle ? QStringLiteral("Phase %1").arg(i / 7 + 1)
                                                  : services.at(i % services.size()));
        if (type == MOLineItem::kItem) {
            line->setQuantity1(Decimal(1 + i % 4));
            line->setPrice(Decimal(qint64(8000 + 1250 * i), -2));
        }
    }
    settle();
    lines->model()->reload();
    EXPECT_EQ(lines->model()->rowCount(), 20);
    screenshot("InvoiceTwentyLines.png");
}

} // namespace
