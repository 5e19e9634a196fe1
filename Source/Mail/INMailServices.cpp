/*
 * Builds the document layer's sender maker: the internal kind gets the built-in SMTP sender, any
 * other kind gets the hand-over to the mail application, each with a copy of these services.
 */
#include "Mail/INMailServices.h"

#include "Mail/INInternalDocumentSender.h"
#include "Mail/INScriptingDocumentSender.h"

INDocumentServices::DocumentSenderFactory INMailServices::senderFactory() const
{
    return [services = *this](INDocumentSender::Kind kind,
                              ManagedObjectContext &context) -> std::unique_ptr<INDocumentSender> {
        if (kind == INDocumentSender::Kind::Internal)
            return std::make_unique<INInternalDocumentSender>(context, services);
        return std::make_unique<INScriptingDocumentSender>(context, services);
    };
}
