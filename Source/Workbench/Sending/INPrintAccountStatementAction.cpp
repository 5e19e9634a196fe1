/*
 * Builds one PDF from the statements of the chosen clients and hands it to the save panel.
 * statementsPDF reads the statement layout once, renders each client through its own
 * INAccountStatementLayoutSource and joins the non-empty results. perform wraps this in a modal
 * progress window for more than one client, reports failures through the alert presenter, and
 * writes the file only once the panel returns a local path.
 */
#include "Workbench/Sending/INPrintAccountStatementAction.h"

#include "Layout/DataSources/INAccountStatementLayoutSource.h"
#include "Layout/Document/ILLayout.h"
#include "Layout/Printing/PDFDocumentAdditions.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Support/DefaultObject.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Sending/PDFFileWriting.h"
#include "Workbench/Sending/SendingLog.h"
#include "Workbench/Windows/INProgressWindowController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QMainWindow>

#include <QCoreApplication>
#include <QPointer>

const QString INPrintAccountStatementAction::kStatementLayoutParameter = QStringLiteral("INLayoutPaymentList");

QByteArray INPrintAccountStatementAction::statementsPDF(
    ManagedObjectContext &context, const std::function<void(int, const QString &)> &progress, Error *error) const
{
    MOLayout *layout = DefaultObject::get<MOLayout>(context, kStatementLayoutParameter);
    Error loading;
    // loading keeps the reason a layout exists but its content cannot be read, so the error below
    // can add it after the fixed message; with no layout at all it stays null.
    std::shared_ptr<ILLayout> content = layout ? MOLayoutContent::content(*layout, &loading) : nullptr;
    if (!content) {
        Error::set(error, PDFFileWriting::kErrorDomain, PDFFileWriting::NoPagesErrorCode,
                   localizedAppString(QStringLiteral("There is no layout for account statements.")) +
                       (loading.isNull() ? QString() : QLatin1Char(' ') + loading.localizedDescription()));
        return {};
    }
    QList<QByteArray> statements;
    int done = 0;
    for (MOClient *client : m_clients) {
        // done counts from 1, so for three clients the calls report 1, 2 and 3, each with the name
        // of the client about to be rendered.
        if (progress)
            progress(++done, client->primaryName());
        INAccountStatementLayoutSource source(*client);
        source.setListsOutstanding(m_listsOutstanding);
        // Set only when the services carry defaults; otherwise the source is left as constructed.
        if (m_services.defaults)
            source.setUserDefaults(m_services.defaults);
        Error rendering;
        const QByteArray pdf = content->PDFDocumentWithDataSourceProvider(source, {}, &rendering);
        // A client whose statement comes back empty is logged and skipped, so only its pages are
        // missing rather than the whole run failing.
        if (pdf.isEmpty())
            SendingLog::warning(QStringLiteral("No statement for %1: %2").arg(client->primaryName(), rendering.toString()));
        else
            statements.append(pdf);
    }
    return PDFDocumentAdditions::joinDocuments(statements, error);
}

void INPrintAccountStatementAction::performWithWorkbench(INWorkbench &workbench)
{
    if (ManagedObjectContext *context = workbench.managedObjectContext())
        perform(*context, workbench.window());
}

void INPrintAccountStatementAction::perform(ManagedObjectContext &context, QWidget *window,
                                            std::function<void(bool)> didEnd)
{
    const auto finish = [didEnd](bool written) {
        if (didEnd)
            didEnd(written);
    };
    // Captures this, so the action must outlive a save panel that is still open when a write
    // fails; without an alert presenter the error is only logged.
    const auto showError = [this](QWidget *on, const Error &error) {
        SendingLog::warning(error.toString());
        Alert alert;
        alert.messageText = localizedAppString(QStringLiteral("The account statement could not be saved."));
        alert.informativeText = error.localizedDescription();
        alert.style = Alert::Style::Critical;
        if (m_services.interface && m_services.interface->alerts)
            m_services.interface->alerts->present(alert, on);
    };

    std::unique_ptr<INProgressWindowController> progress;
    // With a single client progress stays null and the callback below returns at once.
    if (m_clients.size() > 1) {
        progress = std::make_unique<INProgressWindowController>();
        progress->setMaxValue(double(m_clients.size()));
        progress->setCurrentValue(0);
        progress->showModalFor(window);
    }
    Error error;
    const QByteArray pdf = statementsPDF(context, [&](int done, const QString &client) {
        if (!progress)
            return;
        progress->setCurrentValue(done);
        progress->setTitle(client);
        // The statements render on this thread: let the sheet show the step before the next one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }, &error);
    if (progress)
        progress->close();
    progress.reset();

    // Failure here needs both an empty result and a reported error, which comes from the layout
    // lookup or from joining the documents.
    if (pdf.isEmpty() && !error.isNull()) {
        showError(window, error);
        finish(false);
        return;
    }
    if (!m_services.interface || !m_services.interface->fileDialogs) {
        finish(false);
        return;
    }
    FilePanelOptions options;
    options.allowedTypes = { QStringLiteral("pdf") };
    // If the window closes while the panel runs, the guarded pointer turns null and the alert is
    // presented on null.
    QPointer<QWidget> guardedWindow(window);
    m_services.interface->fileDialogs->runSavePanel(window, options, [pdf, guardedWindow, showError, finish](
                                                                         int returnCode, const QUrl &url) {
        // Any return code other than 1, or a URL that is not a local file, counts as cancelled:
        // nothing is written and didEnd hears false.
        if (returnCode != 1 || !url.isLocalFile()) {
            finish(false);
            return;
        }
        Error writing;
        // Written whole through a save file: an existing statement is replaced only by a complete one.
        if (!PDFFileWriting::writePDF(pdf, url.toLocalFile(), &writing)) {
            showError(guardedWindow, writing);
            finish(false);
            return;
        }
        finish(true);
    });
}
