#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Documents/INEntryGeneralViewController.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INEntryListCommands.h"
#include "Workbench/Documents/INMakeDocumentAction.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

namespace {

using namespace WorkbenchWindowTest;

class INWorkbenchEntryControllerTest : public WorkbenchWindowFixture
{
protected:
    void SetUp() override { INWorkbenchEntryController::registerController(); }

    // A draft of the type with one priced line.
    static MOEntry *document(ManagedObjectContext &context, const char *typeName, const char *subject, int price)
    {
        MOEntry *entry = INEntryController(context).createDefaultEntryWithTypeName(QString::fromLatin1(typeName));
        entry->setSubject(QString::fromLatin1(subject));
        MOLineItem *line
            = INEntryLineItemController(context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, entry);
        line->setTitle(QString::fromLatin1(subject));
        line->setQuantity1(Decimal(1));
        line->setPrice(Decimal(price));
        return entry;
    }

    // The pane showing the documents, current in the workbench.
    INWorkbenchEntryController *showPane(INWorkbench *workbench)
    {
        workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
        settle();
        return dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
    }
    // The sum bar's text, once a pending update of the sums has run.
    static QString totalsText(INWorkbenchEntryController *pane)
    {
        pane->totalsCalculator();
        const auto *label = pane->view()->findChild<QLabel *>(QStringLiteral("totalsLabel"));
        return label ? label->text() : QString();
    }
    // The visible entries of a menu, submenus as "title>".
    static QStringList menuTitles(const QMenu *menu)
    {
        QStringList titles;
        for (const QAction *action : menu->actions())
            if (action->isVisible() && !action->isSeparator())
                titles.append(action->menu() ? action->text() + QLatin1Char('>') : action->text());
        return titles;
    }

    static QStringList titles(const INWorkbenchContentController::FilterGroups &groups)
    {
        QStringList all;
        for (const auto &group : groups)
            for (const auto &filter : group)
                all.append(filter.title);
        return all;
    }
};

// Estimate filters show only while an estimate is listed, before the payment and date filters; the
// pane's detail view is the document's lines.
TEST_F(INWorkbenchEntryControllerTest, DocumentsPane_OffersEstimateFiltersOnlyWithAnEstimateListed)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = document(context, "Invoice", "Shop fitting", 1200);
    document(context, "Invoice", "Window lettering", 340);
    settle();
    workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    settle();
    auto *pane = dynamic_cast<INWorkbenchEntryController *>(workbench->currentContentController());
    ASSERT_NE(pane, nullptr);
    pane->refreshAvailableFilterPredicates();
    EXPECT_EQ(titles(pane->availableFilterPredicates()),
              (QStringList { QStringLiteral("Pending"), QStringLiteral("Overdue"), QStringLiteral("Paid"),
                             QStringLiteral("Today"), QStringLiteral("Yesterday"), QStringLiteral("This month"),
                             QStringLiteral("Previous month"), QStringLiteral("This year"),
                             QStringLiteral("Previous year") }));
    document(context, "Estimate", "Signage estimate", 800);
    settle();
    pane->refreshAvailableFilterPredicates();
    ASSERT_EQ(pane->availableFilterPredicates().size(), 3);
    EXPECT_EQ(titles({ pane->availableFilterPredicates().first() }),
              (QStringList { QStringLiteral("Pending"), QStringLiteral("Accepted"), QStringLiteral("Declined") }));

    pane->selectObject(KeyValue::fromObject(invoice));
    settle();
    EXPECT_EQ(pane->linesController()->editor().entry(), invoice);

    const QString folder = qEnvironmentVariable("AMBREL_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QMainWindow *window = workbench->window();
        window->resize(1180, 720);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        // The sidebar counts the documents made above a moment after they were made, as it does for the user.
        QTest::qWait(2 * INWorkbenchSidebarViewController::kCountRefreshDelayMilliseconds);
        settle();
        QDir().mkpath(folder);
        window->grab().save(QDir(folder).filePath(QStringLiteral("DocumentsPane.png")));
    }
}

// The sum bar follows the list: a line's new price, saved or not, a new document and a deleted one.
TEST_F(INWorkbenchEntryControllerTest, SumBar_FollowsEditsOfTheListedDocuments)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = document(context, "Invoice", "Shop fitting", 1200);
    ASSERT_TRUE(context.save());
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    const auto expectSums = [&](const char *when, qsizetype count, const Decimal &gross) {
        SCOPED_TRACE(when);
        settle();
        EXPECT_EQ(pane->totalsCalculator().count(), count);
        EXPECT_EQ(pane->totalsCalculator().gross(), gross);
        EXPECT_TRUE(totalsText(pane).startsWith(QString::number(count) + QLatin1Char(' '))) << totalsText(pane).toStdString();
    };
    expectSums("shown", 1, invoice->gross());

    invoice->orderedLineItems().first()->setPrice(Decimal(1500));
    expectSums("a price typed", 1, invoice->gross());
    ASSERT_TRUE(context.save());
    expectSums("saved", 1, invoice->gross());
    MOEntry *other = document(context, "Invoice", "Shelves", 300);
    expectSums("a new document", 2, invoice->gross() + other->gross());
    context.deleteObject(invoice);
    expectSums("a document deleted", 1, other->gross());
}

