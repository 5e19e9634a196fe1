#include "Workbench/Sending/INPreviewViewController.h"

#include "Layout/Records/MOLayoutContent.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOLineItem.h"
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
    QString shownText() const
    {
        return PdfToolSupport::runTool(QStringLiteral("pdftotext"), { QStringLiteral("IN"), QStringLiteral("-") },
                                       preview->pagesView()->document())
            .output;
    }
    QComboBox *chooser() const { return preview->findChild<QComboBox *>(QStringLiteral("layoutChooser")); }

    INPreviewViewControllerEntryDelegate delegate;
    std::unique_ptr<INPreviewViewController> preview;
};

} // namespace

TEST_F(INPreviewViewControllerTest, ShowsTheDocument_AndFollowsItsEditsCoalesced)
{
    preview->setRepresentedObject(invoice);
    EXPECT_GE(preview->pagesView()->pageCount(), 1);
    EXPECT_TRUE(shownText().contains(QStringLiteral("Discovery workshop")));

    QSignalSpy renders(preview.get(), &INPreviewViewController::previewGenerated);
    MOLineItem *line = invoice->lineItems().first();
    // Three keystrokes in one pass of the loop: one render, showing the last.
    for (const char *title : { "Discovery", "Discovery work", "Discovery sprint" })
        line->setTitle(QString::fromLatin1(title));
    context->processPendingChanges();
    drainEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return renders.count() >= 1; }, 2000));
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
    EXPECT_EQ(renders.count(), 1);
    EXPECT_GE(preview->pagesView()->pageCount(), 1);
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
    preview->setRepresentedObject(invoice);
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
