// What the preview, the share actions and the send controller reach outside themselves: the interface
// services (sheets, alerts, file panels, clock, printing), the user defaults, and the e-mail sender of a
// database. The application passes standard(); tests fill their own with recording stand-ins.
// Plain value; the pointers are borrowed and outlive their users. Main thread only.
#pragma once

#include <QDateTime>

#include <functional>

class INDocumentSender;
class INWorkbench;
class ManagedObjectContext;
class UserDefaults;
struct InterfaceServices;

struct SendingServices
{
    InterfaceServices *interface = nullptr;
    UserDefaults *defaults = nullptr;
    // The sender of the database whose main context this is; null when the database sends no e-mail.
    std::function<INDocumentSender *(ManagedObjectContext &context)> documentSender;

    // The interface's clock, else the system's.
    QDateTime now() const;

    // InterfaceServices::standard(), the standard user defaults, and each open database's own sender.
    static SendingServices standard();
    // The workbench's interface services and user defaults, and each open database's own sender.
    static SendingServices ofWorkbench(const INWorkbench &workbench);
};
