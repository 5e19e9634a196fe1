// What printing a PDF document needs of the platform: a print job on a printer the user picks in the
// print panel (QPrinter and QPrintDialog in the application, a PDF file in tests). Main thread only.
#pragma once

#include "Layout/Printing/INPDFPrinter.h"

class INPrintService
{
public:
    virtual ~INPrintService() = default;

    enum class Outcome { Printed, Cancelled, Failed };

    // Shows the print panel for the job and, unless the user cancels, prints the printer's pages.
    virtual Outcome runPrintJob(const QString &jobTitle, INPDFPrinter &printer, const INPrintSettings &settings,
                                Error *error)
        = 0;
};
