// The send menu, the finalise sheet, the preview and unlocking driven through the real documents pane in
// its workbench window, as a user does it.
#include "Workbench/Documents/INWorkbenchEntryController.h"

#include "Layout/Records/MOLayoutContent.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Pdf/PdfToolSupport.h"
#include "ViewsAndControls/Sheets/INWindowController.h"
#include "ViewsAndControls/Sheets/SheetDialog.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INLineItemsTableModel.h"
#include "Workbench/Sending/INEntrySendController.h"
#include "Workbench/Sending/INPreviewDetailViewController.h"
#include "Workbench/Sending/INPreviewViewController.h"
#include "Workbench/Sending/PDFPagesView.h"
#include "Workbench/View/INWorkbenchViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "SampleDatabase.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

using namespace WorkbenchWindowTest;

class DocumentsPaneSendingTest : public WorkbenchWindowFixture
{
protected:
    void SetUp() override { INWorkbenchEntryController::registerController(); }

    // A draft invoice for a new client, laid out with the shipped default layout, with `lines` priced
    // lines; saved.
    static MOEntry *draftInvoice(INWorkbench &workbench, int lines)
    {
        ManagedObjectContext &context = *workbench.managedObjectContext();
        Error error;
        MOLayout *layout = MOLayoutContent::insertNewLayoutFromBundle(QStringLiteral("Default"), context, &error);
        EXPECT_NE(layout, nullptr) << error.toString().toStdString();
        QList<std::tuple<QString, QString, QString>> priced;
        for (int i = 0; i < lines; ++i)
            priced.append({ QStringLiteral("Position %1: shelving and fitting work").arg(i + 1),
                            QString::number(1 + i % 4), QString::number(40 + i) });
        MOEntry *invoice = SampleDatabase::makeInvoice(context, SampleDatabase::insertClient(context), priced);
        invoice->setSubject(QStringLiteral("Shop fitting"));
        invoice->setLayout(layout);
        save(&workbench);
        return invoice;
    }

    // The documents pane of the workbench, shown in its window with the document selected.
    static INWorkbenchEntryController *showDocument(INWorkbench &workbench, MOEntry *entry)
    {
        QMainWindow *window = workbench.window();
        window->resize(1180, 760);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        workbench.selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
        settle();
        auto *pane = dynamic_cast<INWorkbenchEntryController *>(workbench.currentContentController());
        if (!pane)
            return nullptr;
        pane->selectObject(KeyValue::fromObject(entry));
        settle();
        return pane;
    }

    // Clicks the detail view's tab of that title.
    static void clickDetailTab(INWorkbench &workbench, const QString &title)
    {
        QTabBar *tabs = workbench.workbenchViewController()->segmentedControl();
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == title) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                settle();
                return;
            }
        }
        FAIL() << "no detail view " << title.toStdString();
    }

    static QAction *menuAction(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    // A new database in its window, showing a draft invoice of that many lines in the documents pane.
    void openDraftInvoice(int lines)
    {
        workbench = openNew();
        ASSERT_NE(workbench, nullptr);
        invoice = draftInvoice(*workbench, lines);
        pane = showDocument(*workbench, invoice);
    }

    static void saveScreenshot(const QString &name, QWidget *window)
    {
        const QString folder = WorkbenchTest::screenshotFolder();
        if (folder.isEmpty())
            return;
        // The whole screen where there is one, so that a sheet over the window shows with it.
        QScreen *screen = window->screen();
        const QPixmap picture = screen && qgetenv("QT_QPA_PLATFORM") != "offscreen" ? screen->grabWindow(0) : window->grab();
        picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    INWorkbench *workbench = nullptr;
    MOEntry *invoice = nullptr;
    INWorkbenchEntryController *pane = nullptr;
};

// Select a draft invoice, open the preview, finalise it from the send menu through the sheet: the
// invoice is locked with the typed number, its lines are read-only, and the preview shows it.
TEST_F(DocumentsPaneSendingTest, FinaliseFromTheSendMenu_LocksTheInvoiceAndThePreviewShowsIt)
{
    openDraftInvoice(36);
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->selectedObjects().size(), 1);

    clickDetailTab(*workbench, QStringLiteral("Preview"));
    INPreviewViewController *preview = pane->previewController()->previewController();
    ASSERT_TRUE(preview->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isRenderPending(); }, 30000)) << "rendered in the background";
    ASSERT_EQ(preview->pagesView()->pageCount(), 2) << "the preview shows the two pages of the invoice";
    EXPECT_LE(preview->pagesView()->sizeHint().width(), preview->width()) << "the page fits the pane's width";
    saveScreenshot(QStringLiteral("DocumentsPanePreview"), workbench->window());

    QMenu *sendMenu = preview->sendButton()->menu();
    ASSERT_NE(sendMenu, nullptr);
    emit sendMenu->aboutToShow();
    QAction *finalize = menuAction(sendMenu, QStringLiteral("Finalize..."));
    ASSERT_NE(finalize, nullptr);
    EXPECT_TRUE(finalize->isEnabled());
    finalize->trigger();
    settle();
    INWindowController *sheet = pane->sendController()->finalizeSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(m_sheets.sheets.size(), 1);
    auto *numberField = sheet->window()->findChild<QLineEdit *>(QStringLiteral("numberField"));
    ASSERT_NE(numberField, nullptr);
    EXPECT_FALSE(numberField->placeholderText().isEmpty()) << "the number the invoice will get";
    saveScreenshot(QStringLiteral("DocumentsPaneFinalizeSheet"), workbench->window());
    QTest::keyClicks(numberField, QStringLiteral("2024-117"));
    auto *buttons = sheet->window()->findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    settle();

    EXPECT_EQ(pane->sendController()->finalizeSheet(), nullptr);
    EXPECT_TRUE(invoice->isLocked());
    EXPECT_EQ(invoice->nr(), QStringLiteral("2024-117"));
    EXPECT_EQ(pane->selectedObjects().value(0), KeyValue::fromObject(invoice));
    EXPECT_EQ(preview->representedObject(), invoice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isRenderPending(); }, 30000));
    EXPECT_EQ(preview->pagesView()->pageCount(), 2);
    emit sendMenu->aboutToShow();
    EXPECT_FALSE(finalize->isEnabled()) << "a finalised invoice is not finalised again";
    EXPECT_TRUE(menuAction(sendMenu, QStringLiteral("Print..."))->isEnabled());

    clickDetailTab(*workbench, QStringLiteral("Lines"));
    QTableView *lines = pane->linesController()->tableView();
    ASSERT_NE(lines, nullptr);
    EXPECT_FALSE(lines->model()->flags(lines->model()->index(0, INLineItemsTableModel::TitleColumn)) & Qt::ItemIsEditable);
}

