// What the senders need from the rest of the application: the user interface, the password store, the
// database's parameters, and the seams tests stand in (TLS trust and timers of the SMTP client, the
// hand-over program). The application fills one at start-up; tests fill their own. Plain value; the
// pointers are not owned and must outlive the senders.
#pragma once

#include "Storage/Document/INDocumentServices.h"

#include <QString>

#include <functional>

class INDocumentParams;
class INMailPasswordStore;
class INMailUserInterface;
class ManagedObjectContext;
class SMTPMessage;

struct INMailServices
{
    using ParamsProvider = std::function<INDocumentParams *(ManagedObjectContext &context)>;
    using MessageConfigurator = std::function<void(SMTPMessage &message)>;

    // Null: no alerts and no compose sheet (a send is only logged).
    INMailUserInterface *userInterface = nullptr;
    // Null: INMailPasswordStore::standard().
    INMailPasswordStore *passwords = nullptr;
    // Empty: the parameters of the open document whose main context it is.
    ParamsProvider params;
    // Empty: messages as the settings make them.
    MessageConfigurator configureMessage;
    // Empty: "xdg-email", found on PATH.
    QString mailProgram;

    // The maker of both kinds of sender for INDocumentServices::makeDocumentSender.
    INDocumentServices::DocumentSenderFactory senderFactory() const;
};
