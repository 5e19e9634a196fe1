/*
 * Drives INMakeDocumentAction through a real workbench window: opens the sheet the action begins,
 * works it with keys, and checks which documents and links result. SetUp registers the action and
 * opens a new workbench with one sample client, and TearDown unregisters it by class name, so each
 * test starts from the same registry. The document helper builds source drafts. sheet() returns
 * the dialog the last performAction began, and entriesOfType counts documents per type so each
 * check is relative to what the database already holds.
 */
#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Additions/ContextAdditions.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Contacts/INClientChooser.h"
#include "Workbench/Contacts/INClientPicker.h"
#include "Workbench/Documents/INMakeDocumentAction.h"
#include "Workbench/Documents/INMakeDocumentWindowController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "SampleDatabase.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

using namespace WorkbenchWindowTest;

class INMakeDocumentActionTest : public WorkbenchWindowFixture
{
protected:
    void SetUp() override
    {
        // This must happen before openNew, so the new workbench can resolve the action for its add
        // command.
        INMakeDocumentAction::registerAction();
        workbench = openNew();
        ASSERT_NE(workbench, nullptr);
        context = workbench->managedObjectContext();
        client = SampleDatabase::insertClient(*context);
        settle();
    }
    void TearDown() override
    {
        settle();
        // The name must match the class name the action registered under, or later tests would
        // still find it.
        INWorkbenchActionRegistry::shared().unregisterClass(QStringLiteral("INMakeDocumentAction"));
    }

    // A draft of the type with the client and lines of the titles.
    MOEntry *document(const char *typeName, const QString &nr, const QStringList &titles)
    {
        INEntryController entries(*context);
        MOEntry *entry = entries.createDefaultEntryWithTypeName(QString::fromLatin1(typeName));
        entries.assignClient(client, entry);
        entry->setNr(nr);
        INEntryLineItemController lines(*context);
        for (const QString &title : titles) {
            // Each line is inserted at the current line count, so lines follow the order of the
            // titles and titles() returns them in that order.
            MOLineItem *line = lines.insertDefaultLineItemWithType(MOLineItem::kItem, entry->lineItems().size(), entry);
            line->setTitle(title);
            line->setQuantity1(Decimal(2));
            line->setPrice(Decimal(1250, -2));
        }
        settle();
        return entry;
    }
    static QStringList titles(const MOEntry *entry)
    {
        QStringList list;
        for (const MOLineItem *line : entry->orderedLineItems())
            list.append(line->title());
        return list;
    }
    // The sheet the last run began, shown.
    QDialog *sheet()
    {
        // Returns null if no sheet was recorded or the last recorded one is null, so callers can
        // ASSERT_NE before touching it.
        if (m_sheets.sheets.isEmpty() || !m_sheets.sheets.last())
            return nullptr;
        QDialog *dialog = m_sheets.sheets.last();
        // Waiting for exposure lets the key clicks that follow reach a visible window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }
    QList<MOEntry *> entriesOfType(const char *typeName) const
    {
        // Fetches every entry whose type's typeName equals the argument, filling the %@
        // placeholder from the list.
        return ContextAdditions::fetchObjectsForEntityName<MOEntry>(
            *context, QStringLiteral("Entry"), QStringLiteral("entryType.typeName == %@"),
            { QString::fromLatin1(typeName) });
    }
    void screenshot(QWidget *window, const char *name) const
    {
        const QString folder = WorkbenchTest::screenshotFolder();
        // Screenshots are only written when a folder is configured; with none this does nothing.
        if (folder.isEmpty())
            return;
        window->grab().save(QDir(folder).filePath(QString::fromLatin1(name)));
    }

    INWorkbench *workbench = nullptr;
    ManagedObjectContext *context = nullptr;
    MOClient *client = nullptr;
};

// "New Document" from the toolbar with nothing to go by: the sheet offers no source lines, and
// confirming makes an empty invoice that the workbench shows.
TEST_F(INMakeDocumentActionTest, NewDocument_MakesAnInvoiceAndShowsIt)
{
    const INWorkbenchActionPtr action = workbench->actionForAddCommand(INWorkbench::kAddDocument);
    ASSERT_TRUE(std::dynamic_pointer_cast<INMakeDocumentAction>(action));
    // The count is taken first because the workbench may already hold invoices; the test then
    // expects exactly one more.
    const qsizetype invoicesBefore = entriesOfType("Invoice").size();
    workbench->performAction(action);
    QDialog *dialog = sheet();
    ASSERT_NE(dialog, nullptr);
    auto *lines = dialog->findChild<QTreeWidget *>(QStringLiteral("lineItemsTree"));
    EXPECT_TRUE(lines->isHidden()) << "nothing to take lines from";
    EXPECT_TRUE(dialog->findChild<QListWidget *>(QStringLiteral("sourcesList"))->isHidden());
    auto *clients = dialog->findChild<INClientChooser *>(QStringLiteral("clientChooser"));
    clients->setFocus();
    // Down opens the picker, whose Return takes the first match.
    QTest::keyClick(clients, Qt::Key_Down);
    ASSERT_NE(clients->picker(), nullptr);
    // Return in the picker's search field takes the first match, here the only sample client; the
    // dialog's own Return then confirms the sheet.
    QTest::keyClick(clients->picker()->view()->findChild<QLineEdit *>(QStringLiteral("searchField")), Qt::Key_Return);
    QTest::keyClick(dialog, Qt::Key_Return);
    settle();

    const QList<MOEntry *> invoices = entriesOfType("Invoice");
    ASSERT_EQ(invoices.size(), invoicesBefore + 1);
    MOEntry *made = nullptr;
    // The new invoice is found by its client, not by its position in the fetch result.
    for (MOEntry *entry : invoices)
        if (entry->client() == client)
            made = entry;
    ASSERT_NE(made, nullptr) << "the chosen client";
    EXPECT_TRUE(made->lineItems().isEmpty());
    ASSERT_FALSE(workbench->selectedObjects().isEmpty());
    // The workbench's selection ends with the made document, which shows it was displayed.
    EXPECT_EQ(ManagedObject::fromVariant(workbench->selectedObjects().last()), made);
}

// "Process as..." from two documents: both taken and linked; the user unticks the second group with the
// keyboard, so the new document holds the first one's lines only. Cancelling makes nothing.
TEST_F(INMakeDocumentActionTest, ProcessAs_TakesTheTickedSourcesAndLines)
{
    MOEntry *first = document("Estimate", QStringLiteral("AN-1"), { QStringLiteral("Bread"), QStringLiteral("Rolls") });
    MOEntry *second = document("Estimate", QStringLiteral("AN-2"), { QStringLiteral("Cake") });
    auto action = std::make_shared<INMakeDocumentAction>();
    action->setEntryType(MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), *context));
    action->setSourceEntries({ first, second });

    workbench->performAction(action);
    QDialog *cancelled = sheet();
    ASSERT_NE(cancelled, nullptr);
    // The count is taken while the sheet is open, so Escape is checked to make no invoice at all.
    const qsizetype invoicesBefore = entriesOfType("Invoice").size();
    QTest::keyClick(cancelled, Qt::Key_Escape);
    settle();
    EXPECT_EQ(entriesOfType("Invoice").size(), invoicesBefore);

    workbench->performAction(action);
    QDialog *dialog = sheet();
    ASSERT_NE(dialog, nullptr);
    auto *tree = dialog->findChild<QTreeWidget *>(QStringLiteral("lineItemsTree"));
    ASSERT_FALSE(tree->isHidden());
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("AN-1"));
    // child(1) is AN-1's second line, "Rolls"; its column 2 must be right-aligned.
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->textAlignment(2) & Qt::AlignRight, Qt::AlignRight);
    screenshot(dialog, "NewDocumentSheet.png");
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(1));
    // Space on the group row unticks the whole group, so its "Cake" line reads unchecked too.
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->checkState(0), Qt::Unchecked);
    QTest::keyClick(dialog, Qt::Key_Return);
    settle();

    const QList<MOEntry *> invoices = entriesOfType("Invoice");
    ASSERT_EQ(invoices.size(), invoicesBefore + 1);
    // The new invoice is reached through the first source's destination link, which also shows
    // that the link was made.
    MOEntry *made = first->destinationEntries().value(0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(titles(made), (QStringList { QStringLiteral("Bread"), QStringLiteral("Rolls") }));
    EXPECT_TRUE(made->sourceEntries().contains(second)) << "the source stays linked; only its lines were left";
    EXPECT_EQ(made->client(), client);
}

