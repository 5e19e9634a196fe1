#include "Workbench/Sending/INPreviewViewController.h"

#include "Layout/Document/ILLayout.h"
#include "Layout/Graphics/ILGraphic.h"
#include "Layout/Pages/ILPageGraphic.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOLineItem.h"
#include "Workbench/Sending/INPreviewBackgroundRenderer.h"
#include "Workbench/Sending/INPreviewViewControllerEntryDelegate.h"
#include "Workbench/Sending/PDFPagesView.h"

#include "Platform/Pdf/PdfToolSupport.h"
#include "Workbench/Sending/SendingTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

// A report-like delegate that offers sorting, so the sort pop-up shows.
class SortingDelegate : public INPreviewViewControllerEntryDelegate
{
public:
    QStringList availableSortDescriptorKeyPathsForObject(ManagedObject &) override { return { "date", "nr" }; }
    QString userDefaultsSortingKeyForObject(ManagedObject &) override { return QStringLiteral("SortingReportTest"); }
};

class INPreviewViewControllerTest : public SendingTest
{
protected:
    void SetUp() override
    {
        SendingTest::SetUp();
        preview = std::make_unique<INPreviewViewController>();
        preview->resize(900, 700);
        preview->setDelegate(&delegate);
    }
    void TearDown() override
    {
        preview.reset();
        SendingTest::TearDown();
    }
    static QString textOf(const QByteArray &pdf)
    {
        return PdfToolSupport::runTool(QStringLiteral("pdftotext"), { QStringLiteral("IN"), QStringLiteral("-") }, pdf)
            .output;
    }
    QString shownText() const { return textOf(preview->pagesView()->document()); }
    // Waits for the renders under way (the background's) to reach the pages.
    bool rendered() const
    {
        return QTest::qWaitFor([this] { return !preview->isRenderPending(); }, 30000);
    }
    // Shows the object and waits for its pages.
    bool show(ManagedObject *object)
    {
        preview->setRepresentedObject(object);
        return rendered();
    }
    QComboBox *chooser() const { return preview->findChild<QComboBox *>(QStringLiteral("layoutChooser")); }

    INPreviewViewControllerEntryDelegate delegate;
    std::unique_ptr<INPreviewViewController> preview;
};

} // namespace

TEST_F(INPreviewViewControllerTest, ShowsTheDocument_AndFollowsItsEditsCoalesced)
{
    ASSERT_TRUE(show(invoice));
    EXPECT_GE(preview->pagesView()->pageCount(), 1);
    EXPECT_TRUE(shownText().contains(QStringLiteral("Discovery workshop")));

    QSignalSpy renders(preview.get(), &INPreviewViewController::previewGenerated);
    MOLineItem *line = invoice->lineItems().first();
    // Three keystrokes in one pass of the loop: one render, showing the last.
    for (const char *title : { "Discovery", "Discovery work", "Discovery sprint" })
        line->setTitle(QString::fromLatin1(title));
    context->processPendingChanges();
    drainEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return renders.count() >= 1; }, 30000));
    QTest::qWait(50);
    EXPECT_EQ(renders.count(), 1);
    EXPECT_TRUE(shownText().contains(QStringLiteral("Discovery sprint")));
}

TEST_F(INPreviewViewControllerTest, LayoutChooser_OffersTheDocumentsScope_AttachableTypesOnlyAttachments)
{
    preview->setRepresentedObject(invoice);
    EXPECT_EQ(preview->filterPredicateScopes(), QStringList { "Entry" });
    ASSERT_GT(chooser()->count(), 0);
    for (int i = 0; i < chooser()->count(); ++i) {
        auto *layout = dynamic_cast<MOLayout *>(ManagedObject::fromVariant(chooser()->itemData(i)));
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->scope(), QStringLiteral("Entry"));
    }
    EXPECT_EQ(ManagedObject::fromVariant(chooser()->currentData()), invoice->layout());

    invoice->entryType()->setIsAttachable(true);
    preview->setRepresentedObject(invoice);
    EXPECT_EQ(preview->filterPredicateScopes(), QStringList { "Attachment" });
    for (int i = 0; i < chooser()->count(); ++i)
        EXPECT_EQ(dynamic_cast<MOLayout *>(ManagedObject::fromVariant(chooser()->itemData(i)))->scope(),
                  QStringLiteral("Attachment"));
}

