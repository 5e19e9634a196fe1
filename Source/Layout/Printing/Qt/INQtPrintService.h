// Printing through QPrinter with the print panel (QPrintDialog). With an output file set, the job goes
// to that PDF file without a panel (how tests print headless). A job to a PDF file (chosen in the panel
// or set here) writes the document's own pages, so their text stays text; a printer gets the pages
// drawn. Main thread only.
#pragma once

#include "Layout/Printing/INPrintService.h"

class QWidget;

class INQtPrintService : public INPrintService
{
public:
    // `parent` is the window the print panel belongs to; may be null.
    explicit INQtPrintService(QWidget *parent = nullptr);

    // Prints into this PDF file instead of a printer, showing no panel; empty for the printer.
    void setOutputFileName(const QString &path) { m_outputFileName = path; }

    Outcome runPrintJob(const QString &jobTitle, INPDFPrinter &printer, const INPrintSettings &settings,
                        Error *error) override;

private:
    QWidget *m_parent = nullptr;
    QString m_outputFileName;
};
