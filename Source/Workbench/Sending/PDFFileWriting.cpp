/*
 * Checks, writes and names PDF files for sending. writePDF refuses data in which PdfEditing finds
 * no page, then writes through QSaveFile, so the target changes only on commit. Each failure fills
 * the optional Error with a code, a localized description and the path. privateTemporaryFolder
 * keeps one QTemporaryDir for the whole process, and safeFileName turns any string into a usable
 * last path component.
 */
#include "Workbench/Sending/PDFFileWriting.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/Pdf/PdfEditing.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

namespace PDFFileWriting {

bool writePDF(const QByteArray &pdf, const QString &path, Error *error)
{
    // The empty check comes first, so PdfEditing never reads empty data; a count of zero or below,
    // as for unreadable data, is the same failure.
    if (pdf.isEmpty() || PdfEditing::pageCount(pdf, nullptr) <= 0) {
        return Error::set(error, kErrorDomain, NoPagesErrorCode,
                          localizedAppString(QStringLiteral("The PDF has no pages; nothing was written.")),
                          { { Error::kFilePathKey, path } });
    }
    QSaveFile file(path);
    // A failed open, a short write or a failed commit all end up below; the reason is read before
    // cancelWriting runs.
    if (file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size() && file.commit())
        return true;
    const QString reason = file.errorString();
    file.cancelWriting();
    return Error::set(error, kErrorDomain, WriteErrorCode,
                      localizedAppString(QStringLiteral("The file “%1” could not be written: %2"))
                          .arg(QDir::toNativeSeparators(path), reason),
                      { { Error::kFilePathKey, path } });
}

QString privateTemporaryFolder(Error *error)
{
    // QTemporaryDir makes its folder with mode 0700 under a name no other process can predict.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/Ambrel-Mail-XXXXXX"));
    if (folder.isValid())
        return folder.path();
    Error::set(error, kErrorDomain, NoFolderErrorCode,
               localizedAppString(QStringLiteral("No temporary folder could be made for the PDF: %1"))
                   .arg(folder.errorString()));
    return {};
}

QString safeFileName(const QString &fileName)
{
    QString name = fileName;
    for (QChar &c : name) {
        // For example "a/b\c" becomes "a-b-c".
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('-');
    }
    name = name.trimmed();
    // A name of only dots, such as "..", would name the folder itself or its parent, so it falls
    // back like an empty one.
    if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size())
        return QStringLiteral("Document.pdf");
    // Case is ignored, so "Report.PDF" is kept as it is while "Report" becomes "Report.pdf".
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        name += QStringLiteral(".pdf");
    return name;
}

} // namespace PDFFileWriting
