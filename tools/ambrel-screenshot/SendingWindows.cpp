/*
 * Builds the finalise-sheet and preview windows, each over its own sample database. For the sheet,
 * an EmbeddingSheetRunner is placed in a copy of the standard interface services, and the sending
 * services point at that copy. The controller's sheet therefore lands in this window's layout. The
 * preview window drives an INPreviewViewController with an entry delegate over a long invoice and
 * zooms out twice.
 */
#include "SendingWindows.h"

#include "Model/Entities/MOEntry.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "ViewsAndControls/Sheets/SheetRunner.h"
#include "Workbench/Sending/INEntrySendController.h"
#include "Workbench/Sending/INPreviewViewController.h"
#include "Workbench/Sending/INPreviewViewControllerEntryDelegate.h"
#include "Workbench/Sending/PDFPagesView.h"

#include "SampleDatabase.h"

#include <QDialog>
#include <QVBoxLayout>

namespace {

// Shows a sheet inside the window being grabbed instead of as a window of its own.
class EmbeddingSheetRunner : public SheetRunner
{
public:
    explicit EmbeddingSheetRunner(QWidget *host) : m_host(host) { }

protected:
    // The first argument is ignored. The host must already have a layout when a sheet arrives.
    void show(QWidget *, QDialog *sheet) override
    {
        sheet->setParent(m_host, Qt::Widget);
        m_host->layout()->addWidget(sheet);
        sheet->show();
    }

private:
    QWidget *m_host;
};

class FinalizeSheetWindow : public QWidget
{
public:
    // The runner only stores the pointer here; the layout it needs is created in the body before
    // finalizeEntry shows anything.
    FinalizeSheetWindow()
        : m_runner(this)
    {
        setWindowTitle(QStringLiteral("Finalize Document"));
        new QVBoxLayout(this);
        layout()->setContentsMargins(0, 0, 0, 0);
        Error error;
        if (!m_database.open(&error))
            qFatal("%s", qPrintable(error.toString()));
        MOEntry *invoice = m_database.makeInvoice(
            { { QStringLiteral("Discovery workshop"), QStringLiteral("8"), QStringLiteral("95") },
              { QStringLiteral("Wireframes"), QStringLiteral("12"), QStringLiteral("80") } });
        // m_interface is a member because the services handed to the controller carry only its
        // address, and it in turn holds the address of m_runner.
        m_interface = InterfaceServices::standard();
        m_interface.sheets = &m_runner;
        SendingServices services = SendingServices::standard();
        services.interface = &m_interface;
        m_controller = std::make_unique<INEntrySendController>(services);
        m_controller->setWindow(this);
        // The sheet is shown through the runner into the layout, so sizeHint() on the next line
        // already includes it.
        m_controller->finalizeEntry(invoice);
        resize(440, sizeHint().height());
    }
    ~FinalizeSheetWindow() override { m_controller.reset(); }

private:
    SampleDatabase m_database;
    EmbeddingSheetRunner m_runner;
    InterfaceServices m_interface;
    std::unique_ptr<INEntrySendController> m_controller;
};

class PreviewWindow : public QWidget
{
public:
    PreviewWindow()
    {
        setWindowTitle(QStringLiteral("Preview"));
        new QVBoxLayout(this);
        layout()->setContentsMargins(0, 0, 0, 0);
        Error error;
        if (!m_database.open(&error))
            qFatal("%s", qPrintable(error.toString()));
        MOEntry *invoice = m_database.makeLongInvoice(kTwoPagesOfLines);
        m_preview = new INPreviewViewController(this);
        layout()->addWidget(m_preview);
        m_preview->setDelegate(&m_delegate);
        m_preview->setRepresentedObject(invoice);
        // A page count other than two only produces a warning; the window still opens.
        if (m_preview->pagesView()->pageCount() != 2)
            qWarning("The sample invoice has %d pages, not two", m_preview->pagesView()->pageCount());
        // Small enough that the end of the first page and the start of the second show together.
        m_preview->zoomOut();
        m_preview->zoomOut();
        resize(820, 980);
    }
    // Deleting in the destructor body removes the preview while m_delegate and m_database still
    // exist. Left to the QWidget base, this child would only be deleted after those members are
    // gone.
    ~PreviewWindow() override { delete m_preview; }

private:
    // Lines that fill the first page of the shipped layout and run on to a second.
    static constexpr int kTwoPagesOfLines = 30;

    SampleDatabase m_database;
    INPreviewViewControllerEntryDelegate m_delegate;
    INPreviewViewController *m_preview = nullptr;
};

} // namespace

// The two sending windows, each built fresh by its factory on every call.
QList<ScreenshotWindow> sendingWindows()
{
    return {
        { QStringLiteral("FinalizeEntry"), QStringLiteral("The finalise sheet of a draft invoice"),
          [] { return std::make_unique<FinalizeSheetWindow>(); } },
        { QStringLiteral("DocumentPreview"), QStringLiteral("The preview of a two-page invoice"),
          [] { return std::make_unique<PreviewWindow>(); } },
    };
}