// The context menu follows the selection: one document offers duplicate, attachments, add with
// reference and links with the client's other documents; with an attachment among two, neither "Process
// as..." nor add with reference is offered.
TEST_F(INWorkbenchEntryControllerTest, ContextMenuAndActions_FollowTheSelection)
{
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntryType *reminderType = MOEntryType::entryTypeForTypeName(QStringLiteral("Reminder"), context);
    reminderType->setIsAttachable(true);
    MOEntry *invoice = document(context, "Invoice", "Shop fitting", 1200);
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    pane->selectObject(KeyValue::fromObject(invoice));
    settle();
    ASSERT_EQ(pane->commandEntries(), QList<MOEntry *> { invoice });
    QMenu *menu = pane->contextMenuForRow(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTitles(menu), (QStringList { QStringLiteral("Duplicate"), QStringLiteral("Add Attachment>"),
                                               QStringLiteral("Add with Reference>"), QStringLiteral("Print"),
                                               QStringLiteral("Payments..."), QStringLiteral("Delete Document") }))
        << "no client, so nothing to link with; nothing linked yet";
    EXPECT_EQ(pane->detailViewControllers().size(), 5) << "lines, preview, info, custom and notes";

    // An attachment: the related-documents pane opens on the document with it selected; the attachment
    // has neither lines nor head to edit.
    pane->addAttachment(reminderType);
    settle();
    INWorkbenchEntryController *related = pane->entriesController();
    ASSERT_NE(related, nullptr);
    EXPECT_EQ(workbench->currentContentController(), related);
    ASSERT_EQ(invoice->destinationEntries().size(), 1);
    MOEntry *reminder = invoice->destinationEntries().first();
    EXPECT_EQ(related->title(), QStringLiteral("Invoice - Draft"));
    related->refreshAvailableFilterPredicates();
    EXPECT_EQ(titles({ related->availableFilterPredicates().first() }),
              (QStringList { QStringLiteral("Source Documents"), QStringLiteral("Created Documents"),
                             QStringLiteral("Attachments") }));
    EXPECT_EQ(related->selectedObjects(), QVariantList { KeyValue::fromObject(reminder) });
    EXPECT_FALSE(related->detailViewControllers().contains(related->linesController()));
    EXPECT_FALSE(related->detailViewControllers().contains(related->editController()));
    EXPECT_EQ(INEntryListCommands::canAddReference({ invoice, reminder }), false);

    const INWorkbenchActionGroups actions = pane->multipleSelectionActions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions.first().last()->title(), QStringLiteral("Print"));

    // The sum bar adds up the listed documents (the invoice and its reminder), and counts one in the
    // singular (the related pane's one attachment). The window opened on the drafts, which leave the
    // attachment out: the pane lists every document here.
    pane->setContentPredicate(nullptr);
    settle();
    EXPECT_EQ(pane->totalsCalculator().gross(), invoice->gross() + reminder->gross());
    EXPECT_TRUE(totalsText(pane).startsWith(QStringLiteral("2 documents "))) << totalsText(pane).toStdString();
    EXPECT_TRUE(totalsText(related).startsWith(QStringLiteral("1 document "))) << totalsText(related).toStdString();
}

// Duplicating a document runs the new-document sheet with the document as an excluded source; its
// confirmation makes a copy with the same lines and no link.
TEST_F(INWorkbenchEntryControllerTest, Duplicate_RunsTheSheetWithTheSourceExcluded)
{
    INMakeDocumentAction::registerAction();
    INWorkbench *workbench = openNew();
    ASSERT_NE(workbench, nullptr);
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOEntry *invoice = document(context, "Invoice", "Shop fitting", 1200);
    settle();
    INWorkbenchEntryController *pane = showPane(workbench);
    ASSERT_NE(pane, nullptr);
    pane->selectObject(KeyValue::fromObject(invoice));
    settle();

    pane->duplicateSelection();
    ASSERT_FALSE(m_sheets.sheets.isEmpty());
    QDialog *sheet = m_sheets.sheets.last();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QListWidget *>(QStringLiteral("sourcesList"))->item(0)->checkState(), Qt::Unchecked);
    sheet->accept();
    settle();
    EXPECT_TRUE(invoice->destinationEntries().isEmpty());
    const QList<MOEntry *> made = invoice->entryType()->entries();
    ASSERT_EQ(made.size(), 2);
    MOEntry *copy = made.first() == invoice ? made.last() : made.first();
    ASSERT_EQ(copy->orderedLineItems().size(), 1);
    EXPECT_EQ(copy->orderedLineItems().first()->title(), QStringLiteral("Shop fitting"));
    INWorkbenchActionRegistry::shared().unregisterClass(QStringLiteral("INMakeDocumentAction"));
}

} // namespace
