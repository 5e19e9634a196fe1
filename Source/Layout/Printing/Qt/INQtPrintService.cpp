#include "Layout/Printing/Qt/INQtPrintService.h"

#include <QPrintDialog>
#include <QPrinter>

INQtPrintService::INQtPrintService(QWidget *parent)
    : m_parent(parent)
{ }

INPrintService::Outcome INQtPrintService::runPrintJob(const QString &jobTitle, INPDFPrinter &printer,
                                                      const INPrintSettings &settings, Error *error)
{
    QPrinter device(QPrinter::HighResolution);
    device.setDocName(jobTitle);
    device.setFullPage(true);
    const auto [first, last] = printer.knowsPageRange();
    int from = 0;
    int to = 0;
    if (m_outputFileName.isEmpty()) {
        device.setFromTo(first, last);
        QPrintDialog panel(&device, m_parent);
        panel.setWindowTitle(jobTitle);
        if (panel.exec() != QDialog::Accepted)
            return Outcome::Cancelled;
        // The pages the user chose in the panel, not the whole document.
        if (device.printRange() == QPrinter::PageRange) {
            from = device.fromPage();
            to = device.toPage();
        }
    } else {
        device.setOutputFormat(QPrinter::PdfFormat);
        device.setOutputFileName(m_outputFileName);
    }
    // Printing to a file writes the pages themselves, their text kept; a printer gets them drawn.
    if (device.outputFormat() == QPrinter::PdfFormat && !device.outputFileName().isEmpty())
        return printer.printToPDFFile(device.outputFileName(), error, from, to) ? Outcome::Printed : Outcome::Failed;
    return printer.printToDevice(device, settings, error, from, to) ? Outcome::Printed : Outcome::Failed;
}
