// Operations on rendered PDF documents (PDF data): joining documents and printing one. Stateless; main
// thread only (printing rasterises through QtPdf).
#pragma once

#include "Layout/Printing/INPrintService.h"

#include <QByteArray>
#include <QList>

class UserDefaults;

namespace PDFDocumentAdditions {

// The other document's pages, in order, inserted before page `index` of the document (appended when
// `index` is its page count). False with an error, and the document unchanged, when either is unreadable
// or the index is out of range.
bool insertAllPagesFromPDFDocument(QByteArray &document, const QByteArray &other, int index, Error *error = nullptr);
// Every document's pages in one document, in order.
QByteArray joinDocuments(const QList<QByteArray> &documents, Error *error = nullptr);

// Prints the document under the job title through the service, with the settings of the user defaults.
INPrintService::Outcome printWithJobTitle(const QByteArray &document, const QString &jobTitle, INPrintService &service,
                                          const UserDefaults &defaults, Error *error = nullptr);

} // namespace PDFDocumentAdditions