TEST_F(INPreviewViewControllerTest, ChoosingALayout_StoresItOnTheDocumentAndShowsItAtOnce)
{
    preview->setRepresentedObject(invoice);
    MOLayout *first = invoice->layout();
    int other = -1;
    for (int i = 0; i < chooser()->count(); ++i) {
        if (ManagedObject::fromVariant(chooser()->itemData(i)) != first)
            other = i;
    }
    ASSERT_GE(other, 0) << "the shipped layouts offer more than one for documents";
    QSignalSpy renders(preview.get(), &INPreviewViewController::previewGenerated);
    chooser()->setCurrentIndex(other);
    EXPECT_EQ(ManagedObject::fromVariant(chooser()->itemData(other)), invoice->layout());
    EXPECT_TRUE(preview->isRenderPending()) << "the render started";
    ASSERT_TRUE(rendered());
    // Once at least: the document's change of layout, heard after, may render it again.
    EXPECT_GE(renders.count(), 1);
    EXPECT_GE(preview->pagesView()->pageCount(), 1);
    EXPECT_EQ(shownText(), textOf(preview->generatePDFDocumentForObject(*invoice))) << "the pages of the layout chosen";
}

TEST_F(INPreviewViewControllerTest, WithoutLayout_PagesAreEmptyAndTheReasonShows)
{
    invoice->setLayout(nullptr);
    preview->setRepresentedObject(invoice);
    EXPECT_EQ(preview->pagesView()->pageCount(), 0);
    auto *empty = preview->findChild<QLabel *>(QStringLiteral("emptyLabel"));
    EXPECT_FALSE(empty->isHidden());
    EXPECT_FALSE(empty->text().isEmpty());
    EXPECT_EQ(chooser()->currentIndex(), -1);
}

TEST_F(INPreviewViewControllerTest, SortPopUp_HiddenForDocuments_ShownForADelegateThatSorts)
{
    preview->setRepresentedObject(invoice);
    EXPECT_FALSE(preview->isSortPopUpVisible());
    SortingDelegate sorting;
    preview->setDelegate(&sorting);
    EXPECT_TRUE(preview->isSortPopUpVisible());
    preview->setDelegate(&delegate);
}

TEST_F(INPreviewViewControllerTest, PagesAreRasterisedAtTheZoom_SharpWhenZoomedIn)
{
    ASSERT_TRUE(show(invoice));
    PDFPagesView *pages = preview->pagesView();
    const QImage normal = pages->pageImage(0);
    preview->zoomIn();
    preview->zoomIn();
    const QImage zoomed = pages->pageImage(0);
    EXPECT_NEAR(double(zoomed.width()) / normal.width(), 1.25 * 1.25, 0.01);
    EXPECT_NEAR(pages->zoom(), 1.5625, 1e-9);
    for (int i = 0; i < 40; ++i)
        preview->zoomIn();
    EXPECT_DOUBLE_EQ(pages->zoom(), PDFPagesView::kMaxZoom);
}

// The page shows on white paper: opaque white where the layout draws nothing (its margin), and the
// layout's own drawing on it.
TEST_F(INPreviewViewControllerTest, PageImage_IsWhitePaperUnderWhatTheLayoutDraws)
{
    ASSERT_TRUE(show(invoice));
    const QImage page = preview->pagesView()->pageImage(0).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.pixel(0, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(page.pixel(page.width() - 1, page.height() - 1), qRgba(255, 255, 255, 255));
    qsizetype transparent = 0;
    qsizetype drawn = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QRgb pixel = page.pixel(x, y);
            transparent += qAlpha(pixel) != 255 ? 1 : 0;
            drawn += pixel != qRgba(255, 255, 255, 255) ? 1 : 0;
        }
    }
    EXPECT_EQ(transparent, 0);
    EXPECT_GT(drawn, 1000) << "the layout's text and lines";
}