// Unlocking asks "Really unlock?" first: "Cancel" keeps the invoice finalised, "Ok" makes it a draft
// the send menu finalises again; a draft is not offered for unlocking.
TEST_F(DocumentsPaneSendingTest, UnlockSelection_AsksFirst_OkMakesTheInvoiceADraftAgain)
{
    openDraftInvoice(2);
    ASSERT_NE(pane, nullptr);

    pane->unlockSelection();
    EXPECT_TRUE(m_alerts.alerts.isEmpty()) << "a draft has nothing to unlock";

    pane->sendController()->finalizeSelectedEntry();
    ASSERT_NE(pane->sendController()->finalizeSheet(), nullptr);
    pane->sendController()->finalizeSheet()->window()->accept();
    settle();
    ASSERT_TRUE(invoice->isLocked());

    m_alerts.answer = 1;
    pane->unlockSelection();
    ASSERT_EQ(m_alerts.alerts.size(), 1);
    EXPECT_EQ(m_alerts.alerts.first().messageText, QStringLiteral("Really unlock?"));
    EXPECT_EQ(m_alerts.windows.first(), workbench->window());
    EXPECT_TRUE(invoice->isLocked());

    m_alerts.answer = 0;
    pane->unlockSelection();
    EXPECT_FALSE(invoice->isLocked());
    EXPECT_TRUE(invoice->isDraft());
    QMenu *sendMenu = pane->sendController()->sendMenu();
    emit sendMenu->aboutToShow();
    EXPECT_TRUE(menuAction(sendMenu, QStringLiteral("Finalize..."))->isEnabled());
}

// A line typed in shows in the preview while the preview is the detail shown; behind the "Lines" view
// the preview lets go of the invoice, so typing there renders nothing, and it shows the invoice as it is
// once it is chosen again.
TEST_F(DocumentsPaneSendingTest, EditingALine_ShowsInThePreview_OnlyWhileThePreviewIsShown)
{
    openDraftInvoice(3);
    ASSERT_NE(pane, nullptr);
    clickDetailTab(*workbench, QStringLiteral("Preview"));
    INPreviewViewController *preview = pane->previewController()->previewController();
    ASSERT_EQ(preview->representedObject(), invoice);
    const auto shownText = [preview] {
        return PdfToolSupport::runTool(QStringLiteral("pdftotext"), { QStringLiteral("IN"), QStringLiteral("-") },
                                       preview->pagesView()->document())
            .output;
    };
    ManagedObjectContext &context = *workbench->managedObjectContext();
    MOLineItem *line = invoice->lineItems().first();

    line->setTitle(QStringLiteral("Walnut counter top"));
    context.processPendingChanges();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownText().contains(QStringLiteral("Walnut counter top")); }, 30000));

    clickDetailTab(*workbench, QStringLiteral("Lines"));
    EXPECT_EQ(preview->representedObject(), nullptr);
    QSignalSpy renders(preview, &INPreviewViewController::previewGenerated);
    line->setTitle(QStringLiteral("Oak counter top"));
    context.processPendingChanges();
    settle();
    EXPECT_EQ(renders.count(), 0);

    clickDetailTab(*workbench, QStringLiteral("Preview"));
    EXPECT_EQ(preview->representedObject(), invoice);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownText().contains(QStringLiteral("Oak counter top")); }, 30000));
}

} // namespace
