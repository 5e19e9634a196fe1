/*
 * Turns a libarchive handle's last error text into an Error in the ArchiveError domain, or into a
 * thrown ArchiveException. A fixed sentence stands in when the handle is null or its text is
 * empty.
 */
#include "Storage/Archive/ArchiverErrors.h"

#include "Storage/Archive/ArchiveException.h"

#include <archive.h>

namespace ArchiverErrors {

const QString kDomain = QStringLiteral("ArchiveError");

QString errorString(archive *handle)
{
    const char *text = handle ? archive_error_string(handle) : nullptr;
    if (!text || !*text)
        return QStringLiteral("The archive could not be read or written.");
    return QString::fromUtf8(text);
}

Error errorWithArchive(archive *handle, int code)
{
    const QString text = errorString(handle);
    // The same text serves as both the message and the description.
    return Error(kDomain, code, text, { { Error::kDescriptionKey, text } });
}

void raiseWithArchive(archive *handle, int code)
{
    Q_UNUSED(code);
    throw ArchiveException(errorString(handle));
}

} // namespace ArchiverErrors
