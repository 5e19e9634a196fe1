/*
 * Renders several documents into one PDF and prints it, with a window-modal progress sheet shown
 * during rendering. entriesPDF renders each document on its own, logs and collects those that
 * yield no PDF, and joins the rest into one document. perform wires the progress callbacks to a
 * QProgressDialog, alerts about failures and skipped documents, and sends the joined PDF to the
 * print service. didEnd receives true only when the print service reports the job as printed.
 */
#include "Workbench/Documents/INPrintEntriesAction.h"

#include "Layout/Printing/PDFDocumentAdditions.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Documents/INEntryLock.h"
#include "Workbench/Sending/INPreviewRenderer.h"
#include "Workbench/Sending/INPreviewViewControllerEntryDelegate.h"
#include "Workbench/Sending/SendingLog.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <memory>

namespace {

QString displayName(const MOEntry &entry)
{
    const MOEntryType *type = entry.entryType();
    // A document without a number is named with the localized word Draft.
    const QString number = entry.nr().isEmpty() ? localizedAppString(QStringLiteral("Draft")) : entry.nr();
    return type ? QStringLiteral("%1 %2").arg(type->label(), number) : number;
}

// Ends the progress when it goes out of scope, whichever way the rendering leaves.
struct ProgressEnd
{
    // Only a reference to the caller's function is kept, so a ProgressEnd must not outlive the
    // Progress it was built from.
    const std::function<void()> &end;
    ~ProgressEnd()
    {
        if (end)
            end();
    }
};

} // namespace

QByteArray INPrintEntriesAction::entriesPDF(const QList<MOEntry *> &entries, const Progress &progress,
                                            QStringList *skipped, Error *error) const
{
    if (progress.begin)
        progress.begin(int(entries.size()));
    // The progress ends on every way out of the function: the early return with no documents, a
    // failure while joining, and success.
    const ProgressEnd ending { progress.end };
    INPreviewViewControllerEntryDelegate delegate;
    const INPreviewRenderer renderer(delegate);
    QList<QByteArray> documents;
    int done = 0;
    for (MOEntry *entry : entries) {
        if (progress.advance)
            progress.advance(++done, entry->nr());
        Error rendering;
        const QByteArray pdf = renderer.generatePDFDocumentForObject(*entry, &rendering);
        // An empty PDF counts as a failure for that document only; the remaining documents are
        // still rendered.
        if (pdf.isEmpty()) {
            SendingLog::warning(QStringLiteral("Not printed: %1: %2").arg(displayName(*entry), rendering.toString()));
            if (skipped)
                skipped->append(displayName(*entry));
            continue;
        }
        documents.append(pdf);
    }
    // When every document was skipped, the error is set directly and nothing is joined.
    if (documents.isEmpty()) {
        Error::set(error, INEntryLock::kErrorDomain, INPreviewRenderer::NoLayoutErrorCode,
                   localizedAppString(QStringLiteral("None of the documents has a layout to print with.")));
        return {};
    }
    return PDFDocumentAdditions::joinDocuments(documents, error);
}

void INPrintEntriesAction::perform(const QList<MOEntry *> &entries, QWidget *window, std::function<void(bool)> didEnd)
{
    std::unique_ptr<QProgressDialog> sheet;
    Progress progress;
    progress.begin = [&](int maximum) {
        // The callbacks capture by reference; this is sound because all of them run inside
        // entriesPDF, before perform returns.
        sheet = std::make_unique<QProgressDialog>(window);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setCancelButton(nullptr);
        sheet->setMinimumDuration(0);
        sheet->setRange(0, maximum == 1 ? 0 : maximum); // one document: indeterminate
        sheet->setValue(0);
    };
    progress.advance = [&](int done, const QString &title) {
        sheet->setLabelText(title);
        // The label shows the number of the document being rendered, and the bar moves only when a
        // range was set.
        if (sheet->maximum() > 0)
            sheet->setValue(done);
        QCoreApplication::processEvents(); // one pass, so the sheet redraws between documents
    };
    // Resetting closes and deletes the sheet before any alert appears.
    progress.end = [&] { sheet.reset(); };

    QStringList skipped;
    Error error;
    const QByteArray pdf = entriesPDF(entries, progress, &skipped, &error);
    const auto alert = [this, window](const QString &message, const QString &details) {
        Alert shown;
        shown.messageText = message;
        shown.informativeText = details;
        shown.style = Alert::Style::Warning;
        if (m_services.interface && m_services.interface->alerts)
            m_services.interface->alerts->present(shown, window);
    };
    bool printed = false;
    // When nothing could be rendered or joined, only the error's description is shown, and didEnd
    // hears false.
    if (pdf.isEmpty()) {
        alert(localizedAppString(QStringLiteral("The documents could not be printed.")), error.localizedDescription());
    } else {
        if (!skipped.isEmpty())
            alert(localizedAppString(QStringLiteral("Some documents have no layout and are not printed.")),
                  skipped.join(QStringLiteral(", ")));
        // Without the interface's print service or the defaults, nothing is printed, no alert
        // appears, and didEnd hears false.
        if (m_services.interface && m_services.interface->printing && m_services.defaults) {
            Error printing;
            const INPrintService::Outcome outcome = PDFDocumentAdditions::printWithJobTitle(
                pdf, QString(), *m_services.interface->printing, *m_services.defaults, &printing);
            printed = outcome == INPrintService::Outcome::Printed;
            // Outcomes other than Printed and Failed show no alert and leave printed false.
            if (outcome == INPrintService::Outcome::Failed)
                alert(localizedAppString(QStringLiteral("The documents could not be printed.")),
                      printing.localizedDescription());
        }
    }
    if (didEnd)
        didEnd(printed);
}
