// What the senders need of the user interface, which the interface layer implements and hands to
// INMailServices at start-up: this library links no widgets. Main thread only.
#pragma once

#include <QString>

class INMailComposeController;
class ManagedObjectContext;

class INMailUserInterface
{
public:
    virtual ~INMailUserInterface() = default;

    // An alert with the one button "Ok" on the window of the database whose main context is `context`.
    virtual void showAlert(ManagedObjectContext &context, const QString &message, const QString &informativeText) = 0;

    // Shows the compose sheet of `controller` window-modal on that window: its fields, its alerts
    // (alertRequested), the fields and buttons disabled with the progress text while it sends. The
    // sheet closes when the controller's state becomes Sent or Cancelled; the controller may be deleted
    // after that, so the sheet holds it by QPointer.
    virtual void beginComposeSheet(ManagedObjectContext &context, INMailComposeController &controller) = 0;
};