// Duplicating: the source is preset excluded, so the copy takes its lines but no link to it; choosing
// "No lines" takes none.
TEST_F(INMakeDocumentActionTest, ExcludedSource_GivesLinesWithoutLink_AndNoLinesTakesNone)
{
    MOEntry *source = document("Invoice", QStringLiteral("RE-7"), { QStringLiteral("Bread"), QStringLiteral("Rolls") });
    auto action = std::make_shared<INMakeDocumentAction>();
    action->setEntryType(source->entryType());
    action->setSourceEntries({ source });
    action->setExcludeSourceEntries(true);

    workbench->performAction(action);
    QDialog *dialog = sheet();
    ASSERT_NE(dialog, nullptr);
    auto *sources = dialog->findChild<QListWidget *>(QStringLiteral("sourcesList"));
    // setExcludeSourceEntries(true) shows as an unticked source row.
    EXPECT_EQ(sources->item(0)->checkState(), Qt::Unchecked);
    QTest::keyClick(dialog, Qt::Key_Return);
    settle();
    // No destination on the source means no link was made, though its lines were copied.
    EXPECT_TRUE(source->destinationEntries().isEmpty());
    ASSERT_FALSE(workbench->selectedObjects().isEmpty());
    auto *copy = dynamic_cast<MOEntry *>(ManagedObject::fromVariant(workbench->selectedObjects().last()));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, source);
    EXPECT_EQ(titles(copy), titles(source));

    // The same action object is run again with its presets unchanged.
    workbench->performAction(action);
    dialog = sheet();
    ASSERT_NE(dialog, nullptr);
    auto *lineSource = dialog->findChild<QComboBox *>(QStringLiteral("templateChooser"));
    lineSource->setFocus();
    QTest::keyClick(lineSource, Qt::Key_Down); // "No lines"
    // Picking "No lines" hides the line tree, since there is nothing to tick.
    EXPECT_TRUE(dialog->findChild<QTreeWidget *>(QStringLiteral("lineItemsTree"))->isHidden());
    QTest::keyClick(dialog, Qt::Key_Return);
    settle();
    // The second run's document is the newest selection, distinct from the copy made above.
    auto *empty = dynamic_cast<MOEntry *>(ManagedObject::fromVariant(workbench->selectedObjects().last()));
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty, copy);
    EXPECT_TRUE(empty->lineItems().isEmpty());
}

} // namespace