// An edit renders in the background: the main thread goes on at once, and the newest of the edits made
// meanwhile is what shows once the renders are done.
TEST_F(INPreviewViewControllerTest, Edits_RenderInTheBackground_TheNewestEditShows)
{
    ASSERT_TRUE(show(invoice)) << "the layout's keys learnt";
    QSignalSpy renders(preview.get(), &INPreviewViewController::previewGenerated);
    MOLineItem *line = invoice->lineItems().first();

    line->setTitle(QStringLiteral("Discovery sprint"));
    context->processPendingChanges();
    QCoreApplication::processEvents();
    EXPECT_TRUE(preview->isRenderPending());
    EXPECT_EQ(renders.count(), 0) << "the edit renders off the main thread";
    line->setTitle(QStringLiteral("Discovery sprint two"));
    context->processPendingChanges();
    line->setTitle(QStringLiteral("Discovery sprint three"));
    context->processPendingChanges();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->isRenderPending(); }, 30000));
    EXPECT_GE(renders.count(), 1);
    EXPECT_LE(renders.count(), 2) << "edits made during a render join the next one";
    EXPECT_TRUE(shownText().contains(QStringLiteral("Discovery sprint three")));
    EXPECT_TRUE(shownText().contains(client->company()));

    // Closed while a render runs: the preview waits for it, so no rendering outlives it.
    line->setTitle(QStringLiteral("Discovery sprint four"));
    context->processPendingChanges();
    QCoreApplication::processEvents();
    EXPECT_TRUE(preview->isRenderPending());
    preview.reset();
}

// A document's first showing renders in the background as its edits do, while the layout's keys are
// learnt: the main thread goes on at once, and the pages are those the main thread renders. Another
// document chosen meanwhile is the one that shows, and the pages of the one before are gone at once.
TEST_F(INPreviewViewControllerTest, FirstShowing_RendersInTheBackground_ThePagesTheMainThreadRenders)
{
    MOEntry *longInvoice = database.makeLongInvoice(60);
    context->processPendingChanges();
    QSignalSpy renders(preview.get(), &INPreviewViewController::previewGenerated);
    preview->setRepresentedObject(longInvoice);
    EXPECT_TRUE(preview->isRenderPending());
    EXPECT_EQ(renders.count(), 0) << "rendered off the main thread";
    ASSERT_TRUE(rendered());
    EXPECT_EQ(renders.count(), 1) << "shown once its keys are learnt, not before";
    EXPECT_GE(preview->pagesView()->pageCount(), 2);
    const QString longText = textOf(preview->generatePDFDocumentForObject(*longInvoice));
    EXPECT_TRUE(longText.contains(QStringLiteral("Position 60:"))) << longText.toStdString();
    EXPECT_EQ(shownText(), longText);

    preview->setRepresentedObject(invoice);
    EXPECT_EQ(preview->pagesView()->pageCount(), 0) << "the long invoice's pages are gone";
    QCoreApplication::processEvents();
    preview->setRepresentedObject(longInvoice);
    ASSERT_TRUE(rendered());
    EXPECT_EQ(shownText(), longText) << "the document chosen last shows";
}

// Rendering edits on the main thread stays as it was, for layouts the background cannot take.
TEST_F(INPreviewViewControllerTest, Edits_WithoutTheBackground_RenderOnTheMainThread)
{
    preview->setRendersInBackground(false);
    preview->setRepresentedObject(invoice);
    QSignalSpy renders(preview.get(), &INPreviewViewController::previewGenerated);
    invoice->lineItems().first()->setTitle(QStringLiteral("Discovery sprint"));
    context->processPendingChanges();
    QCoreApplication::processEvents();
    EXPECT_EQ(renders.count(), 1);
    EXPECT_FALSE(preview->isRenderPending());
    EXPECT_TRUE(shownText().contains(QStringLiteral("Discovery sprint")));
}

// Scripts see the live objects only: a layout with a script anywhere (a graphic's, a placeholder's) is
// left to the main thread; the shipped layout has none.
TEST_F(INPreviewViewControllerTest, LayoutWithAScript_IsLeftToTheMainThread)
{
    std::shared_ptr<ILLayout> shipped = MOLayoutContent::content(*invoice->layout());
    ASSERT_NE(shipped, nullptr);
    EXPECT_FALSE(INPreviewBackgroundRenderer::layoutHasScripts(*shipped));

    auto scripted = ILLayout::make();
    auto page = scripted->addBlankPage();
    auto text = ILGraphic::make();
    page->addGraphic(text);
    EXPECT_FALSE(INPreviewBackgroundRenderer::layoutHasScripts(*scripted));
    ILPlaceholder placeholder(ILPlaceholder::ScriptType);
    placeholder.setScriptContent(QStringLiteral("entry.nr"));
    text->setAttributedText(PlaceholderAttachments::attributedStringWithPlaceholder(placeholder));
    EXPECT_TRUE(INPreviewBackgroundRenderer::layoutHasScripts(*scripted));
    text->setAttributedText({});
    page->setScriptContent(QStringLiteral("graphic.hidden = true"));
    EXPECT_TRUE(INPreviewBackgroundRenderer::layoutHasScripts(*scripted));
}
