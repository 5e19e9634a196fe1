/*
 * Page insertion reads the target's page count and checks the index, then lets PdfEditing merge
 * the two and replaces the caller's data only with a non-empty result. Joining forwards straight
 * to PdfEditing. Printing wraps the data in a fresh INPDFPrinter and hands it, with settings read
 * from the user defaults, to the service's print job.
 */
#include "Layout/Printing/PDFDocumentAdditions.h"

#include "Platform/Pdf/PdfEditing.h"

#include <QCoreApplication>

namespace PDFDocumentAdditions {

bool insertAllPagesFromPDFDocument(QByteArray &document, const QByteArray &other, int index, Error *error)
{
    const int count = PdfEditing::pageCount(document, error);
    if (count < 0)
        return false;
    // An index equal to the count is allowed and appends. A 3-page document accepts indexes 0 to
    // 3; index 4 fails and reports page 5.
    if (index < 0 || index > count) {
        if (error)
            *error = Error(QStringLiteral("PDFDocumentErrorDomain"), 1,
                           QCoreApplication::translate("PDFDocumentAdditions", "There is no page %1 to insert before.")
                               .arg(index + 1));
        return false;
    }
    const QByteArray joined = PdfEditing::insertPages(document, other, index, error);
    if (joined.isEmpty())
        return false;
    document = joined;
    return true;
}

QByteArray joinDocuments(const QList<QByteArray> &documents, Error *error)
{
    return PdfEditing::join(documents, error);
}

INPrintService::Outcome printWithJobTitle(const QByteArray &document, const QString &jobTitle, INPrintService &service,
                                          const UserDefaults &defaults, Error *error)
{
    INPDFPrinter printer(document);
    return service.runPrintJob(jobTitle, printer, INPrintSettings::fromUserDefaults(defaults), error);
}

} // namespace PDFDocumentAdditions
