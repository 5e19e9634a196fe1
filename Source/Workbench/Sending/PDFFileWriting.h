// Writing rendered PDFs to files: whole or not at all (QSaveFile, so an earlier file of the name is
// replaced only by a complete one), never a PDF without pages, and the private folder that e-mailed
// PDFs go to. Free functions; main thread only.
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QString>

namespace PDFFileWriting {

inline const QString kErrorDomain = QStringLiteral("INPDFFileWritingErrorDomain");
enum ErrorCode {
    NoPagesErrorCode = 1, // the data is empty, unreadable or has no pages
    WriteErrorCode = 2, // the file could not be written; the description names it and says why
    NoFolderErrorCode = 3, // the private temporary folder could not be made
};

// Writes `pdf` to `path`, replacing a file there only once the new one is complete. False with an error
// when the PDF has no pages or the file cannot be written; the file at the path is then left as it was.
[[nodiscard]] bool writePDF(const QByteArray &pdf, const QString &path, Error *error = nullptr);

// A folder only this user may enter (mode 0700), made once per process below the temporary directory
// and removed when the process ends. Empty with an error when it cannot be made.
QString privateTemporaryFolder(Error *error = nullptr);

// `fileName` made safe as the last component of a path: separators and control characters become "-",
// and a name that is empty or only dots becomes "Document.pdf". ".pdf" is appended when missing.
QString safeFileName(const QString &fileName);

} // namespace PDFFileWriting
