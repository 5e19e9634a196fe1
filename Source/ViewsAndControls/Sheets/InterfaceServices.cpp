/*
 * Assembles the application's real services once.
 */
#include "ViewsAndControls/Sheets/InterfaceServices.h"

#include "Layout/Printing/Qt/INQtPrintService.h"
#include "Platform/Dispatch/DispatchClock.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/SheetRunner.h"

InterfaceServices &InterfaceServices::standard()
{
    // Each service is a function-local static built on the first call and shared by every later
    // caller. The struct only points at them, and they live until the program exits.
    static SheetRunner sheets;
    static MessageBoxAlertPresenter alerts;
    static QtFileDialogs fileDialogs;
    static INQtPrintService printing;
    static InterfaceServices services{&sheets, &alerts, &fileDialogs, &DispatchClock::system(), &printing};
    return services;
}
