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
    if (m_outputFileName.isEmpty()) {
        device.setFromTo(first, last);
        QPrintDialog panel(&device, m_parent);
        panel.setWindowTitle(jobTitle);
        if (panel.exec() != QDialog::Accepted)
            return Outcome::Cancelled;
    } else {
        device.setOutputFormat(QPrinter::PdfFormat);
        device.setOutputFileName(m_outputFileName);
    }
    return printer.printToDevice(device, settings, error) ? Outcome::Printed : Outcome::Failed;
}
