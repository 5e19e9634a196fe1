// The services through which window controllers reach the user and the outside world: sheets, alerts,
// open and save panels, the clock and printing. A window gets them from whoever makes it; the
// application passes standard(), tests pass recording stand-ins, so controllers run headless.
// Main thread only; the services are borrowed and outlive the controllers that use them.
#pragma once

class AlertPresenter;
class DispatchClock;
class FileDialogs;
class INPrintService;
class SheetRunner;

struct InterfaceServices
{
    SheetRunner *sheets = nullptr;
    AlertPresenter *alerts = nullptr;
    FileDialogs *fileDialogs = nullptr;
    // "Now" for the controllers: what counts as today, overdue, this month.
    DispatchClock *clock = nullptr;
    INPrintService *printing = nullptr;

    // The real services: window-modal sheets and message boxes, Qt's file dialog, the system clock and
    // the print panel. Made on first use.
    static InterfaceServices &standard();
};
